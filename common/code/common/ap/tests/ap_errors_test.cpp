// Call-stack lines and trimming, error records and their texts, assertions in
// logging mode, and whole crashes of forked children with their reports.
#include "common/ap/services/ap_hooks.h"
#include "common/ap/threads/ap_thread.h"
#include "common/ap/config/ap_config.h"
#include "common/ds/ds_json.h"
#include "common/ap/errors/ap_assert.h"
#include "common/ap/errors/ap_callstack.h"
#include "common/ap/errors/ap_error_entry.h"
#include "common/ap/errors/ap_gpf_pc.h"
#include "common/ap/errors/ap_report_sender.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "platform/crash/plat_crash.h"
#include "platform/crash/plat_crash_dump.h"
#include "platform/os/plat_os.h"
#include "testing/test_temp_dir.h"

#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> Lines(const dsARRAY<dsSTRING> &lines) {
  std::vector<std::string> out;
  for (const dsSTRING &line : lines) out.push_back(line.CStr());
  return out;
}

dsARRAY<dsSTRING> Make(std::initializer_list<const char *> texts) {
  dsARRAY<dsSTRING> out;
  for (const char *text : texts) out.Add(dsSTRING(text));
  return out;
}

class FAKE_SOURCE : public apERROR_LOG_SOURCE {
public:
  FAKE_SOURCE(const char *name, const char *key, int32_t flags) : name_(name), key_(key), flags_(flags) {}
  dsSTRING GetTitle() const override { return name_; }
  dsSTRING GetKey() const override { return key_; }
  int32_t GetFlags() const override { return flags_; }

private:
  const char *name_, *key_;
  int32_t flags_;
};

apERROR_LOG_ENTRY Section(const char *name, apERROR_LOG_SOURCE *source, dsARRAY<dsSTRING> lines) {
  apERROR_LOG_ENTRY section;
  section.name = name;
  section.lines = lines;
  section.source = source;
  return section;
}

std::string JsonText(const dsJSON &value) {
  dsSTRING text;
  dsJSON::Dump(value, text, false, 0);
  return text.CStr();
}

}  // namespace

// ---------------------------------------------------------------------------
// Call stacks
// ---------------------------------------------------------------------------

extern "C" __attribute__((noinline)) void apErrorsTestFrameFunction() { asm volatile(""); }

TEST(ApCallstack, FrameLinesShowFullAddressFunctionAndModuleOffset) {
  uint64_t address = reinterpret_cast<uint64_t>(&apErrorsTestFrameFunction);
  // Programs are loaded above 4 GiB here: the upper half must survive.
  ASSERT_GT(address, 0xFFFFFFFFull);
  std::string line = apCallstackFormat(address).CStr();
  char expected[32];
  std::snprintf(expected, sizeof(expected), "0x%016llX # ", static_cast<unsigned long long>(address));
  EXPECT_EQ(line.rfind(expected, 0), 0u) << line;
  EXPECT_TRUE(std::regex_match(line, std::regex("0x[0-9A-F]{16} # apErrorsTestFrameFunction # ap_tests\\+0x[0-9A-F]+ # ")))
      << line;
  std::string unknown = apCallstackFormat(16).CStr();
  EXPECT_EQ(unknown.rfind("0x0000000000000010Symbol lookup failed: ", 0), 0u) << unknown;
}

TEST(ApCallstack, TrimDropsMachineryInsideAndStartUpOutside) {
  const char *inner[] = {"ap_assert.cpp", "ap_gpf_pc.cpp"};
  const char *outer[] = {" winmain ", " main "};
  struct CASE {
    std::vector<const char *> in;
    std::vector<std::string> out;
  } cases[] = {
      {{"a # f # x.cpp # 1", "b # g # y.cpp # 2"}, {"a # f # x.cpp # 1", "b # g # y.cpp # 2"}},
      // Everything up to the outermost handler frame goes.
      {{"1 # h # AP_ASSERT.CPP # 1", "2 # u # x.cpp # 1", "3 # p # ap_gpf_pc.cpp # 9", "4 # code # game.cpp # 5"},
       {"4 # code # game.cpp # 5"}},
      // The main frame stays, the C library's start-up frames go.
      {{"1 # code # g.cpp # 1", "2 # main # m.cpp # 3", "3 # __libc_start_main # # ", "4 # _start # # "},
       {"1 # code # g.cpp # 1", "2 # main # m.cpp # 3"}},
      // A name that merely ends in main is not main.
      {{"1 # domain # g.cpp # 1", "2 # x # # "}, {"1 # domain # g.cpp # 1", "2 # x # # "}},
  };
  for (auto &c : cases) {
    dsARRAY<dsSTRING> lines;
    for (const char *text : c.in) lines.Add(dsSTRING(text));
    apCallstackTrim(lines, inner, 2, outer, 2);
    EXPECT_EQ(Lines(lines), c.out);
  }
}

TEST(ApCallstack, GetStartsAtTheCallerAndEndsAtMain) {
  dsARRAY<dsSTRING> lines;
  ASSERT_TRUE(apCallstackGet(lines));
  ASSERT_GT(lines.Length(), 1);
  EXPECT_THAT(lines[0].CStr(), ::testing::HasSubstr("GetStartsAtTheCallerAndEndsAtMain"));
  EXPECT_THAT(lines[lines.Length() - 1].CStr(), ::testing::HasSubstr(" # main # "));
}

TEST(ApCallstack, CaptureWalksTheStoredCrashContextWhileOneIsSet) {
  platCRASH_CONTEXT crash;
  crash.frameCount = 3;
  crash.frames[0] = 0x1111;
  crash.frames[1] = 0x2222;
  crash.frames[2] = 0x3333;
  apGpfSetExceptionInfo(&crash);
  dsARRAY<uint64_t> frames;
  EXPECT_TRUE(apCallstackCapture(frames, apCALLSTACK_NO_LIMIT));
  dsARRAY<uint64_t> limited;
  EXPECT_TRUE(apCallstackCapture(limited, 2));
  apGpfSetExceptionInfo(nullptr);
  ASSERT_EQ(frames.Length(), 3);
  EXPECT_EQ(frames[0], 0x1111u);
  EXPECT_EQ(frames[2], 0x3333u);
  EXPECT_EQ(limited.Length(), 2);
}

TEST(ApCallstack, CaptureAppendsAtMostMaxFrames) {
  platCRASH_CONTEXT crash;
  crash.frameCount = 2;
  crash.frames[0] = 0x1111;
  crash.frames[1] = 0x2222;
  for (bool stored : {false, true}) {
    apGpfSetExceptionInfo(stored ? &crash : nullptr);
    dsARRAY<uint64_t> frames;
    frames.Add(7);  // what the caller had stays in front
    EXPECT_TRUE(apCallstackCapture(frames, 0));
    EXPECT_EQ(frames.Length(), 1) << stored;
    EXPECT_TRUE(apCallstackCapture(frames, 1));
    ASSERT_EQ(frames.Length(), 2) << stored;
    EXPECT_EQ(frames[0], 7u);
    EXPECT_EQ(frames[1] == 0x1111u, stored);
    EXPECT_NE(frames[1], 0u);
  }
  apGpfSetExceptionInfo(nullptr);
}

// ---------------------------------------------------------------------------
// Records and texts
// ---------------------------------------------------------------------------

class ApErrorTexts : public ::testing::Test {
protected:
  FAKE_SOURCE callstack{"callstack", "callstack", 35};
  FAKE_SOURCE kvl{"kvl callstack", "", 7};
  FAKE_SOURCE scene{"scene name", "scene", 17};
  FAKE_SOURCE json{"kvl callstack JSON", "callstack_kvl", 8};
  apERROR_REPORT_INFO info{"Game", "1.2", "RetailFerrox", "/tmp"};
};

TEST_F(ApErrorTexts, SectionAndRecordTexts) {
  apERROR_RECORD record;
  record.message = "it broke";
  record.condition = "x > 0";
  record.sections.Add(Section("scene name", &scene, Make({"level_01"})));
  record.sections.Add(Section("kvl callstack", &kvl, Make({"a()", "b()"})));
  EXPECT_STREQ(apFormatErrorRecord(record, 2).CStr(),
               "Message: it broke \r\nCondition: x > 0 \r\nkvl callstack\r\na()\r\nb()\r\n\r\n");
  record.file = "src/x.cpp";
  record.line = 12;
  EXPECT_STREQ(apFormatErrorRecord(record, 1).CStr(),
               "Message: it broke \r\nFile: src/x.cpp \r\nLine: 12 \r\nCondition: x > 0 \r\n"
               "scene name: level_01\r\nkvl callstack\r\na()\r\nb()\r\n\r\n");

  std::string description = apFormatErrorDescription(info, record, "my comment").CStr();
  EXPECT_EQ(description.rfind("Game: Game RetailFerrox (1.2)\r\nComputer name: ", 0), 0u);
  EXPECT_THAT(description, ::testing::HasSubstr("Command arguments:"));
  EXPECT_THAT(description, ::testing::HasSubstr("Comment: my comment \r\n"));
  EXPECT_THAT(description, ::testing::HasSubstr("Working directory: /"));
  info.version = "";
  description = apFormatErrorDescription(info, record, "").CStr();
  EXPECT_EQ(description.rfind("Game: Game RetailFerrox\r\n", 0), 0u);
}

TEST_F(ApErrorTexts, JsonFormFollowsTheSectionFlags) {
  apERROR_RECORD record;
  record.message = "m";
  record.sections.Add(Section("callstack", &callstack,
                              Make({"0x00007F0000001000 # f(int) # libx.so+0x1000 # ", "0x1 # g # a.cpp # 42",
                                    "0x2Symbol lookup failed: none (0)", "0x3 # h # b.cpp # x1"})));
  record.sections.Add(Section("kvl callstack", &kvl, Make({"never written"})));
  record.sections.Add(Section("scene name", &scene, Make({"one", "two"})));
  record.sections.Add(Section("kvl callstack JSON", &json, Make({"{}", "[]"})));
  dsJSON object = apErrorLogEntryToJson(info, "", record, "c");
  EXPECT_EQ(JsonText(object.Get("callstack")),
            R"j([{"addr":"0x00007F0000001000","func":"f(int)","file":"libx.so+0x1000","line":0},)j"
            R"j({"addr":"0x1","func":"g","file":"a.cpp","line":42},)j"
            R"j({"addr":"0x3","func":"h","file":"b.cpp","line":0}])j");
  EXPECT_EQ(JsonText(object.Get("scene")), R"("error due apERROR_LOG_ENTRY 'scene name' parsing")");
  EXPECT_EQ(JsonText(object.Get("callstack_kvl")), R"(["{}","[]"])");
  EXPECT_TRUE(object.Get("file").IsNull());
  EXPECT_TRUE(object.Get("line").IsNull());
  EXPECT_EQ(JsonText(object.Get("version")), R"("RetailFerrox_1.2")");
  EXPECT_EQ(JsonText(object.Get("platform")), R"("x64")");
  // Nothing under the empty key of the flags-7 section.
  EXPECT_TRUE(object.Get("").IsNull());
  EXPECT_EQ(JsonText(object.Get("message")), R"("m")");

  // The on-demand hints are no frames: the member is there, empty.
  apERROR_RECORD hints;
  hints.file = "f.cpp";
  hints.line = 3;
  hints.sections.Add(Section("callstack", &callstack, Make({"Click \"Resolve callstack\" button to show callstack\n"})));
  hints.sections.Add(Section("scene name", &scene, Make({"only"})));
  object = apErrorLogEntryToJson(info, "", hints, "");
  EXPECT_EQ(JsonText(object.Get("callstack")), "[]");
  EXPECT_EQ(JsonText(object.Get("scene")), R"("only")");
  EXPECT_EQ(JsonText(object.Get("line")), "3");
}

namespace {

// Writes count lines; parks a counter in the scratch table that later
// sources of the same collection add to, and that dies with the table.
struct SHARED_COUNT : apERROR_LOG_SCRATCH_OBJECT {
  explicit SHARED_COUNT(int *deaths) : deaths_(deaths) {}
  ~SHARED_COUNT() override { ++*deaths_; }
  int value = 0;
  int *deaths_;
};
int g_scratchDeaths = 0;

struct LINES_SOURCE : FAKE_SOURCE {
  LINES_SOURCE(const char *name, int count, const char *text = "line") : FAKE_SOURCE(name, name, 1), count_(count), text_(text) {}
  void Write(apERROR_LOG_SCRATCH &scratch, dsARRAY<dsSTRING> &lines) override {
    auto *shared = static_cast<SHARED_COUNT *>(scratch.Get("shared count"));
    if (!shared) scratch.Set("shared count", shared = new SHARED_COUNT(&g_scratchDeaths));
    for (int i = 0; i < count_; ++i) lines.Add(dsSTRING::Format("%s %d/%d", text_, i, shared->value));
    ++shared->value;
  }
  int count_;
  const char *text_;
};

std::vector<std::string> TestEntries(const dsARRAY<apERROR_LOG_ENTRY> &entries) {
  std::vector<std::string> out;
  for (const apERROR_LOG_ENTRY &entry : entries) {
    if (std::strncmp(entry.name.CStr(), "test ", 5) != 0) continue;
    std::string text = entry.name.CStr();
    for (const dsSTRING &line : entry.lines) text += std::string("|") + line.CStr();
    out.push_back(text);
  }
  return out;
}

}  // namespace

TEST(ApErrorRegistry, CollectKeepsOrderSkipsSilentSourcesAndSharesOneScratchTable) {
  int deathsBefore = g_scratchDeaths;
  apErrorLogAddSource("test one", new LINES_SOURCE("test one", 2));
  apErrorLogAddSource("test empty", new LINES_SOURCE("test empty", 0));
  apErrorLogAddSource("test two", new LINES_SOURCE("test two", 1));
  dsARRAY<apERROR_LOG_ENTRY> entries;
  apErrorLogCollect(entries);
  // The silent source still took its turn with the shared counter.
  EXPECT_EQ(TestEntries(entries), (std::vector<std::string>{"test one|line 0/0|line 1/0", "test two|line 0/2"}));
  EXPECT_EQ(g_scratchDeaths, deathsBefore + 1);
  for (const apERROR_LOG_ENTRY &entry : entries) {
    if (entry.name == "test two") {
      EXPECT_STREQ(entry.source->GetTitle().CStr(), "test two");
    }
  }
  apErrorLogRemoveSource("test one");
  apErrorLogRemoveSource("test empty");
  apErrorLogRemoveSource("test two");
  dsARRAY<dsSTRING> lines;
  apErrorLogWriteSource("test one", lines);
  EXPECT_TRUE(lines.IsEmpty());
  // Removing a name nobody has changes nothing.
  apErrorLogRemoveSource("test nobody");
}

TEST(ApErrorRegistry, SameNameSourcesBothWriteAndRemoveDropsOnlyTheFirst) {
  apErrorLogAddSource("test twin", new LINES_SOURCE("test twin", 1, "first"));
  apErrorLogAddSource("test twin", new LINES_SOURCE("test twin", 1, "second"));
  dsARRAY<apERROR_LOG_ENTRY> entries;
  apErrorLogCollect(entries);
  EXPECT_EQ(TestEntries(entries), (std::vector<std::string>{"test twin|first 0/0", "test twin|second 0/1"}));
  dsARRAY<dsSTRING> lines;
  apErrorLogWriteSource("test twin", lines);
  EXPECT_EQ(Lines(lines), (std::vector<std::string>{"first 0/0", "second 0/1"}));

  apErrorLogRemoveSource("test twin");
  lines.Clear();
  apErrorLogWriteSource("test twin", lines);
  EXPECT_EQ(Lines(lines), (std::vector<std::string>{"second 0/0"}));
  apErrorLogRemoveSource("test twin");
  lines.Clear();
  apErrorLogWriteSource("test twin", lines);
  EXPECT_TRUE(lines.IsEmpty());
}

TEST(ApErrorRegistry, CollectionOfSilentSourcesIsEmpty) {
  // The process-wide registry holds the real sources too; a child removes
  // every source that writes and then collects.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        apErrorsRegisterSections();
        dsARRAY<apERROR_LOG_ENTRY> writing;
        apErrorLogCollect(writing);
        for (const apERROR_LOG_ENTRY &entry : writing) apErrorLogRemoveSource(entry.name.CStr());
        apErrorLogAddSource("test quiet", new LINES_SOURCE("test quiet", 0));
        apErrorLogAddSource("test quiet too", new LINES_SOURCE("test quiet too", 0));
        dsARRAY<apERROR_LOG_ENTRY> entries;
        apErrorLogCollect(entries);
        std::_Exit(!writing.IsEmpty() && entries.IsEmpty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ApErrorRegistry, ResolveRunsOnce) {
  // Resolving happens once per process, so it is tried in a child that
  // leaves the rest of this program unresolved.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        apERROR_RECORD record;
        bool ok = apResolveCallstackSection(record) == nullptr;
        FAKE_SOURCE source("callstack", "callstack", 35);
        record.sections.Add(Section("callstack", &source, Make({"hint"})));
        apERROR_LOG_ENTRY *section = apResolveCallstackSection(record);
        ok = ok && section && !section->lines.IsEmpty() &&
             std::strstr(section->lines[0].CStr(), "ResolveRunsOnce");
        apERROR_RECORD second;
        second.sections.Add(Section("callstack", &source, Make({"hint"})));
        ok = ok && Lines(apResolveCallstackSection(second)->lines) == std::vector<std::string>{"hint"};
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------
// Assertions in logging mode
// ---------------------------------------------------------------------------

TEST(ApAssert, LoggingModeKeepsHistoryAndReturnsReentryAndOffAreDropped) {
  apErrorsRegisterSections();
  uint32_t saved = apAssertGetSwitches();
  dsARRAY<apASSERT_HISTORY_ENTRY> before;
  apAssertGetHistory(before);

  apAssertSetSwitches(apASSERT_LOGGING);
  apAssertHandler("a == b", "src/a.cpp", 7, nullptr);
  apAssertSetSwitches(apASSERT_LOGGING | apASSERT_IN_HANDLER);
  apAssertHandler("dropped", "src/a.cpp", 8, "while another is handled");
  apAssertSetSwitches(apASSERT_LOGGING | apASSERT_OFF);
  apAssertHandler("dropped", "src/a.cpp", 9, "switched off");
  apAssertSetSwitches(apASSERT_LOGGING);
  apAssertHandler("c", "src/c.cpp", 10, "with text");

  dsARRAY<apASSERT_HISTORY_ENTRY> after;
  apAssertGetHistory(after);
  ASSERT_EQ(after.Length(), before.Length() + 2);
  EXPECT_STREQ(after[before.Length()].message.CStr(), "Assertion failed");
  EXPECT_EQ(after[before.Length()].line, 7);
  EXPECT_STREQ(after[before.Length() + 1].condition.CStr(), "c");
  EXPECT_EQ(apAssertGetSwitches() & apASSERT_IN_HANDLER, 0u);

  dsARRAY<dsSTRING> lines;
  apErrorLogWriteSource("asserts history", lines);
  ASSERT_GE(lines.Length(), 3);
  EXPECT_STREQ(lines[0].CStr(), "Occurred asserts info, oldest on top");
  EXPECT_THAT(lines[lines.Length() - 1].CStr(), ::testing::EndsWith("]: src/c.cpp(10): c: with text"));
  // Without logging the history section stays empty.
  apAssertSetSwitches(0);
  dsARRAY<dsSTRING> none;
  apErrorLogWriteSource("asserts history", none);
  EXPECT_TRUE(none.IsEmpty());
  apAssertSetSwitches(saved);
}

namespace {
std::vector<std::string> g_logged;
void CaptureLog(int level, const char *channel, const char *text) {
  g_logged.push_back(std::to_string(level) + " " + channel + " " + text);
}
}  // namespace

TEST(ApAssert, CallstackLoggingAddsTheStackAndTheListedSections) {
  apErrorsRegisterSections();
  apCfgShutdown();
  dsJSON_ERROR error;
  apCfgApplyJson(dsJSON::Parse(R"({"Asserts":{"loggersToUseInAssertLogging":["kvl callstack","asserts history"]}})", &error),
                 "game.cfg", nullptr);
  uint32_t saved = apAssertGetSwitches();
  apLOG_TEXT_HOOK previous = apGetLogTextHook();
  g_logged.clear();
  // One assertion kept first, so that the history has something to list.
  apAssertSetSwitches(apASSERT_LOGGING);
  apAssertHandler("first", "src/a.cpp", 1, nullptr);
  apSetLogTextHook(CaptureLog);
  apAssertSetSwitches(apASSERT_LOGGING | apASSERT_LOG_CALLSTACK);
  apAssertHandler("ok()", "src/b.cpp", 5, "logged with its stack");
  apSetLogTextHook(previous);
  apAssertSetSwitches(saved);
  apCfgShutdown();

  std::string thread = "[" + std::to_string(platCrashThreadId()) + "]: ";
  ASSERT_GE(g_logged.size(), 4u);
  EXPECT_EQ(g_logged[0], "5 ap/assert " + thread + "src/b.cpp(5): ok(): logged with its stack");
  EXPECT_EQ(g_logged[1], "5 ap/assert/callstack " + thread + "Callstack:");
  EXPECT_THAT(g_logged[2], ::testing::HasSubstr("CallstackLoggingAddsTheStackAndTheListedSections"));
  EXPECT_THAT(g_logged, ::testing::Contains("5 ap/assert/info " + thread + "kvl callstack is empty or unavailable"));
  EXPECT_THAT(g_logged, ::testing::Contains("5 ap/assert/info " + thread + "asserts history:"));
}

TEST(ApReportService, AnsweredByTheNameBeingHeld) {
  EXPECT_FALSE(apIsReportServiceRunning());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  static const char kName[] = "TovraApp:Morvet Daemon";
  struct sockaddr_un address;
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, kName, sizeof(kName) - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address),
                 static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + sizeof(kName))),
            0);
  EXPECT_TRUE(apIsReportServiceRunning());
  close(fd);
  EXPECT_FALSE(apIsReportServiceRunning());
}

// ---------------------------------------------------------------------------
// Whole crashes in forked children
// ---------------------------------------------------------------------------

namespace {

extern "C" __attribute__((noinline, no_sanitize("address", "undefined"))) void apErrorsTestFault() {
  volatile int *volatile zero = nullptr;
  *zero = 5;
}

volatile int g_stopRecursion = 0;

// Each frame keeps a kilobyte, so the stack runs out well before the
// recursion could end.
extern "C" __attribute__((noinline)) int apErrorsTestRecurse(int depth) {
  volatile char pad[1024];
  pad[0] = static_cast<char>(depth);
  if (g_stopRecursion == depth) return pad[0];
  return apErrorsTestRecurse(depth + 1) + pad[0];
}

// Everything a crash left under the dumps root.
struct REPORT {
  std::string folder;
  std::string description, yaml, log, lock, cfg;
  dsJSON error;
  platCRASH_DUMP dump;
  bool hasDump = false;
  std::vector<std::string> files;
};

class ApCrashReport : public ::testing::Test {
protected:
  void SetUp() override {
    // The child is forked where the statement stands: the crash handlers
    // are installed there only, never in this test program.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The child starts its error path from nothing: a handler or settings
    // an earlier test left in this process would choose a different one.
    handlerBefore_ = apGetErrorHandler();
    apSetErrorHandler(nullptr);
    apCfgShutdown();
  }
  void TearDown() override {
    apSetErrorHandler(handlerBefore_);
    apCfgShutdown();
  }

  // Run in the child before the crash.
  void Install(const char *config = R"({"ShowErrors":{"DumpMode":0}})") {
    apERROR_REPORT_INFO &info = apGetErrorReportInfo();
    info.appName = "qdmtest";
    info.version = "0.1";
    info.buildLabel = "RetailFerrox";
    info.dumpsRoot = dir.File("Dumps").c_str();
    dsJSON_ERROR error;
    apCfgApplyJson(dsJSON::Parse(config, &error), "game.cfg", nullptr);
    apErrorsInit();
  }

  bool ReadReport(REPORT &report) {
    std::string base = dir.File("Dumps/qdmtest");
    DIR *d = opendir(base.c_str());
    if (!d) return false;
    while (dirent *e = readdir(d))
      if (std::strncmp(e->d_name, "qdmtest_", 8) == 0) report.folder = base + "/" + e->d_name;
    closedir(d);
    if (report.folder.empty()) return false;
    EXPECT_TRUE(std::regex_match(report.folder, std::regex(".*/qdmtest_\\d{4}(_\\d\\d){5}_pid\\d+")))
        << report.folder;
    d = opendir(report.folder.c_str());
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.' || e->d_name[1] == 'l') report.files.push_back(e->d_name);
    closedir(d);
    auto read = [&](const char *name) { return dir.Read(report.folder.substr(dir.Path().size() + 1) + "/" + name); };
    report.description = read("description.txt");
    report.yaml = read("error.yaml");
    report.log = read("report_sender_log.txt");
    report.lock = read(".lock");
    report.cfg = read("game.cfg");
    dsJSON_ERROR error;
    if (!report.yaml.empty()) report.error = dsJSON::Parse(report.yaml.c_str(), &error);
    report.hasDump = platReadCrashDump((report.folder + "/dump.dmp").c_str(), &report.dump, nullptr);
    return true;
  }

  bool Has(const REPORT &report, const char *name) {
    for (auto &file : report.files)
      if (file == name) return true;
    return false;
  }

  qdmtest::TempDir dir;

private:
  apERROR_HANDLER *handlerBefore_ = nullptr;
};

}  // namespace

TEST_F(ApCrashReport, FatalErrorLeavesTheWholeReportAndExitsWithMinusOne) {
  EXPECT_EXIT(
      {
        Install(R"({"ShowErrors":{"DumpMode":0},"EpicLoginConfig":{"password":"hunter2","token":"abc"},)"
                R"("Video":{"width":1280}})");
        apFatalError(apLOCATION(""), "widget %d broke\non two lines", 7);
      },
      ::testing::ExitedWithCode(255), "widget 7 broke");
  REPORT report;
  ASSERT_TRUE(ReadReport(report));
  EXPECT_THAT(report.description, ::testing::StartsWith("Game: qdmtest RetailFerrox (0.1)\r\n"));
  EXPECT_THAT(report.description, ::testing::HasSubstr("Message: widget 7 broke\r\non two lines \r\n"));
  EXPECT_THAT(report.description, ::testing::HasSubstr("ap_errors_test.cpp \r\nLine: "));
  EXPECT_EQ(JsonText(report.error.Get("message")), R"("widget 7 broke\r\non two lines")");
  // The report's call stack starts at the code that failed, not in the
  // error machinery.
  dsJSON frames = report.error.Get("callstack");
  ASSERT_GT(frames.Size(), 0);
  EXPECT_THAT(frames.At(0).Get("func").GetString().CStr(),
              ::testing::HasSubstr("FatalErrorLeavesTheWholeReportAndExitsWithMinusOne"));
  ASSERT_TRUE(report.hasDump) << report.log;
  EXPECT_TRUE(report.dump.complete);
  EXPECT_EQ(report.dump.signal, SIGSEGV);
  EXPECT_EQ(report.dump.faultAddress, 0u);
  EXPECT_THAT(report.log, ::testing::HasSubstr("ERROR_REPORT_SENDER::Send\r\n"));
  EXPECT_THAT(report.log, ::testing::HasSubstr("Your report has been saved in "));
  EXPECT_EQ(report.lock, "explicitly unlocked");
  EXPECT_TRUE(Has(report, "ap_tests"));
  EXPECT_TRUE(Has(report, "dxdiag.txt"));
  // The saved configuration keeps the settings and drops the login values.
  EXPECT_THAT(report.cfg, ::testing::HasSubstr("1280"));
  EXPECT_THAT(report.cfg, ::testing::Not(::testing::HasSubstr("hunter2")));
  EXPECT_THAT(report.cfg, ::testing::Not(::testing::HasSubstr("abc")));
}

TEST_F(ApCrashReport, FaultsAssertionsAndTheAllocatorsStopEndInAReport) {
  struct CASE {
    const char *name;
    void (*crash)();
    const char *message;
    const char *condition;
  } cases[] = {
      {"fault", [] { apErrorsTestFault(); }, "Unhandled exception happened\r\nSIGSEGV", ""},
      {"assertion", [] { apAssertFailed(apLOCATION("count > 0")); }, "Assertion failed", "count > 0"},
      {"allocator stop", [] { apCrashStop(42); }, "Unhandled exception happened\r\nSIGSEGV", ""},
      {"abort", [] { std::abort(); }, "Unhandled exception happened\r\nSIGABRT", ""},
      // Processed on a second thread: the faulting one has no stack left.
      {"stack overflow", [] { g_stopRecursion = -1; apErrorsTestRecurse(0); }, "Unhandled exception happened\r\nSIGSEGV", ""},
      // Engine threads get a signal stack of their own when they start.
      {"stack overflow on an engine thread",
       [] {
         g_stopRecursion = -1;
         osCreateThread([](void *) { apErrorsTestRecurse(0); }, nullptr, "", 256 * 1024);
         platSleepMs(20000);
       },
       "Unhandled exception happened\r\nSIGSEGV", ""},
  };
  for (const CASE &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          Install();
          c.crash();
        },
        ::testing::ExitedWithCode(255), "");
    REPORT report;
    ASSERT_TRUE(ReadReport(report));
    EXPECT_THAT(report.error.Get("message").GetString().CStr(), ::testing::StartsWith(c.message));
    EXPECT_EQ(report.error.Get("condition").GetString(), c.condition);
    EXPECT_TRUE(report.hasDump);
    EXPECT_EQ(report.lock, "explicitly unlocked");
    // The overflowed thread waits while a thread of its own writes the dump.
    if (std::string(c.name) == "stack overflow") {
      EXPECT_EQ(report.dump.threads.size(), 2u);
    }
    // Next case starts from an empty dumps root.
    std::string command = "rm -rf '" + dir.File("Dumps") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
}

TEST_F(ApCrashReport, DisabledSendingStillLeavesTheProgressLogAndSaysSo) {
  EXPECT_EXIT(
      {
        Install(R"({"ShowErrors":{"DontSendCrashDump":true}})");
        apFatalError(apLOCATION(""), "stop");
      },
      ::testing::ExitedWithCode(255), "");
  REPORT report;
  ASSERT_TRUE(ReadReport(report));
  EXPECT_THAT(report.log, ::testing::HasSubstr("ERROR_REPORT_SENDER::Send\r\n"));
  EXPECT_THAT(report.log, ::testing::HasSubstr("Sending crash dump is disabled."));
  EXPECT_FALSE(Has(report, "description.txt"));
  EXPECT_FALSE(report.hasDump);
}

TEST_F(ApCrashReport, ANestedFatalErrorInTheCrashWorkStartsNoSecondCrash) {
  EXPECT_EXIT(
      {
        Install();
        apAddCrashCallback([] { apFatalError(apLOCATION(""), "inside the crash work"); });
        apErrorsTestFault();
      },
      ::testing::ExitedWithCode(255), "message: inside the crash work");
}

// The gates' shared one-shot rule: the work runs for the first crash; a crash
// that reaches the gate again, on the writing thread or after, ends the
// process at once instead of waiting on itself or writing a second report.
class COUNTING_GATE : public apONE_SHOT_CRASH_GATE {
public:
  int runs = 0;
  bool reenter = false;

protected:
  void HandleFirstCrash(platCRASH_CONTEXT *info) override {
    ++runs;
    if (reenter) HandleCrash(info);
  }
};

TEST(ApCrashGate, TheWorkRunsOnceAndASecondCrashEndsTheProcess) {
  platCRASH_CONTEXT context{};
  for (bool reenter : {false, true}) {
    EXPECT_EXIT(
        {
          COUNTING_GATE gate;
          gate.reenter = reenter;
          gate.HandleCrash(&context);
          std::fprintf(stderr, "runs=%d\n", gate.runs);
          gate.HandleCrash(&context);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(255),
        reenter ? "ERROR occurred while sending dump" : "runs=1\nFATAL ERROR: ERROR occurred while sending dump");
  }
}

// A crash on a second thread while the first is writing waits for that
// write to end (no lock: the entry is an atomic word) and then ends the
// process rather than writing a second report.
class SLOW_GATE : public apONE_SHOT_CRASH_GATE {
protected:
  void HandleFirstCrash(platCRASH_CONTEXT *info) override {
    std::thread([this, info] { HandleCrash(info); }).detach();
    usleep(200 * 1000);
    std::fprintf(stderr, "first written\n");
  }
};

TEST(ApCrashGate, ASecondThreadWaitsForTheFirstWriteThenEndsTheProcess) {
  platCRASH_CONTEXT context{};
  EXPECT_EXIT(
      {
        SLOW_GATE gate;
        gate.HandleCrash(&context);
        for (;;) pause();
      },
      ::testing::ExitedWithCode(255), "first written\nFATAL ERROR: ERROR occurred while sending dump");
}

TEST_F(ApCrashReport, AnUnwritableDumpsRootIsReportedNotSaved) {
  ASSERT_TRUE(dir.Write("Dumps", "a file where the folder should be"));
  EXPECT_EXIT(
      {
        Install();
        // A dialog-less, non-silent send shows its result on standard error.
        ERROR_REPORT_SENDER &sender = apGetErrorReportSender();
        apERROR_RECORD record;
        record.message = "m";
        sender.Init(&apGetErrorReportInfo(), record, "");
        sender.Send(nullptr);
        std::_Exit(sender.folderReady ? 1 : 3);
      },
      ::testing::ExitedWithCode(3), "crash dump hasn't been saved");
}

TEST_F(ApCrashReport, InterruptIsANormalEndWithoutReport) {
  EXPECT_EXIT(
      {
        Install();
        raise(SIGINT);
      },
      ::testing::KilledBySignal(SIGINT), "");
  REPORT report;
  EXPECT_FALSE(ReadReport(report));
}

TEST_F(ApCrashReport, ASecondFaultingThreadWaitsAndTheReportNamesTheFirst) {
  EXPECT_EXIT(
      {
        Install();
        // A thread that was running before the crash faults during it.
        static std::atomic<bool> go{false};
        std::thread([] {
          while (!go.load()) usleep(1000);
          apErrorsTestFault();
        }).detach();
        apAddCrashCallback([] {
          go.store(true);
          usleep(200 * 1000);
        });
        apFatalError(apLOCATION(""), "first crash");
      },
      ::testing::ExitedWithCode(255), "");
  REPORT report;
  ASSERT_TRUE(ReadReport(report));
  EXPECT_EQ(report.error.Get("message").GetString(), "first crash");
  ASSERT_TRUE(report.hasDump);
  EXPECT_EQ(report.dump.threads.size(), 2u);
}

TEST_F(ApCrashReport, ResourceNameAndExtraFilesGoIntoTheReportMissingOnesAreLogged) {
  ASSERT_TRUE(dir.Write("build_info.txt", "build 77"));
  std::string config = R"({"Telemetry":{"GenerateResourceName":true,"AdditionalCrashDumpFiles":[")" +
                       dir.File("missing.txt") + R"("]},"Debug":{"BuildInfoFile":")" + dir.File("build_info.txt") +
                       R"("}})";
  EXPECT_EXIT(
      {
        Install(config.c_str());
        apFatalError(apLOCATION(""), "with extras");
      },
      ::testing::ExitedWithCode(255), "Crash dump path: .*/[0-9A-F]{32}");
  REPORT report;
  ASSERT_TRUE(ReadReport(report));
  std::string resource = dir.Read(report.folder.substr(dir.Path().size() + 1) + "/.resource");
  dsJSON_ERROR error;
  dsJSON name = dsJSON::Parse(resource.c_str(), &error).Get("name");
  EXPECT_TRUE(std::regex_match(std::string(name.GetString().CStr()), std::regex("[0-9A-F]{32}"))) << resource;
  EXPECT_EQ(dir.Read(report.folder.substr(dir.Path().size() + 1) + "/build_info.txt"), "build 77");
  EXPECT_THAT(report.log, ::testing::HasSubstr("missing.txt failed: source file doesn't exist\r\n"));
}
