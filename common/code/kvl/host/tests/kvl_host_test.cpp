// The hosted script system end to end over a temporary source tree: start,
// compile "main.main", the entry object, the call queues, termination; the
// compiler host's source search and module names; diagnostics and runtime
// error reports; the resource loaders and build kinds; class brands.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/ap/config/ap_cfg_read.h"
#include "common/ap/config/ap_cfg_source.h"
#include "common/ap/config/ap_config.h"
#include "common/ap/config/ap_cfg_var.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "common/ap/threads/ap_thread.h"
#include "common/ds/ds_deferred_call.h"
#include "engine/fio/search/fnm_folder_plugin.h"
#include "engine/fio/search/fnm_search.h"
#include "engine/resources/desc/config/res_desc_cfg_vars.h"
#include "engine/resources/desc/library/res_desc_library.h"
#include "engine/resources/desc/startup/res_desc_startup.h"
#include "engine/resources/loading/levellists/res_lsa.h"
#include "engine/resources/loading/registry/res_loader_registry.h"
#include "kvl/binary/kvlb_module_file.h"
#include "kvl/host/kvl_brands.h"
#include "kvl/host/kvl_compiled_modules.h"
#include "kvl/host/kvl_compiler_host.h"
#include "kvl/host/kvl_error_report.h"
#include "kvl/host/kvl_host_system.h"
#include "kvl/host/kvl_res_loaders.h"
#include "kvl/pipeline/kvlp_compiler.h"
#include "kvl/pipeline/tests/kvlp_test_script.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_member.h"
#include "kvl/runtime/kvl_system.h"
#include "testing/log_capture.h"

namespace fs = std::filesystem;

namespace {

const char kGameMain[] =
    "class GameMain\n"
    "  var started : bool = false\n"
    "  func GameMain()\n"
    "    started = true\n"
    "  end\n"
    "  func Term()\n"
    "    started = false\n"
    "  end\n"
    "end\n";

void WriteFile(const fs::path &path, const std::string &text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A temporary source tree with a common and a level root, a started logger,
// and the configuration pointing the host at the roots.
class HostTest : public StartedLogFixture {
protected:
  void SetUp() override {
    StartedLogFixture::SetUp();
    root = fs::temp_directory_path() / ("kvl_host_" + std::to_string(osGetCurrentThreadId()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "common");
    fs::create_directories(root / "level");
    Configure((root / "common").string(), (root / "level").string(), "main", false);
    kvlResetReportedErrors();
  }
  void TearDown() override {
    if (plugin) {
      fnmGetSearch()->Unregister(plugin);
      delete plugin;
    }
    kvlHostSystemDone();
    fs::remove_all(root);
    apCfgShutdown();
    StartedLogFixture::TearDown();
  }
  // The configuration the host starts from (a document of its own).
  void Configure(const std::string &common, const std::string &level, const std::string &variable, bool bundles) {
    const std::string text = "{\"KVL\": {\"Runtime\": {\"StackSize\": 512}, \"Loading\": {\"UseKVLBundle\": " +
                             std::string(bundles ? "true" : "false") +
                             "}, \"Compiler\": {\"ConfigurationMode\": \"retail\"}},"
                             " \"Preload\": {\"useBinaryDesc\": true},"
                             " \"Level\": {\"pathCommonKVL\": \"" + common + "\", \"pathKVL\": \"" + level + "\"},"
                             " \"CONFIG\": {\"kvlEntryPointVariableName\": \"" + variable + "\"}}";
    dsJSON document;
    ASSERT_TRUE(apCfgParseDocument(text.c_str(), int32_t(text.size()), "test", document));
    apCfgShutdown();
    apGetOrCreateConfig()->ApplyTree(document, "test", nullptr);
  }
  // Indexes the tree in the process-wide file-name search.
  void IndexTree() {
    plugin = new fnmFOLDER_PLUGIN;
    fnmGetSearch()->Register(plugin, fnmPRIORITY_FOLDER);
    dsARRAY<dsSTRING> roots;
    roots.Add(dsSTRING(root.string().c_str()));
    plugin->SetRootsAndScan(roots, true, true);
  }
  int CountText(const std::string &text) {
    int n = 0;
    for (const CapturedRecord &r : Logged()) n += r.text.find(text) != std::string::npos;
    return n;
  }
  kvlVAL EntryVar(kvlOBJECT *object, const char *name) {
    kvlVAL value;
    kvlCLASS *cls = object->GetClass();
    cls->GetVar(kvlGetSystem()->GetMainContext(), object, cls->FindMemberByName(name), value);
    return value;
  }

  fs::path root;
  fnmFOLDER_PLUGIN *plugin = nullptr;
};

TEST_F(HostTest, StartsCompilesMainAndRunsTheEntryObjectToItsTermination) {
  WriteFile(root / "level" / "main" / "main.kvl", kGameMain);
  ASSERT_TRUE(kvlHostSystemInit());
  kvlSYSTEM *system = kvlGetSystem();
  ASSERT_NE(system, nullptr);
  ASSERT_NE(system->GetCurrentContext(), nullptr);
  EXPECT_EQ(system->GetCurrentContext()->GetCapacity(), 512);
  kvlCOMPILER_HOST *host = kvlGetCompilerHost();
  ASSERT_NE(host, nullptr);
  ASSERT_EQ(host->GetSourceRoots().Length(), 2);
  EXPECT_EQ(std::string(host->GetSourceRoots()[0].CStr()), (root / "common").string());
  EXPECT_EQ(std::string(host->GetSourceRoots()[1].CStr()), (root / "level").string());
  // A root is kept once, however it is spelled at the end.
  host->AddSourceRoot(((root / "common").string() + "/").c_str());
  EXPECT_EQ(host->GetSourceRoots().Length(), 2);
  EXPECT_EQ(host->options.configurationMode, 2);
  EXPECT_NE(resGetKvoDescLibrary(), nullptr);

  ASSERT_TRUE(host->LoadModule(kvlEntryModuleName()));
  ASSERT_NE(*system->FindClassByName("GameMain"), nullptr);
  // Already loaded: no error, nothing compiled again.
  EXPECT_FALSE(host->CompileByName("main.main"));

  const bool entered = kvlCallEntryPoint();
  ASSERT_TRUE(entered) << kvlGetNativeError().message.CStr();
  kvlOBJ_REF *named = system->FindNamedObject("main");
  ASSERT_NE(named, nullptr);
  kvlOBJ_REF entry = *named;
  ASSERT_FALSE(entry.IsDead());
  EXPECT_STREQ(entry.Get()->GetClass()->GetName(), "GameMain");
  EXPECT_TRUE(EntryVar(entry.Get(), "started").GetBool()) << "the constructor ran";
  EXPECT_GE(CountText("Calling KVL entry point..."), 1);

  // Termination: Term runs, the object goes.
  kvlCallTermination();
  EXPECT_FALSE(EntryVar(entry.Get(), "started").GetBool()) << "Term ran";
  EXPECT_TRUE(entry.IsDead());
  // The name's slot is gone or holds nothing.
  kvlOBJ_REF *left = system->FindNamedObject("main");
  EXPECT_TRUE(left == nullptr || left->IsDead());
}

TEST_F(HostTest, TheTwoQueuesDrainUntilNothingIsPosted) {
  ASSERT_TRUE(kvlHostSystemInit());
  // The two queues: a frame call that posts to the other queue, which posts
  // back; one drain runs all three.
  std::vector<std::string> ran;
  dsDEFERRED_CALL_QUEUE *frame = kvlGetFrameCalls();
  dsDEFERRED_CALL_QUEUE *posted = kvlGetPostedCalls();
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(posted, nullptr);
  EXPECT_EQ(frame->GetCreatorThreadId(), osGetCurrentThreadId());
  {
    dsDEFERRED_CALL_WRITER w;
    frame->BeginCall(w, dsDEFERRED_EXECUTOR([&](dsDEFERRED_CALL_READER &, int32_t) {
      ran.push_back("frame");
      dsDEFERRED_CALL_WRITER inner;
      posted->BeginCall(inner, dsDEFERRED_EXECUTOR([&](dsDEFERRED_CALL_READER &, int32_t) {
        ran.push_back("posted");
        dsDEFERRED_CALL_WRITER again;
        frame->BeginCall(again, dsDEFERRED_EXECUTOR([&](dsDEFERRED_CALL_READER &, int32_t) { ran.push_back("frame again"); }));
      }));
    }));
  }
  kvlProcessPendingCalls("process frame");
  EXPECT_EQ(ran, (std::vector<std::string>{"frame", "posted", "frame again"}));
  EXPECT_EQ(frame->GetPendingCount() + posted->GetPendingCount(), 0);


  // The termination settles calls posted before it, with or without an
  // entry object.
  bool postedRan = false;
  {
    dsDEFERRED_CALL_WRITER w;
    posted->BeginCall(w, dsDEFERRED_EXECUTOR([&](dsDEFERRED_CALL_READER &, int32_t) { postedRan = true; }));
  }
  kvlCallTermination();
  EXPECT_TRUE(postedRan);
}

// An entry class without a constructor needs no compiled code to be made:
// the object is created and named, and the termination disposes of it even
// when Term fails.
TEST_F(HostTest, TheEntryObjectIsNamedAndDisposedByTheTermination) {
  // Term fails (a division by zero), which shows it ran.
  WriteFile(root / "level" / "main" / "main.kvl",
            "class GameMain\n  var n : int = 0\n  func Term()\n    var z = 0\n    n = 1 / z\n  end\nend\n");
  ASSERT_TRUE(kvlHostSystemInit());
  kvlSYSTEM *system = kvlGetSystem();
  ASSERT_TRUE(kvlGetCompilerHost()->LoadModule("main.main"));
  ASSERT_TRUE(kvlCallEntryPoint());
  kvlOBJ_REF *named = system->FindNamedObject("main");
  ASSERT_NE(named, nullptr);
  kvlOBJ_REF entry = *named;
  ASSERT_FALSE(entry.IsDead());
  EXPECT_STREQ(entry.Get()->GetClass()->GetName(), "GameMain");
  kvlCallTermination();
  EXPECT_TRUE(entry.IsDead());
  named = system->FindNamedObject("main");
  EXPECT_TRUE(named == nullptr || named->IsDead());
  EXPECT_GE(CountText("division by zero"), 1) << "Term ran";
}

// Compiled modules reach the running system through the loaders' sink: a
// module compiled elsewhere, written as ".kvlbin" bytes, is read, queued and
// linked; bytes that are no module are refused and link nothing.
TEST_F(HostTest, CompiledModuleBytesLinkThroughTheSink) {
  dsARRAY<uint8_t> bytes;
  {
    kvlSYSTEM elsewhere;
    elsewhere.Start();
    {
      kvlTEST_LOADER loader(&elsewhere);
      ASSERT_TRUE(loader.AddModuleText(dsSTRING("tools.counter"),
                                       "class Counter\n  var n : int = 3\nend\n") &&
                  loader.RunImportQueue() && loader.CompileBatch());
      ASSERT_TRUE(kvlModuleWriteBuffer(*loader.GetCompiledImages()[0], bytes));
    }
    elsewhere.Shutdown();
  }
  ASSERT_TRUE(kvlHostSystemInit());
  kvlSYSTEM *system = kvlGetSystem();
  const uint8_t junk[] = {'N', 'O', 'P', 'E', 0, 0, 0, 0};
  EXPECT_FALSE(kvlQueueCompiledModule("junk.kvlbin", junk, int32_t(sizeof junk)));
  // Another compiler version's file: its contents are ignored, nothing queues.
  dsARRAY<uint8_t> older;
  older.Resize(16);
  memcpy(older.Begin(), bytes.Begin(), 4);
  EXPECT_FALSE(kvlQueueCompiledModule("older.kvlbin", older.Begin(), older.Length()));
  EXPECT_EQ(kvlQueuedCompiledModules(), 0);
  ASSERT_TRUE(kvlQueueCompiledModule("counter.kvlbin", bytes.Begin(), bytes.Length()));
  EXPECT_EQ(kvlQueuedCompiledModules(), 1);
  EXPECT_EQ(*system->FindClassByName("Counter"), nullptr);
  ASSERT_TRUE(kvlLinkCompiledModules());
  EXPECT_EQ(kvlQueuedCompiledModules(), 0);
  kvlCLASS *counter = *system->FindClassByName("Counter");
  ASSERT_NE(counter, nullptr);
  kvlOBJ_REF made;
  ASSERT_FALSE(system->MakeObj(nullptr, counter, made));
  kvlVAL n;
  ASSERT_FALSE(made->GetVar(counter->FindMemberByName("n"), n));
  EXPECT_EQ(n.GetInt(), 3);
  made.Reset();
  kvlHostSystemDone();
}

TEST_F(HostTest, EntryPointNeedsItsClassAndAVariableName) {
  WriteFile(root / "level" / "main" / "main.kvl", kGameMain);
  ASSERT_TRUE(kvlHostSystemInit());
  EXPECT_FALSE(kvlCallEntryPoint()) << "the class is not loaded yet";
  kvlCallTermination();  // nothing to terminate: no harm
  kvlHostSystemDone();
  kvlHostSystemDone();  // twice: nothing left to undo

  Configure((root / "common").string(), (root / "level").string(), "", false);
  ASSERT_TRUE(kvlHostSystemInit());
  ASSERT_TRUE(kvlGetCompilerHost()->LoadModule("main.main"));
  EXPECT_FALSE(kvlCallEntryPoint());
  kvlOBJ_REF *named = kvlGetSystem()->FindNamedObject("main");
  EXPECT_TRUE(named == nullptr || named->IsDead());
}

TEST_F(HostTest, SourceSearchTriesRootsInOrderAndKvcBeforeKvl) {
  ASSERT_TRUE(kvlHostSystemInit());
  kvlCOMPILER_HOST *host = kvlGetCompilerHost();
  // Files present -> the one found.
  struct CASE {
    std::vector<std::string> present;
    std::string found;
  } cases[] = {
      {{"common/a/m.kvc", "common/a/m.kvl", "level/a/m.kvc", "level/a/m.kvl"}, "common/a/m.kvc"},
      {{"common/a/m.kvl", "level/a/m.kvc", "level/a/m.kvl"}, "common/a/m.kvl"},
      {{"level/a/m.kvc", "level/a/m.kvl"}, "level/a/m.kvc"},
      {{"level/a/m.kvl"}, "level/a/m.kvl"},
      {{}, ""},
  };
  for (const CASE &c : cases) {
    fs::remove_all(root / "common" / "a");
    fs::remove_all(root / "level" / "a");
    for (const std::string &f : c.present) WriteFile(root / f, "");
    dsSTRING path;
    const bool found = host->FindSource("a.m", kvlSourceExtensions, 2, &path);
    EXPECT_EQ(found, !c.found.empty()) << c.found;
    if (found) {
      EXPECT_EQ(fs::path(path.CStr()), root / c.found);
    }
    EXPECT_EQ(host->ModuleExists("a.m", kvlSourceExtensions, 2), found);
  }
  // A compile by name takes the same order: the ".kvc" of a module wins.
  WriteFile(root / "level" / "b" / "m.kvc", "class FromKvc\nend\n");
  WriteFile(root / "level" / "b" / "m.kvl", "class FromKvl\nend\n");
  ASSERT_TRUE(host->LoadModule("b.m"));
  EXPECT_NE(*kvlGetSystem()->FindClassByName("FromKvc"), nullptr);
  EXPECT_EQ(*kvlGetSystem()->FindClassByName("FromKvl"), nullptr);
  // Names that are not dotted identifiers never become paths.
  WriteFile(root / "x.kvl", "");
  EXPECT_FALSE(host->ModuleExists("..x", kvlSourceExtensions, 2));
  EXPECT_FALSE(host->ModuleExists("../x", kvlSourceExtensions, 2));
  EXPECT_FALSE(host->LoadModule("a.m"));
}

TEST_F(HostTest, SourceLookupIgnoresCaseThroughTheFileNameSearch) {
  WriteFile(root / "level" / "Main" / "MAIN.kvl", kGameMain);
  ASSERT_TRUE(kvlHostSystemInit());
  kvlCOMPILER_HOST *host = kvlGetCompilerHost();
  IndexTree();
  dsSTRING path;
  ASSERT_TRUE(host->FindSource("main.main", kvlSourceExtensions, 2, &path));
  EXPECT_NE(std::string(path.CStr()).find("MAIN.kvl"), std::string::npos) << path.CStr();
  ASSERT_TRUE(host->LoadModule("main.main"));
  EXPECT_NE(*kvlGetSystem()->FindClassByName("GameMain"), nullptr);
}

TEST_F(HostTest, ModuleNamesOfSourceFiles) {
  // The level root lies inside the common one: the longer root decides.
  Configure((root / "common").string(), (root / "common" / "game").string(), "main", false);
  WriteFile(root / "common" / "game" / "ui" / "hud.kvc", "");
  WriteFile(root / "common" / "tools" / "edit.kvl", "");
  WriteFile(root / "common" / "top.kvl", "");
  WriteFile(root / "elsewhere" / "lost.kvl", "");
  ASSERT_TRUE(kvlHostSystemInit());
  IndexTree();
  kvlCOMPILER_HOST *host = kvlGetCompilerHost();
  EXPECT_STREQ(host->ModuleNameFromFileName("hud").CStr(), "ui.hud");
  EXPECT_STREQ(host->ModuleNameFromFileName("edit").CStr(), "tools.edit");
  EXPECT_STREQ(host->ModuleNameFromFileName("top").CStr(), "") << "directly in a root";
  EXPECT_STREQ(host->ModuleNameFromFileName("lost").CStr(), "") << "under no root";
  EXPECT_STREQ(host->ModuleNameFromFileName("missing").CStr(), "");
}

TEST_F(HostTest, CompileFailuresAreReportedAsFailures) {
  WriteFile(root / "level" / "bad" / "broken.kvl", "class Broken\n  func F(\nend\n");
  ASSERT_TRUE(kvlHostSystemInit());
  kvlCOMPILER_HOST *host = kvlGetCompilerHost();
  EXPECT_FALSE(host->LoadModule("bad.broken"));
  EXPECT_EQ(kvlGetNativeError().code, kvlERROR_COMPILE);
  EXPECT_EQ(CountText("Compiling module 'bad.broken' failed"), 1);
  EXPECT_EQ(*kvlGetSystem()->FindClassByName("Broken"), nullptr);

  EXPECT_TRUE(host->CompileByName("no.such"));
  EXPECT_EQ(kvlGetNativeError().code, kvlERROR_MODULE_LOAD);
  EXPECT_STREQ(kvlGetNativeError().message.CStr(), "can't load kvl script from module no.such");

  EXPECT_TRUE(host->CompileFromMemory("mem.bad", "class X\n  var\nend\n", 19));
  EXPECT_FALSE(host->CompileFromMemory("mem.good", "class Fine\nend\n", 15));
  EXPECT_NE(*kvlGetSystem()->FindClassByName("Fine"), nullptr);
}

TEST_F(HostTest, DiagnosticsAreLoggedAndErrorsLeftPending) {
  ASSERT_TRUE(kvlHostSystemInit());
  kvlCOMPILER_HOST *host = kvlGetCompilerHost();
  kvlClearNativeError();
  kvlDIAGNOSTICS_EVENT warning;
  warning.position.name = "game.ui";
  warning.position.line = 12;
  warning.level = kvlDIAG_WARNING_1;
  warning.code = 2037;
  warning.message = "unused";
  host->OnDiagnostic(warning);
  EXPECT_EQ(CountAt(apLOG_LEVEL_WARNING, "kvl"), 1);
  EXPECT_EQ(kvlGetNativeError().code, kvlERROR_NONE);
  EXPECT_EQ(CountText("game.ui (12) warning 2037 : unused"), 1);

  kvlDIAGNOSTICS_EVENT error = warning;
  error.level = kvlDIAG_ERROR;
  error.code = 100;
  error.message = "bad";
  const int before = CountAt(apLOG_LEVEL_ERROR, "kvl");
  host->OnDiagnostic(error);
  EXPECT_EQ(CountAt(apLOG_LEVEL_ERROR, "kvl") - before, 2) << "by the sink and by the error record";
  EXPECT_EQ(kvlGetNativeError().code, kvlERROR_COMPILE);
  EXPECT_STREQ(kvlGetNativeError().message.CStr(), "game.ui (12) error 100 : bad");
}

TEST_F(HostTest, RuntimeErrorsAreReportedOncePerCallStackAndMessage) {
  ASSERT_TRUE(kvlHostSystemInit());
  int heard = 0;
  kvlAddErrorCallback(kvlERROR_CALLBACK(
      [&](const char *, const dsARRAY<dsSTRING> &, dsARRAY<dsSTRING_PAIR> &) { ++heard; }));
  // Raised through the runtime, which hands them to the installed handler.
  kvlReportRuntimeError("index out of range");
  kvlReportRuntimeError("index out of range");
  kvlReportRuntimeError("null object");
  kvlClearErrorCallbacks();
  EXPECT_EQ(CountText("KVL runtime error happened: index out of range"), 1);
  EXPECT_EQ(CountText("KVL runtime error happened: null object"), 1) << "same stack, new message";
  EXPECT_EQ(heard, 2);

  kvlERROR assertion;
  assertion.code = kvlERROR_RUNTIME;
  assertion.message = "x > 0";
  kvlReportAssertionOnce(kvlGetSystem()->GetMainContext(), assertion);
  kvlReportAssertionOnce(kvlGetSystem()->GetMainContext(), assertion);
  EXPECT_EQ(CountText("KVL assertion failed: x > 0"), 1);
}

TEST(KvlErrorReport, LongCallStacksAreCutAndTheMessageKept) {
  const std::string message(100, 'm');
  const dsSTRING stack(std::string(4000, 's').c_str());
  const dsSTRING text = kvlFormatErrorReport("KVL runtime error happened", message.c_str(), stack);
  const std::string expected =
      "KVL runtime error happened: " + message + "\nCallstack:\n" + std::string(3982, 's') + "...Truncated";
  EXPECT_EQ(std::string(text.CStr()), expected);
  const dsSTRING shortStack(std::string(3994, 's').c_str());
  EXPECT_EQ(std::string(kvlFormatErrorReport("H", message.c_str(), shortStack).CStr()),
            "H: " + message + "\nCallstack:\n" + std::string(3994, 's'));
}

TEST(KvlBuildKind, BaseNamesMustEndWithTheKindOfTheMode) {
  struct CASE {
    const char *path;
    int32_t mode;
    bool ok;
  } cases[] = {
      {"bundles/game_release.kvlbundle", 2, true}, {"bundles/game_debug.kvlbundle", 2, false},
      {"bundles\\GAME_RELEASE.kvlbundle", 2, true}, {"game_profile.spdb", 1, true},
      {"game_profile.spdb", 0, false},             {"game_debug", 0, true},
      {"release/game.kvlbundle", 2, false},        {"game_release.x.kvlbundle", 2, false},
  };
  for (const CASE &c : cases) EXPECT_EQ(kvlMatchesBuildKind(c.path, c.mode), c.ok) << c.path << " " << c.mode;
  EXPECT_EQ(kvlParseConfigurationMode("retail"), 2);
  EXPECT_EQ(kvlParseConfigurationMode("Retail"), 0);
  EXPECT_EQ(kvlParseConfigurationMode("profile"), 1);
}

TEST_F(HostTest, NineLoadersRegisterAndBundlesFollowTheBuildKind) {
  ASSERT_TRUE(kvlHostSystemInit());
  resLOADER_REGISTRY &registry = resLOADER_REGISTRY::Get();
  kvlRegisterResourceLoaders();
  for (const char *kind : kvlResourceLoaderKinds) EXPECT_NE(registry.Find(dsSTRING_REF(kind)), nullptr) << kind;

  std::vector<std::string> bundles;
  kvlCOMPILED_MODULE_SINK sink;
  sink.readBundle = [&](const char *path, const uint8_t *, int32_t) {
    bundles.push_back(path);
    return true;
  };
  sink.link = []() { return true; };
  kvlSetCompiledModuleSink(sink);
  resLOADER *bundle = registry.Find(dsSTRING_REF("kvlbundle"));
  resLOAD_CONTEXT context;
  // Source mode: bundles load nothing and succeed.
  context.tag = "scripts_release.kvlbundle";
  EXPECT_EQ(bundle->Load(context, nullptr, nullptr), 0);
  EXPECT_TRUE(bundles.empty());

  kvlHostSystemDone();
  Configure((root / "common").string(), (root / "level").string(), "main", true);
  ASSERT_TRUE(kvlHostSystemInit());
  kvlSetCompiledModuleSink(sink);  // in place of the one the start installs
  kvlRegisterResourceLoaders();  // the bundle loader takes the mode when made
  bundle = registry.Find(dsSTRING_REF("kvlbundle"));
  char bytes[3] = {1, 2, 3};
  for (const char *tag : {"scripts_debug.kvlbundle", "scripts_RELEASE.kvlbundle"}) {
    context.tag = tag;
    apMEM_STREAM *stream = new apMEM_STREAM(bytes, sizeof(bytes), apSTREAM_READ);
    EXPECT_EQ(bundle->Load(context, stream, nullptr), 0) << tag;
    stream->Release();
  }
  EXPECT_EQ(bundles, std::vector<std::string>{"scripts_RELEASE.kvlbundle"}) << "the debug bundle is skipped";
  // Without a compiled-module reader a bundle of the kind fails, saying why.
  kvlSetCompiledModuleSink(kvlCOMPILED_MODULE_SINK());
  context.tag = "scripts_release.kvlbundle";
  EXPECT_EQ(bundle->Load(context, nullptr, nullptr), 1);
  EXPECT_NE(std::string(bundle->lastErrorMessage.CStr()).find("no compiled-module reader"), std::string::npos);

  kvlUnregisterResourceLoaders();
  for (const char *kind : kvlResourceLoaderKinds) EXPECT_EQ(registry.Find(dsSTRING_REF(kind)), nullptr) << kind;
}

TEST_F(HostTest, DebugDatabasesOfTheBuildKindAreRecordedWithoutBeingRead) {
  Configure((root / "common").string(), (root / "level").string(), "main", true);
  ASSERT_TRUE(kvlHostSystemInit());
  kvlSYSTEM *system = kvlGetSystem();
  kvlRegisterResourceLoaders();
  // The host's handler filters by the configured kind (retail) for the running system.
  auto *registered = dynamic_cast<kvlPDB_LOAD_HANDLER *>(resLOADER_REGISTRY::Get().Find(dsSTRING_REF("spdb")));
  ASSERT_NE(registered, nullptr);
  EXPECT_EQ(registered->buildKind, 2);
  EXPECT_EQ(registered->system, system);
  // The loading task hands it no bytes: the database is opened when a reader is asked for.
  EXPECT_EQ(registered->GetReadRange(nullptr).size, 0);

  kvlPDB_LOAD_HANDLER profile(1, system);
  resLOAD_CONTEXT context;
  const auto load = [&](kvlPDB_LOAD_HANDLER &handler, const char *tag) {
    kvlClearDebugDbSources();
    context.tag = tag;
    EXPECT_EQ(handler.Load(context, nullptr, nullptr), 0) << tag;
    return kvlGetDebugDbSources().Length();
  };
  // Without debug information nothing is recorded, whatever the name.
  EXPECT_EQ(load(profile, "scripts_profile.spdb"), 0);
  kvlDEBUG_DB *db = new kvlDEBUG_DB;
  system->AttachDebugDb(db);
  db->Release();
  struct CASE {
    const char *tag;
    int32_t recorded;
  } const cases[] = {
      {"scripts_profile.spdb", 1}, {"pdb\\SCRIPTS_PROFILE.spdb", 1}, {"scripts_release.spdb", 0},
      {"profile/scripts.spdb", 0},  {"scripts_profile.x.spdb", 0},
  };
  for (const CASE &c : cases) EXPECT_EQ(load(profile, c.tag), c.recorded) << c.tag;
  EXPECT_EQ(load(*registered, "scripts_release.spdb"), 1);
  // A handler made for a system that has since been replaced records nothing.
  kvlPDB_LOAD_HANDLER stale(1, reinterpret_cast<kvlSYSTEM *>(uintptr_t(16)));
  EXPECT_EQ(load(stale, "scripts_profile.spdb"), 0);
  kvlClearDebugDbSources();
  kvlUnregisterResourceLoaders();
}

TEST_F(HostTest, SourceResourcesCompileFromMemoryAndLinkInTheCompileStep) {
  ASSERT_TRUE(kvlHostSystemInit());
  const std::string ps = (root / "level").string();
  const std::string common = (root / "common").string();
  kvlSOURCE_LOADER loader(ps.c_str(), common.c_str());
  EXPECT_STREQ(loader.ResolveModuleName((ps + "/Game/Shop.kvl").c_str()).CStr(), "game.shop");
  EXPECT_STREQ(loader.ResolveModuleName((common + "\\ui\\hud.kvl").c_str()).CStr(), "ui.hud");
  EXPECT_STREQ(loader.ResolveModuleName((ps + "/../x.kvl").c_str()).CStr(), "");
  EXPECT_STREQ(loader.ResolveModuleName("/elsewhere/x.kvl").CStr(), "");

  resLOAD_CONTEXT context;
  context.tag = "/elsewhere/x.kvl";
  EXPECT_EQ(loader.Load(context, nullptr, nullptr), 1);
  EXPECT_EQ(std::string(loader.lastErrorMessage.CStr()), "Can't resolve kvl module path '/elsewhere/x.kvl'");

  // Parsed by the load, linked by the compile step; a module already loaded
  // loads nothing and succeeds.
  char text[] = "class Store\nend\n";
  context.tag = (ps + "/game/store.kvl").c_str();
  for (int pass = 0; pass < 2; ++pass) {
    apMEM_STREAM *stream = new apMEM_STREAM(text, int32_t(sizeof(text) - 1), apSTREAM_READ);
    EXPECT_EQ(loader.Load(context, stream, nullptr), 0) << loader.lastErrorMessage.CStr();
    stream->Release();
    if (pass == 0) {
      EXPECT_EQ(*kvlGetSystem()->FindClassByName("Store"), nullptr);
      EXPECT_TRUE(kvlRunCompileStep());
    }
    ASSERT_NE(*kvlGetSystem()->FindClassByName("Store"), nullptr);
  }
  ASSERT_NE(kvlGetSystem()->GetRegistry()->FindModule("game.store"), nullptr);
}

// The description system's script sources: parsed when read, linked by the
// compile step that runs after the preloaded list.
TEST_F(HostTest, SourcesReadByTheDescriptionSystemLinkAfterTheList) {
  ASSERT_TRUE(kvlHostSystemInit());
  kvlHostConnectEngine();
  EXPECT_NE(resLOADER_REGISTRY::Get().Find(dsSTRING_REF("kvl_parse")), nullptr);
  char text[] = "class Shop\nend\n";
  apMEM_STREAM *stream = new apMEM_STREAM(text, int32_t(sizeof(text) - 1), apSTREAM_READ);
  EXPECT_TRUE(resLoadKvlSourceFile("scripts/game/shop.kvl", *stream));
  stream->Release();
  EXPECT_EQ(*kvlGetSystem()->FindClassByName("Shop"), nullptr) << "parsed, not linked yet";
  for (const dsCALLABLE<void()> &callback : resPostPreloadCallbacks()) callback();
  EXPECT_NE(*kvlGetSystem()->FindClassByName("Shop"), nullptr);

  char broken[] = "class Broken\n  func F(\nend\n";
  stream = new apMEM_STREAM(broken, int32_t(sizeof(broken) - 1), apSTREAM_READ);
  EXPECT_FALSE(resLoadKvlSourceFile("scripts/game/broken.kvl", *stream));
  stream->Release();
  EXPECT_EQ(CountText("Can't load module broken"), 1);
  kvlHostDisconnectEngine();
  EXPECT_EQ(resLOADER_REGISTRY::Get().Find(dsSTRING_REF("kvl_parse")), nullptr);
}

// The ".kvo" class every brand made by the host derives from; the game
// library declares the full script-bound description under that name, this
// stand-in keeps only the binding keys the host writes.
struct BOUND_DESC : dsDESC {
  const char *GetTypeName() const override { return "object"; }
  void LoadPs(const psSECTION &section) override { kvlClass = section.GetString("kvlClass", ""); }
  dsSTRING kvlClass;
};

std::vector<std::string> &BrandHookCalls() {
  static std::vector<std::string> calls;
  return calls;
}

TEST_F(HostTest, BrandAttributesQueueEntriesAndTheKvoLibraryMakesDescsOfScriptClasses) {
  ASSERT_TRUE(kvlHostSystemInit());
  kvlSYSTEM *system = kvlGetSystem();
  resGetKvoDescLibrary()->RegisterClassOf<BOUND_DESC>("object", "null");
  BrandHookCalls().clear();
  kvlSetClassBrandHook([](kvlCLASS *cls, const char *brand) {
    BrandHookCalls().push_back(std::string(cls->GetName()) + ":" + brand);
  });
  // A class announced with a `brand` attribute queues its entry through the
  // hook the start installed. (The compiler does not carry class attributes
  // into runtime classes yet, so the classes are made here.)
  auto announce = [&](const char *name, std::vector<const char *> args) {
    kvlCLASS *cls = system->CreateClass(name, system->GetObjectClass());
    kvlATTRIBUTE brand;
    brand.name = dsStrIdFromCStr("brand");
    for (const char *a : args) {
      kvlVAL v;
      v.SetString(dsSTRING(a));
      brand.args.Add(v);
    }
    cls->AddAttribute(brand);
    system->AnnounceClass(*cls);
    cls->Release();  // the pending entry holds its own reference
  };
  announce("Knight", {"knight_desc", ".kvo"});
  announce("OneArg", {"x"});
  EXPECT_EQ(kvlPendingBrandCount(), 2);

  // Eager loading off: the pass does nothing.
  kvlSetBrandFlags(true, true);
  kvlSetGameRunning(true);
  kvlRunPendingBrands();
  EXPECT_EQ(kvlPendingBrandCount(), 2);

  // Binary descriptions on: the ".kvo" brand must be there already.
  resCfgVars::Preload_useBinaryDesc.SetFromJson(dsJSON::MakeBool(true));
  kvlSetBrandFlags(true, false);
  kvlRunPendingBrands();
  EXPECT_EQ(kvlPendingBrandCount(), 0);
  EXPECT_EQ(CountText("Brand 'Knight' is not loaded"), 1);
  EXPECT_EQ(CountText("Brand 'OneArg' is not loaded"), 0) << "an inert entry";

  // A lookup in the ".kvo" library makes the desc of a loaded class.
  const char source[] = "class Soldier\nend\n";
  ASSERT_FALSE(kvlGetCompilerHost()->CompileFromMemory("game.units", source, int32_t(sizeof(source) - 1)));
  kvlCLASS *soldier = *system->FindClassByName("Soldier");
  ASSERT_NE(soldier, nullptr);
  dsPROP_DESC *desc = kvlFindKvoDesc("Soldier");
  ASSERT_NE(desc, nullptr);
  auto *data = static_cast<BOUND_DESC *>(desc->GetDefault());
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(data->kvlClass.CStr(), "Soldier");
  EXPECT_EQ(kvlGetClassBrand(soldier), desc);
  // The class got its brand once: the hook that makes it reach new objects ran.
  EXPECT_EQ(kvlFindKvoDesc("Soldier"), desc);
  EXPECT_EQ(BrandHookCalls(), std::vector<std::string>{"Soldier:Soldier"});
  kvlSetClassBrandHook(nullptr);
  EXPECT_EQ(kvlFindKvoDesc("NoSuchClass"), nullptr);
  EXPECT_TRUE(kvlIsDescExtension(".kvo"));
  EXPECT_FALSE(kvlIsDescExtension(".kvolib"));
  kvlSetGameRunning(false);
  kvlSetBrandFlags(true, true);
}

}  // namespace
