// The file layer tests' view of the logger: a handler that keeps every
// record, and a fixture that starts the logger with it and stops it after.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ap/log/ap_log.h"
#include "common/ap/log/ap_log_delivery.h"
#include "common/ap/log/ap_log_record.h"

namespace fiotest {

struct LOGGED {
  int32_t level;
  std::string channel;
  std::string text;
};

class CAPTURE_HANDLER : public LogHandler {
public:
  CAPTURE_HANDLER() : LogHandler("capture") {}
  void Process(apLOGGER &logger, const apLOG_UPDATE_BATCH &batch) override {
    for (const uint8_t *r : batch.records) {
      if (!Takes(r)) continue;
      apLOG_RECORD_READER reader(logger, r);
      LOGGED entry;
      entry.level = reader.Call() ? reader.Call()->level : 0;
      entry.channel = reader.Call() ? logger.GetCategoryText(reader.Call()->category) : "";
      reader.FormatMessage(entry.text);
      records.push_back(std::move(entry));
    }
  }
  std::vector<LOGGED> records;
};

class LOG_FIXTURE : public ::testing::Test {
protected:
  void SetUp() override {
    // Messages other tests queued before start-up are dropped first.
    apLogInit(apLOG_SETTINGS());
    apLogShutdown();
    capture = new CAPTURE_HANDLER;
    ASSERT_TRUE(apGetLogger().AddHandler("capture", capture, nullptr));
    auto *l = new apLOG_LOGGER;
    l->enable = true;
    l->name = "test";
    l->level = apLOG_LEVEL_TRACE;
    l->categories = {""};
    l->handlers = {capture};
    apGetLogger().AddLogger(l);
    ASSERT_TRUE(apLogInit(apLOG_SETTINGS()));
  }
  void TearDown() override { apLogShutdown(); }

  // Everything logged so far, delivered.
  const std::vector<LOGGED> &Logged() {
    apLogUpdateIfReady();
    return capture->records;
  }
  int CountAt(int32_t level, const char *channel) {
    int n = 0;
    for (const LOGGED &r : Logged()) n += r.level == level && r.channel == channel;
    return n;
  }

  CAPTURE_HANDLER *capture = nullptr;
};

}  // namespace fiotest
