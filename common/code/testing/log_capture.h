// Log capture for every module's tests: a handler that keeps what it is
// given, and fixtures that start the logger with it and shut it down after.
// Header-only, so qdm_testing itself does not depend on the logger; a test
// including it links the logger through the module it tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ap/log/ap_log.h"
#include "common/ap/log/ap_log_delivery.h"
#include "common/ap/log/ap_log_record.h"

// One delivered record as the capture handler saw it.
struct CapturedRecord {
  int64_t sequence;
  int32_t level;
  std::string category;
  std::string tag;
  std::string text;
};

// Keeps every record carrying its bit, in the order delivered.
class CaptureHandler : public LogHandler {
public:
  CaptureHandler() : LogHandler("capture") {}
  void Process(apLOGGER &logger, const apLOG_UPDATE_BATCH &batch) override {
    ++updates;
    for (const uint8_t *r : batch.records) {
      if (!Takes(r)) continue;
      apLOG_RECORD_READER reader(logger, r);
      CapturedRecord c;
      c.sequence = reader.Sequence();
      c.level = reader.Call() ? reader.Call()->level : 0;
      c.category = reader.Call() ? logger.GetCategoryText(reader.Call()->category) : "";
      c.tag = reader.Call() ? reader.Call()->tag : "";
      reader.FormatMessage(c.text);
      records.push_back(std::move(c));
    }
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto &r : records) out.push_back(r.text);
    return out;
  }
  int updates = 0;
  std::vector<CapturedRecord> records;
};

// Adds an enabled logger taking every category from `level` up into handler h.
inline apLOG_LOGGER *AddLoggerFor(LogHandler *h, int32_t level, std::vector<std::string> categories = {""}) {
  auto *l = new apLOG_LOGGER;
  l->enable = true;
  l->name = "test";
  l->level = level;
  l->categories = std::move(categories);
  l->handlers = {h};
  apGetLogger().AddLogger(l);
  return l;
}

// Empties the queue of messages logged before start-up by a start and a
// shutdown with no logger to take them: tests sharing a process log before
// start-up freely, and a test counting its own records must not be handed
// theirs on replay.
inline void DrainEarlyQueue() {
  apLogInit(apLOG_SETTINGS());
  apLogShutdown();
}

class LogFixture : public ::testing::Test {
protected:
  // Before any set-up of a derived fixture, which may add handlers first.
  LogFixture() { DrainEarlyQueue(); }
  void Start(int32_t maxMsgs = 1000, int32_t level = apLOG_LEVEL_TRACE, bool crashOnInvalid = false) {
    capture = new CaptureHandler;
    ASSERT_TRUE(apGetLogger().AddHandler("capture", capture, nullptr));
    AddLoggerFor(capture, level);
    apLOG_SETTINGS s;
    s.logMaxMsgsBeforeUpdate = maxMsgs;
    s.crashOnInvalidLogFormat = crashOnInvalid;
    ASSERT_TRUE(apLogInit(s));
  }
  void TearDown() override {
    apLogShutdown();
    apLOGGER::SetBlockLimitForTest(0);
  }
  CaptureHandler *capture = nullptr;
};

// A LogFixture started with the default settings before each test, for
// tests that only read back what the code under test logged.
class StartedLogFixture : public LogFixture {
protected:
  void SetUp() override { Start(); }

  // Everything logged so far, delivered.
  const std::vector<CapturedRecord> &Logged() {
    apLogUpdateIfReady();
    return capture->records;
  }
  int CountAt(int32_t level, const char *category) {
    int n = 0;
    for (const CapturedRecord &r : Logged()) n += r.level == level && r.category == category;
    return n;
  }
};
