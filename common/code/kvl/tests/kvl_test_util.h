// Shared pieces of the script runtime tests: a fixture that starts the logger
// with a capturing handler and the live script system, and helpers that
// declare classes the way a module commit would.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/log_capture.h"
#include "kvl/runtime/kvl_runtime.h"

class KvlFixture : public LogFixture {
protected:
  void SetUp() override {
    Start();
    ASSERT_TRUE(kvlSystemInit(256));
    sys = kvlGetSystem();
    kvlClearNativeError();
  }
  void TearDown() override {
    kvlSystemDone();
    kvlClearErrorCallbacks();
    kvlClearNativeError();
    LogFixture::TearDown();
  }

  // The texts logged on one channel since the start, in order.
  std::vector<std::string> Logged(const std::string &category) {
    apLogUpdateIfReady();
    std::vector<std::string> out;
    for (const CapturedRecord &r : capture->records)
      if (r.category == category) out.push_back(r.text);
    return out;
  }
  bool WasLogged(const std::string &category, const std::string &text) {
    for (const std::string &t : Logged(category))
      if (t == text) return true;
    return false;
  }

  // A finalised class with the parent (object when none is given), not yet
  // committed. The caller owns the returned reference.
  kvlCLASS *NewClass(const char *name, kvlCLASS *parent = nullptr) {
    kvlCLASS *cls = new kvlCLASS(sys, parent ? parent : sys->GetObjectClass());
    cls->SetName(name);
    return cls;
  }
  // Finalises the class and commits it in module "test"; drops the caller's reference.
  kvlCLASS *Commit(kvlCLASS *cls) {
    cls->Finalize();
    sys->AddPendingClass(cls, sys->GetPendingModule("test"));
    cls->Release();
    sys->CommitLinked();
    return cls;
  }

  kvlSYSTEM *sys = nullptr;
};
