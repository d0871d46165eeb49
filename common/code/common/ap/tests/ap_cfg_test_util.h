// Shared pieces of the configuration tests: a fixture with a fresh registry and
// a capturing logger, JSON text helpers, and a profile storage in memory.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "testing/log_capture.h"
#include "common/ap/config/ap_cfg_storage.h"
#include "common/ap/config/ap_config.h"
#include "common/ds/ds_json.h"

inline dsJSON CfgParse(const char *text) {
  dsJSON_ERROR err;
  dsJSON v = dsJSON::Parse(text, &err);
  EXPECT_FALSE(err.failed) << text << ": " << err.message.CStr();
  return v;
}

inline std::string CfgDump(const dsJSON &v) {
  dsSTRING s;
  dsJSON::Dump(v, s, false, 0);
  return s.CStr();
}

// Keeps saved sections as JSON text by key and counts the calls.
class MemoryStorage : public apCFG_STORAGE {
public:
  void Load(dsJSON &out, const char *key) override {
    ++loads;
    auto it = saved.find(key);
    out = it == saved.end() ? dsJSON() : CfgParse(it->second.c_str());
  }
  void Save(const char *key, const dsJSON &document, bool flag) override {
    ++saves;
    lastFlag = flag;
    saved[key] = CfgDump(document);
  }
  std::map<std::string, std::string> saved;
  int loads = 0, saves = 0;
  bool lastFlag = false;
};

// A test starts with no registry (the engine's own variables, when linked, are
// dropped with the registry they registered in) and a logger that keeps
// every message.
class CfgFixture : public LogFixture {
protected:
  void SetUp() override {
    apCfgShutdown();
    Start();
  }
  void TearDown() override {
    apCfgShutdown();
    LogFixture::TearDown();
  }
  std::vector<std::string> Logged() {
    apLogUpdateIfReady();
    return capture->Texts();
  }
  bool WasLogged(const std::string &text) {
    for (const std::string &t : Logged())
      if (t == text) return true;
    return false;
  }
  int CountLogged(const std::string &text) {
    int n = 0;
    for (const std::string &t : Logged())
      if (t == text) ++n;
    return n;
  }
  dsJSON Value(const char *path) { return apCfgGetValue(apGetConfig(), path); }
};
