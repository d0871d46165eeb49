// The backend's error reporting end to end: the client step installs the
// error-report hook and, with "ShowErrors.SkinkErrorHandler" on, the
// script-error reporter; a script error raised inside a running native
// reaches the backend client's report, and the hook stops the client only
// when the switch is off.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "backend/backend_error_reporting.h"
#include "backend/backend_module.h"
#include "common/ap/config/ap_config.h"
#include "common/ds/ds_json.h"
#include "common/ap/errors/ap_error_entry.h"
#include "common/ap/errors/ap_game_crash_handler.h"
#include "common/ap/errors/ap_gpf_pc.h"
#include "kvl/tests/kvl_test_util.h"

namespace {

// What the installed stand-ins of the backend client were handed.
struct BACKEND_CALLS {
  std::vector<std::string> shutdownReasons;
  int reports = 0;
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string bytes;
  std::string digest;
} g_calls;

void RecordShutdown(const char *reason) { g_calls.shutdownReasons.push_back(reason); }

void RecordReport(const dsARRAY<dsSTRING_PAIR> &pairs, const dsARRAY<uint8_t> &bytes, const char *digest) {
  ++g_calls.reports;
  g_calls.pairs.clear();
  for (const dsSTRING_PAIR &pair : pairs) g_calls.pairs.emplace_back(pair.first.CStr(), pair.second.CStr());
  g_calls.bytes.assign(bytes.begin(), bytes.end());
  g_calls.digest = digest;
}

// A native that fails the way engine code under a script call does.
bool FailingThunk(kvlCONTEXT *, kvlOBJECT *, int32_t, kvlVAL *, kvlVAL *) {
  kvlRaiseError("boom %d", 7);
  return kvlGetNativeError().code != kvlERROR_NONE;
}

class BackendErrorReportingTest : public KvlFixture {
protected:
  void SetUp() override {
    KvlFixture::SetUp();
    apCfgShutdown();
    g_calls = BACKEND_CALLS();
    gsBACKEND_HOOKS hooks;
    hooks.clientShutdown = RecordShutdown;
    hooks.reportScriptError = RecordReport;
    gsSetBackendHooks(hooks);
  }
  void TearDown() override {
    backendClientDone();
    gsSetBackendHooks(gsBACKEND_HOOKS());
    apCfgShutdown();
    KvlFixture::TearDown();
  }

  static void SetSkinkErrorHandler(bool on) {
    apCfgShutdown();
    dsJSON_ERROR error;
    const char *text = on ? R"({"ShowErrors":{"SkinkErrorHandler":true}})" : R"({"ShowErrors":{"SkinkErrorHandler":false}})";
    ASSERT_TRUE(apCfgApplyJson(dsJSON::Parse(text, &error), "game.cfg", nullptr));
  }

  // Calls Probe.Fail(), whose native raises a script error while its frame runs.
  void RaiseScriptError() {
    kvlCLASS *cls = NewClass("Probe");
    kvlTYPE_INFO voidType;
    voidType.InitVoid();
    kvlNATIVE_DECLARER fail(cls, kvlNameHash("Fail"), "Fail");
    fail.SetReturnType(voidType);
    fail.FinishAndBind(FailingThunk);
    const int32_t index = fail.GetIndex();
    Commit(cls);
    kvlOBJ_REF obj;
    ASSERT_FALSE(sys->MakeObj(nullptr, cls, obj));
    EXPECT_TRUE(obj->CallFunction(index, 0, nullptr));
  }
};

TEST_F(BackendErrorReportingTest, SwitchOnReportsScriptErrorsAndLeavesTheClientRunning) {
  SetSkinkErrorHandler(true);
  ASSERT_TRUE(backendClientInit());
  RaiseScriptError();

  ASSERT_EQ(g_calls.reports, 1);
  ASSERT_FALSE(g_calls.pairs.empty());
  EXPECT_EQ(g_calls.pairs[0], (std::pair<std::string, std::string>("message", "{Fail} : boom 7")));
  dsJSON_ERROR error;
  dsJSON sent = dsJSON::Parse(g_calls.bytes.c_str(), &error);
  dsJSON frames = sent.Get("callstack_kvl");
  ASSERT_EQ(frames.Size(), 1);
  EXPECT_STREQ(frames.At(0).Get("func").GetString().CStr(), "Probe.Fail() : void");
  // MD5 of "Probe.Fail() : void", the only frame's function.
  EXPECT_EQ(g_calls.digest, "a2f8246e70076a964eb933e238261443");

  apCallErrorCallbacks(apERROR_RECORD());
  EXPECT_TRUE(g_calls.shutdownReasons.empty());
}

TEST_F(BackendErrorReportingTest, SwitchOffInstallsNoReporterAndStopsTheClientBeforeAReport) {
  SetSkinkErrorHandler(false);
  ASSERT_TRUE(backendClientInit());
  // Switched on afterwards, a reporter would send: none was installed.
  SetSkinkErrorHandler(true);
  RaiseScriptError();
  EXPECT_EQ(g_calls.reports, 0);

  SetSkinkErrorHandler(false);
  apCallErrorCallbacks(apERROR_RECORD());
  EXPECT_EQ(g_calls.shutdownReasons, std::vector<std::string>{"apCRASH_DUMP_HANDLER_SAVE"});

  // The switch's own default is off: with no configuration the client stops too.
  apCfgShutdown();
  g_calls.shutdownReasons.clear();
  apCallErrorCallbacks(apERROR_RECORD());
  EXPECT_EQ(g_calls.shutdownReasons, std::vector<std::string>{"apCRASH_DUMP_HANDLER_SAVE"});
}

TEST_F(BackendErrorReportingTest, HookFlushesTheLogFirst) {
  ASSERT_TRUE(backendClientInit());
  apLOG(apLOG_LEVEL_ERROR, "backend/test", "written before the report");
  auto delivered = [&] {
    for (const CapturedRecord &r : capture->records)
      if (r.text == "written before the report") return true;
    return false;
  };
  ASSERT_FALSE(delivered());  // held until the next update
  apCallErrorCallbacks(apERROR_RECORD());
  EXPECT_TRUE(delivered());
}

TEST_F(BackendErrorReportingTest, HookIsInstalledEvenWithoutAScriptSystem) {
  kvlSystemDone();
  EXPECT_FALSE(backendClientInit());
  apCallErrorCallbacks(apERROR_RECORD());
  EXPECT_EQ(g_calls.shutdownReasons, std::vector<std::string>{"apCRASH_DUMP_HANDLER_SAVE"});
}

}  // namespace
