// The game's crash handler: the dump's comment record, the reporter
// arguments' encoding and size limit, the crash signature, script-error
// reports, SHA-1, and whole crashes that start the stand-in reporter.
#include "common/ap/config/ap_config.h"
#include "common/ds/ds_json.h"
#include "common/ap/errors/ap_assert.h"
#include "common/ap/errors/ap_error_entry.h"
#include "common/ap/errors/ap_game_crash_handler.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "common/ds/ds_base64.h"
#include "platform/crash/plat_crash.h"
#include "platform/crash/plat_crash_dump.h"
#include "testing/test_temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

dsARRAY<dsSTRING> Frames(std::initializer_list<const char *> texts) {
  dsARRAY<dsSTRING> out;
  for (const char *text : texts) out.Add(dsSTRING(text));
  return out;
}

std::vector<uint8_t> Bytes(const dsARRAY<uint8_t> &array) { return std::vector<uint8_t>(array.begin(), array.end()); }

}  // namespace

TEST(GsCrashComment, RecordLayout) {
  dsARRAY<uint8_t> record;
  gsBuildCrashComment(dsARRAY<dsSTRING>(), dsSTRING(), record);
  EXPECT_EQ(Bytes(record), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
  gsBuildCrashComment(Frames({"ab", "c"}), dsSTRING("hi"), record);
  EXPECT_EQ(Bytes(record), (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0,                   // version, sections
                                                 1, 0, 0, 0, 2, 0, 0, 0,                   // frames, count
                                                 2, 0, 0, 0, 'a', 'b', 1, 0, 0, 0, 'c',    // the frames
                                                 2, 0, 0, 0, 2, 0, 0, 0, 'h', 'i'}));      // the message
  gsBuildCrashComment(dsARRAY<dsSTRING>(), dsSTRING("m"), record);
  EXPECT_EQ(Bytes(record), (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 'm'}));
}

TEST(GsReporterArguments, EncodedFormAndTheSizeLimit) {
  dsJSON_ERROR parseError;
  dsJSON arguments = dsJSON::Parse(R"({"skink-arguments":{"require-login":true,"arguments":""},"x":1})", &parseError);
  dsSTRING encoded, error, json;
  ASSERT_TRUE(gsEncodeReporterArguments(arguments, encoded, error)) << error.CStr();
  dsARRAY<uint8_t> block = dsBase64Decode(encoded);
  ASSERT_GT(block.Length(), 4);
  std::string text = R"({"skink-arguments":{"require-login":true,"arguments":""},"x":1})";
  EXPECT_EQ(block[0], 0x00);
  EXPECT_EQ(block[1], 0x80);
  EXPECT_EQ(block[2] | (block[3] << 8), static_cast<int>(text.size()) + 1);
  EXPECT_EQ(block[4], 0x78);  // a zlib stream
  ASSERT_TRUE(gsDecodeReporterArguments(encoded.CStr(), json, error)) << error.CStr();
  EXPECT_EQ(std::string(json.CStr()), text);

  // {"a":"xx...x"} is 8 bytes around the x's: 65,534 bytes of text fit with
  // the terminator, one more does not.
  for (int extra : {0, 1}) {
    dsJSON big = dsJSON::MakeObject();
    big.Set("a", dsJSON::MakeString(std::string(65526 + extra, 'x').c_str()));
    dsSTRING out, why;
    EXPECT_EQ(gsEncodeReporterArguments(big, out, why), extra == 0);
    if (extra) {
      EXPECT_STREQ(why.CStr(), "The size of arguments exceeded the transmission buffer bounds.");
    }
  }
  EXPECT_FALSE(gsDecodeReporterArguments("AAAA", json, error));
  EXPECT_FALSE(gsDecodeReporterArguments("not base64 at all", json, error));
}

extern "C" __attribute__((noinline)) void gsTestSignatureFrame() { asm volatile(""); }

TEST(GsCrashSignature, DigestsTheTextsFunctionsAndModuleOffsets) {
  dsARRAY<dsSTRING> none;
  EXPECT_STREQ(gsComputeCrashSignature("c", "m", none, nullptr).CStr(), "820eb5b696ea2a657c0db1e258dc7d81");
  EXPECT_STREQ(gsComputeCrashSignature("", "", Frames({R"({"func":"f","line":3})", R"({"func":"g"})"}), nullptr).CStr(),
               "3d4044d65abdda407a92991f1300ec97");
  EXPECT_STREQ(gsScriptFramesDigest(Frames({R"({"func":"f"})", R"({"func":"g","file":"x"})"})).CStr(),
               "3d4044d65abdda407a92991f1300ec97");
  platCRASH_CONTEXT a, b;
  a.frameCount = b.frameCount = 2;
  a.frames[0] = b.frames[0] = reinterpret_cast<uint64_t>(&gsTestSignatureFrame);
  a.frames[1] = reinterpret_cast<uint64_t>(&gsTestSignatureFrame) + 4;
  b.frames[1] = reinterpret_cast<uint64_t>(&gsTestSignatureFrame) + 8;
  dsSTRING first = gsComputeCrashSignature("c", "m", none, &a);
  EXPECT_STREQ(first.CStr(), gsComputeCrashSignature("c", "m", none, &a).CStr());
  EXPECT_STRNE(first.CStr(), gsComputeCrashSignature("c", "m", none, &b).CStr());
  EXPECT_STRNE(first.CStr(), "820eb5b696ea2a657c0db1e258dc7d81");
}

TEST(GsSha1, FipsVectors) {
  EXPECT_STREQ(gsSha1Hex("abc").CStr(), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_STREQ(gsSha1Hex("").CStr(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

namespace {

struct SCRIPT_REPORT {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string bytes, signature;
  int calls = 0;
} g_scriptReport;

void CaptureScriptError(const dsARRAY<dsSTRING_PAIR> &pairs, const dsARRAY<uint8_t> &bytes, const char *signature) {
  ++g_scriptReport.calls;
  g_scriptReport.pairs.clear();
  for (const dsSTRING_PAIR &pair : pairs) g_scriptReport.pairs.emplace_back(pair.first.CStr(), pair.second.CStr());
  g_scriptReport.bytes.assign(bytes.begin(), bytes.end());
  g_scriptReport.signature = signature;
}

}  // namespace

TEST(GsScriptError, PairsFramesAndDigestGoToTheBackendOnlyWhenSwitchedOn) {
  apCfgShutdown();
  gsBACKEND_HOOKS hooks;
  hooks.reportScriptError = CaptureScriptError;
  gsSetBackendHooks(hooks);
  g_scriptReport = SCRIPT_REPORT();
  dsARRAY<dsSTRING_PAIR> pairs;
  pairs.Add(dsSTRING_PAIR{dsSTRING("level"), dsSTRING("l1")});
  gsReportScriptError("boom", Frames({R"({"func":"f"})"}), pairs);
  EXPECT_TRUE(pairs.IsEmpty());
  EXPECT_EQ(g_scriptReport.calls, 0);

  dsJSON_ERROR error;
  apCfgApplyJson(dsJSON::Parse(R"({"ShowErrors":{"SkinkErrorHandler":true}})", &error), "game.cfg", nullptr);
  pairs.Add(dsSTRING_PAIR{dsSTRING("level"), dsSTRING("l1")});
  gsReportScriptError("boom", Frames({R"({"func":"f"})", R"({"func":"g"})"}), pairs);
  EXPECT_TRUE(pairs.IsEmpty());
  ASSERT_EQ(g_scriptReport.calls, 1);
  EXPECT_EQ(g_scriptReport.pairs,
            (std::vector<std::pair<std::string, std::string>>{{"message", "boom"}, {"level", "l1"}}));
  EXPECT_EQ(g_scriptReport.signature, "3d4044d65abdda407a92991f1300ec97");
  dsJSON sent = dsJSON::Parse(g_scriptReport.bytes.c_str(), &error);
  EXPECT_EQ(sent.Get("callstack_kvl").Size(), 2);
  EXPECT_NE(g_scriptReport.bytes.back(), '\0');
  gsSetBackendHooks(gsBACKEND_HOOKS());
  apCfgShutdown();
}

// ---------------------------------------------------------------------------
// Whole crashes
// ---------------------------------------------------------------------------

namespace {

extern "C" __attribute__((noinline, no_sanitize("address", "undefined"))) void gsTestFault() {
  volatile int *volatile zero = nullptr;
  *zero = 9;
}

void LoginForReporter(const char *, const char *, const char *, const char *, bool *requireLogin, dsSTRING *arguments) {
  *requireLogin = false;
  *arguments = "SECRET-LOGIN-TOKEN";
}

void AddEosInit(dsJSON &arguments) {
  dsJSON init = dsJSON::MakeObject();
  init.Set("product_name", dsJSON::MakeString("Tovra"));
  arguments.Set("eos-init", init);
}

class GsCrashTest : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }

  void Install() {
    setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    setenv("QDM_TEST_REPORTER_OUT", dir.File("reporter.txt").c_str(), 1);
    dsJSON_ERROR error;
    apCfgApplyJson(dsJSON::Parse(R"({"ShowErrors":{"SkinkErrorHandler":true}})", &error), "game.cfg", nullptr);
    apErrorsInit();
    gsBACKEND_HOOKS hooks;
    hooks.crashReporterArguments = LoginForReporter;
    hooks.clientShutdown = [](const char *reason) {
      if (std::string(reason) == "Crash happened") std::fprintf(stderr, "backend shut down\n");
    };
    gsSetBackendHooks(hooks);
    gsAddReporterArgumentsContributor(AddEosInit);
    gsInstallCrashHandler();
  }

  qdmtest::TempDir dir;
};

}  // namespace

TEST_F(GsCrashTest, CrashWritesTheDumpAndHandsTheReporterItsArgumentsPrivately) {
  EXPECT_EXIT(
      {
        Install();
        gsTestFault();
      },
      ::testing::ExitedWithCode(255), "backend shut down");
  platCRASH_DUMP dump;
  std::string error;
  ASSERT_TRUE(platReadCrashDump(dir.File("Tovra/CrashDump.dmp").c_str(), &dump, &error)) << error;
  EXPECT_TRUE(dump.complete);
  EXPECT_EQ(dump.signal, SIGSEGV);
  ASSERT_EQ(dump.userStreams.size(), 1u);
  EXPECT_EQ(dump.userStreams[0].first, gsCRASH_COMMENT_STREAM);
  const std::vector<uint8_t> &comment = dump.userStreams[0].second;
  ASSERT_GT(comment.size(), 16u);
  EXPECT_EQ(std::vector<uint8_t>(comment.begin(), comment.begin() + 12), (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}));
  EXPECT_EQ(std::string(comment.begin() + 16, comment.end()).rfind("Unhandled exception happened", 0), 0u);
  struct stat st;
  ASSERT_EQ(stat(dir.File("Tovra").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::string reporter = dir.Read("reporter.txt");
  EXPECT_THAT(reporter, ::testing::HasSubstr("arg --arguments-file\narg " + dir.File("Tovra/CrashDump.dmp.arguments") + "\n"));
  EXPECT_THAT(reporter, ::testing::HasSubstr("mode 600\n"));
  EXPECT_THAT(reporter, ::testing::HasSubstr("segv blocked 0\n"));
  EXPECT_THAT(reporter, ::testing::HasSubstr("argc 3\n"));
  EXPECT_THAT(reporter, ::testing::HasSubstr(
                            R"(json {"skink-arguments":{"require-login":false,"arguments":"SECRET-LOGIN-TOKEN"},)"
                            R"("eos-init":{"product_name":"Tovra"}})"));
  // The login data went through the file only, and the file is gone.
  size_t json = reporter.find("json ");
  EXPECT_EQ(reporter.substr(0, json).find("SECRET"), std::string::npos);
  EXPECT_NE(access(dir.File("Tovra/CrashDump.dmp.arguments").c_str(), F_OK), 0);
}

// A thread stopped inside the allocator (here: holding its lock for good)
// while another crashes. The crash work must not wait for the heap: the dump
// and the reporter come from what was prepared at installation, and the
// process ends. The alarm turns a hang into a failure.
TEST_F(GsCrashTest, ACrashWhileAnotherThreadHoldsTheHeapLockStillWritesTheDumpAndStartsTheReporter) {
  EXPECT_EXIT(
      {
        Install();
        std::atomic<bool> held{false};
        std::thread holder([&held] {
          apMemLockEnter();
          held.store(true);
          for (;;) pause();
        });
        holder.detach();
        while (!held.load()) usleep(1000);
        alarm(20);
        gsTestFault();
      },
      ::testing::ExitedWithCode(255), "");
  platCRASH_DUMP dump;
  std::string error;
  ASSERT_TRUE(platReadCrashDump(dir.File("Tovra/CrashDump.dmp").c_str(), &dump, &error)) << error;
  EXPECT_TRUE(dump.complete);
  EXPECT_EQ(dump.signal, SIGSEGV);
  EXPECT_FALSE(dump.frames.empty());
  EXPECT_FALSE(dump.modules.empty());
  EXPECT_GE(dump.threads.size(), 2u);
  ASSERT_EQ(dump.userStreams.size(), 1u);
  const std::vector<uint8_t> &comment = dump.userStreams[0].second;
  ASSERT_GT(comment.size(), 16u);
  EXPECT_EQ(std::vector<uint8_t>(comment.begin(), comment.begin() + 12), (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}));
  EXPECT_EQ(std::string(comment.begin() + 16, comment.end()).rfind("Unhandled exception happened\r\nSIGSEGV (code ", 0), 0u);

  // The reporter got the arguments prepared before the crash: no login data
  // (the backend is not asked without the heap), the contributors' members.
  std::string reporter = dir.Read("reporter.txt");
  EXPECT_THAT(reporter, ::testing::HasSubstr("arg --arguments-file\narg " + dir.File("Tovra/CrashDump.dmp.arguments") + "\n"));
  EXPECT_THAT(reporter, ::testing::HasSubstr("mode 600\n"));
  EXPECT_THAT(reporter, ::testing::HasSubstr("segv blocked 0\n"));
  EXPECT_THAT(reporter, ::testing::HasSubstr(R"(json {"skink-arguments":{"require-login":true,"arguments":""},)"
                                             R"("eos-init":{"product_name":"Tovra"}})"));
  EXPECT_NE(access(dir.File("Tovra/CrashDump.dmp.arguments").c_str(), F_OK), 0);
}

TEST_F(GsCrashTest, AFileInPlaceOfTheDumpFolderIsACriticalError) {
  ASSERT_TRUE(dir.Write("Tovra", "not a folder"));
  EXPECT_EXIT(
      {
        Install();
        gsTestFault();
      },
      ::testing::ExitedWithCode(255),
      "Error happened due to processing another error:\nFailed to create local Appdata Tovra Folder. Result = ");
  EXPECT_NE(access(dir.File("reporter.txt").c_str(), F_OK), 0);
}

TEST_F(GsCrashTest, SwitchedOffLeavesTheHandlerAlone) {
  apCfgShutdown();
  EXPECT_FALSE(gsInstallCrashHandler());
}
