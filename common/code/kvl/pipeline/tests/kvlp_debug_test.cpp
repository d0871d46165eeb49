// Debug information of compiled scripts: the database a compile with debug
// information writes, runtime errors and call stacks placed at their source
// lines, breakpoints patched into running code, attachment and assertions.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/ap/errors/ap_error_entry.h"
#include "common/ds/ds_json.h"
#include "common/ds/ds_name_hash.h"
#include "kvl/pipeline/kvlp_compiler.h"
#include "kvl/pipeline/tests/kvlp_test_script.h"
#include "kvl/runtime/config/kvl_cfg_vars.h"
#include "kvl/runtime/debug/kvl_assert.h"
#include "kvl/runtime/debug/kvl_debugger.h"
#include "kvl/runtime/debug/kvl_pdb.h"
#include "kvl/runtime/debug/kvl_pdb_block.pb.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_member.h"
#include "kvl/runtime/kvl_object.h"
#include "testing/log_capture.h"

namespace {

namespace fs = std::filesystem;

// Lines matter: the tests name them.
const char *const kProgram =
    "class Program\n"                              // 1
    "  native func Check(n : int)\n"               // 2
    "  func Divide(a : int, b : int) : int\n"      // 3
    "    var q : int = a / b\n"                    // 4
    "    return q\n"                               // 5
    "  end\n"                                      // 6
    "  func Sum(n : int) : int\n"                  // 7
    "    var total : int = 0\n"                    // 8
    "    var i : int = 0\n"                        // 9
    "    while i < n\n"                            // 10
    "      total += i\n"                           // 11
    "      i += 1\n"                               // 12
    "    end\n"                                    // 13
    "    Check(total)\n"                           // 14
    "    return total\n"                           // 15
    "  end\n"                                      // 16
    "  func Main(b : int) : int\n"                 // 17
    "    var s : int = Sum(3)\n"                   // 18
    "    return Divide(s, b)\n"                    // 19
    "  end\n"                                      // 20
    "end\n";

kvlCONTEXT *g_context = nullptr;
int32_t g_checks = 0;
std::string g_checkStack;
std::vector<std::string> g_reportJson;
std::map<std::string, int> g_sectionsHere, g_sectionsElsewhere;

// The native the script calls from Sum: asserts, and records the call stack.
bool Check(kvlCONTEXT *context, kvlOBJECT *, int32_t, kvlVAL *args, kvlVAL *) {
  ++g_checks;
  context->AssertFailed(dsSTRING::Format("total is %d", args[0].GetInt()));
  kvlRESOLVED_CALLSTACK resolved;
  if (kvlResolveCurrentCallStack(kvlGetSystem(), resolved)) {
    g_checkStack.clear();
    for (const dsSTRING &line : kvlPdbFormatCallStack(resolved)) g_checkStack += std::string(line.CStr()) + "\n";
  }
  // What a crash report taken here would store under "callstack_kvl".
  kvlRegisterCallstackSources();
  dsARRAY<dsSTRING> json;
  apErrorLogWriteSource("kvl callstack JSON", json);
  g_reportJson.clear();
  for (const dsSTRING &line : json) g_reportJson.push_back(line.CStr());
  // One collection as a report makes it: here both sections come with the
  // script's frames; from another thread neither does.
  const auto collect = [](std::map<std::string, int> &out) {
    dsARRAY<apERROR_LOG_ENTRY> entries;
    apErrorLogCollect(entries);
    out.clear();
    for (const apERROR_LOG_ENTRY &e : entries) out[e.name.CStr()] = e.lines.Length();
  };
  collect(g_sectionsHere);
  std::thread worker([&] { collect(g_sectionsElsewhere); });
  worker.join();
  return false;
}

class KvlpDebug : public LogFixture {
protected:
  void SetUp() override {
    Start();
    const ::testing::UnitTest *test = ::testing::UnitTest::GetInstance();
    dir = fs::temp_directory_path() /
          ("kvlp_debug_" + std::to_string(test->random_seed()) + "_" + test->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    system.Start();
    context = system.CreateContext(4096, true);
    g_context = context;
    g_checks = 0;
    kvlClearNativeError();
  }
  void TearDown() override {
    program.Reset();
    system.Shutdown();
    kvlClearNativeError();
    kvlResetAssertions();
    fs::remove_all(dir);
    LogFixture::TearDown();
  }

  bool Compile(const char *text, bool debugInfo = true) {
    kvlTEST_LOADER loader(&system);
    loader.options.debugInfo = debugInfo;
    const bool ok = loader.Compile("prog", text);
    if (!ok) error = loader.handler.last;
    return ok;
  }
  kvlCLASS *ProgramClass() { return *system.FindClassByName("Program"); }
  kvlSCRIPT_FUNCTION *Function(const char *name) {
    kvlCLASS *cls = ProgramClass();
    return static_cast<kvlSCRIPT_FUNCTION *>(cls->GetMember(cls->FindMemberByName(name))->GetFunction());
  }
  // Calls Main(b); false when it raised an error.
  bool RunMain(int32_t b, kvlVAL &result) {
    kvlCLASS *cls = ProgramClass();
    if (program.IsNull()) {
      cls->BindFunctionByHash(kvlNameHash("Check"), Check, nullptr);
      if (system.MakeObj(context, cls, program)) return false;
    }
    kvlVAL arg;
    arg.SetInt(b);
    return !program->CallFunction(cls->FindMemberByName("Main"), 1, &arg, &result);
  }
  std::vector<fs::path> Databases() const {
    std::vector<fs::path> out;
    for (const auto &e : fs::directory_iterator(dir))
      if (e.path().extension() == ".spdb") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> LogTexts() {
    apLogUpdateIfReady();
    return capture->Texts();
  }

  fs::path dir;
  kvlSYSTEM system;
  kvlCONTEXT *context = nullptr;
  kvlOBJ_REF program;
  std::string error;
};

TEST_F(KvlpDebug, CompilingWithDebugInformationWritesTheDatabaseAndErrorsNameTheirLine) {
  ASSERT_TRUE(system.AttachDebugDb(dir.string().c_str()));
  ASSERT_TRUE(Compile(kProgram)) << error;
  const std::vector<fs::path> dbs = Databases();
  ASSERT_EQ(dbs.size(), 1u);
  const std::string name = dbs[0].filename().string();
  EXPECT_EQ(name.rfind("kvl_", 0), 0u) << name;
  EXPECT_NE(name.find("_pid"), std::string::npos) << name;
  EXPECT_STREQ(system.GetDebugDbName().CStr(), name.c_str());

  // Built-in block first, then the compiled batch with Divide's records.
  kvlPDB_READER_REF reader = system.OpenDebugReader();
  std::vector<PdbBlock> blocks;
  for (; !reader->AtEnd(); reader->Next()) {
    blocks.emplace_back();
    ASSERT_TRUE(kvlPdbParseBlock(reader->Current().Get(), blocks.back()));
  }
  ASSERT_EQ(blocks.size(), 2u);
  ASSERT_EQ(blocks[0].files_size(), 1);
  EXPECT_EQ(blocks[0].files(0).name(), kvlPDB_BUILTIN_FILE);
  const PdbFunction *divide = nullptr;
  for (const PdbFunction &f : blocks[1].functions())
    if (f.name() == "Divide") divide = &f;
  ASSERT_NE(divide, nullptr);
  EXPECT_EQ(divide->id(), kvlPdbFunctionId(Function("Divide")));
  EXPECT_EQ(divide->line(), 3);
  ASSERT_EQ(divide->args_size(), 3);
  EXPECT_EQ(divide->args(0).name(), "this");
  EXPECT_EQ(divide->args(2).name(), "b");
  EXPECT_EQ(divide->args(2).index(), 2);
  ASSERT_GE(divide->lines_size(), 2);
  EXPECT_EQ(divide->lines(0).line(), 4u);
  ASSERT_EQ(divide->locals_size(), 1);
  EXPECT_EQ(divide->locals(0).name(), "q");
  EXPECT_EQ(divide->locals(0).slot(), -1);
  bool classSeen = false;
  for (const PdbClass &c : blocks[1].classes()) classSeen |= c.name() == "Program";
  EXPECT_TRUE(classSeen);
  ASSERT_EQ(blocks[1].files_size(), 1);
  EXPECT_TRUE(blocks[1].files(0).has_source_crc());

  kvlVAL result;
  EXPECT_TRUE(RunMain(1, result));
  EXPECT_EQ(result.GetInt(), 3);
  EXPECT_FALSE(RunMain(0, result));
  const std::string file = blocks[1].files(0).name();
  EXPECT_EQ(std::string(kvlGetNativeError().message.CStr()), file + " (4) {Divide} : division by zero");
}

TEST_F(KvlpDebug, WithoutADatabaseTheErrorNamesTheFunctionOnly) {
  ASSERT_TRUE(Compile(kProgram));
  kvlVAL result;
  EXPECT_FALSE(RunMain(0, result));
  EXPECT_STREQ(kvlGetNativeError().message.CStr(), "{Divide} : division by zero");
}

TEST_F(KvlpDebug, CallStacksResolveToTextAndJson) {
  ASSERT_TRUE(system.AttachDebugDb(dir.string().c_str()));
  ASSERT_TRUE(Compile(kProgram));
  kvlVAL result;
  ASSERT_TRUE(RunMain(1, result));
  // From inside the native: Check, Sum at line 14, Main at line 18.
  EXPECT_NE(g_checkStack.find("(c++,  func) Program.Check"), std::string::npos) << g_checkStack;
  EXPECT_NE(g_checkStack.find("(kvl,  func) Program.Sum ["), std::string::npos) << g_checkStack;
  EXPECT_NE(g_checkStack.find("# 14\n"), std::string::npos) << g_checkStack;
  EXPECT_NE(g_checkStack.find("# 18\n"), std::string::npos) << g_checkStack;
  ASSERT_EQ(g_reportJson.size(), 3u);  // Check, Sum, Main
  EXPECT_EQ(g_sectionsHere["kvl callstack"], 3);
  EXPECT_EQ(g_sectionsHere["kvl callstack JSON"], 3);
  EXPECT_EQ(g_sectionsElsewhere.count("kvl callstack"), 0u);
  EXPECT_EQ(g_sectionsElsewhere.count("kvl callstack JSON"), 0u);
  dsJSON reported = dsJSON::Parse(g_reportJson[1].c_str(), nullptr);
  EXPECT_STREQ(reported.Get("func").GetString().CStr(), "Program.Sum");
  EXPECT_EQ(reported.Get("line").GetInt(), 14);

  // A resolved stack of Sum at its first word and a built-in function.
  dsARRAY<kvlCALL_SITE> sites;
  sites.Add(kvlCALL_SITE{Function("Sum"), 0});
  const kvlMEMBER *builtin = nullptr;
  for (int32_t i = 0; i < system.GetGlobalClass()->GetMemberCount() && !builtin; ++i) {
    const kvlMEMBER *m = system.GetGlobalClass()->GetMember(i);
    if (m && m->kind == kvlMEMBER_KIND_NATIVE_FUNCTION) builtin = m;
  }
  ASSERT_NE(builtin, nullptr);
  sites.Add(kvlCALL_SITE{builtin->GetFunction(), 0});
  kvlRESOLVED_CALLSTACK resolved;
  kvlPDB_READER_REF reader = system.OpenDebugReader();
  EXPECT_TRUE(kvlPdbResolveCallStack(reader.Get(), sites, resolved));
  EXPECT_EQ(resolved.status, kvlPDB_SUCCESS);
  const dsARRAY<dsSTRING> json = kvlPdbFormatCallStackJson(resolved);
  ASSERT_EQ(json.Length(), 2);
  dsJSON sum = dsJSON::Parse(json[0].CStr(), nullptr);
  EXPECT_STREQ(sum.Get("lang").GetString().CStr(), "kvl");
  EXPECT_STREQ(sum.Get("type").GetString().CStr(), "func");
  EXPECT_STREQ(sum.Get("func").GetString().CStr(), "Program.Sum");
  EXPECT_EQ(sum.Get("instrIdx").GetInt(), 0);
  EXPECT_EQ(sum.Get("line").GetInt(), 8);
  EXPECT_FALSE(sum.Get("file").IsNull());
  EXPECT_NE(std::string(json[0].CStr()).find("\n   \"lang\""), std::string::npos) << json[0].CStr();
  dsJSON native = dsJSON::Parse(json[1].CStr(), nullptr);
  EXPECT_STREQ(native.Get("lang").GetString().CStr(), "c++");
  EXPECT_TRUE(native.Get("line").IsNull());  // a built-in function has no source position
  EXPECT_TRUE(native.Get("file").IsNull());
  const dsARRAY<dsSTRING> text = kvlPdbFormatCallStack(resolved);
  EXPECT_EQ(std::string(text[1].CStr()).find('#'), std::string::npos) << text[1].CStr();
}

TEST_F(KvlpDebug, AnotherVersionLogsTheVersionErrorAndNothingResolves) {
  ASSERT_TRUE(Compile(kProgram));
  const std::string path = (dir / "old.spdb").string();
  std::ofstream(path, std::ios::binary) << std::string("\x02\x01\x00\x00\x00\x00", 6);
  kvlPDB_FILE_SOURCE *source = new kvlPDB_FILE_SOURCE(path.c_str());
  dsARRAY<kvlPDB_PROVIDER *> sources;
  sources.Add(source);
  kvlPDB_READER_REF reader = kvlPDB_READER_REF::Adopt(new kvlPDB_MEMORY_READER(sources));
  source->Release();
  dsARRAY<kvlCALL_SITE> sites;
  sites.Add(kvlCALL_SITE{Function("Sum"), 3});
  kvlRESOLVED_CALLSTACK resolved;
  EXPECT_FALSE(kvlPdbResolveCallStack(reader.Get(), sites, resolved));
  EXPECT_EQ(resolved.status, kvlPDB_PARSE_ERROR);
  EXPECT_STREQ(kvlPdbFormatCallStack(resolved)[0].CStr(), "(kvl,  func) Program.Sum [3] # PDB_PARSE_ERROR");
  const std::vector<std::string> logged = LogTexts();
  EXPECT_NE(std::find(logged.begin(), logged.end(),
                      "Trying to open PDB file of not-supported version [version of file is 2 while version in "
                      "engine is 1]"),
            logged.end());
  // No reader at all: nothing was consulted.
  kvlRESOLVED_CALLSTACK none;
  EXPECT_FALSE(kvlPdbResolveCallStack(nullptr, sites, none));
  EXPECT_STREQ(kvlPdbFormatCallStack(none)[0].CStr(), "(kvl,  func) Program.Sum [3] # UNKNOWN");
}

TEST_F(KvlpDebug, TwoAttachmentsInOneSecondKeepBothFilesAndAFailedOneReportsIt) {
  ASSERT_TRUE(system.AttachDebugDb(dir.string().c_str()));
  ASSERT_TRUE(Compile(kProgram));
  const std::vector<fs::path> first = Databases();
  ASSERT_EQ(first.size(), 1u);
  const auto firstSize = fs::file_size(first[0]);
  ASSERT_TRUE(system.AttachDebugDb((dir.string() + "/").c_str()));
  const std::vector<fs::path> both = Databases();
  ASSERT_EQ(both.size(), 2u);  // the second got a name of its own
  EXPECT_EQ(fs::file_size(first[0]), firstSize);  // the first was not emptied
  EXPECT_EQ(system.GetDebugDbCount(), 2);

  // A directory that cannot exist: a file stands in its place.
  std::ofstream((dir / "plain").string()) << "x";
  EXPECT_FALSE(system.AttachDebugDb((dir / "plain" / "deeper").string().c_str()));
  EXPECT_EQ(system.GetDebugDbCount(), 2);
  const std::vector<std::string> logged = LogTexts();
  bool reported = false;
  for (const std::string &t : logged) reported |= t.find("Can't create the debug database") != std::string::npos;
  EXPECT_TRUE(reported);
}

int32_t g_blocksSeen = 0;
int32_t g_modulesChanged = 0;

TEST_F(KvlpDebug, AShippedDatabaseAddedToTheSystemPlacesItsFunctions) {
  // One run writes the database; a second system adds it as a shipped one.
  ASSERT_TRUE(system.AttachDebugDb(dir.string().c_str()));
  ASSERT_TRUE(Compile(kProgram));
  const std::string path = Databases()[0].string();
  system.ReleaseDebugDbs();
  g_blocksSeen = g_modulesChanged = 0;
  system.SetDebugBlockCallback([](const void *, int32_t) { ++g_blocksSeen; });
  system.SetModulesChangedCallback([] { ++g_modulesChanged; });
  kvlDEBUG_DB *shipped = kvlOpenDebugDbFile(path.c_str());
  system.AddDebugDb(shipped, false);  // nothing read
  EXPECT_EQ(g_blocksSeen, 0);
  EXPECT_EQ(g_modulesChanged, 0);
  system.ReleaseDebugDbs();
  system.AddDebugDb(shipped, true);
  shipped->Release();
  EXPECT_EQ(g_blocksSeen, 2);  // the built-in block and the batch's
  EXPECT_EQ(g_modulesChanged, 1);
  EXPECT_EQ(system.GetCurrentDebugDb(), nullptr);
  kvlVAL result;
  EXPECT_FALSE(RunMain(0, result));
  EXPECT_NE(std::string(kvlGetNativeError().message.CStr()).find(" (4) {Divide} : division by zero"),
            std::string::npos)
      << kvlGetNativeError().message.CStr();
  system.SetDebugBlockCallback(kvlDEBUG_BLOCK_CALLBACK());
  system.SetModulesChangedCallback(dsCALLABLE<void()>());
}

TEST_F(KvlpDebug, TheConfigurationKeysSwitchTheDatabaseOn) {
  EXPECT_FALSE(kvlAttachConfiguredDebugDb(system));  // off by default
  EXPECT_EQ(system.GetDebugDbCount(), 0);
  kvlCfgVars::KVL_Compiler_DebugInfo_Enabled.SetFromJson(dsJSON::MakeBool(true));
  kvlCfgVars::KVL_Compiler_DebugInfo_OutputDirectory.SetFromJson(dsJSON::MakeString((dir / "spdb").string().c_str()));
  const bool attached = kvlAttachConfiguredDebugDb(system);
  kvlCfgVars::KVL_Compiler_DebugInfo_Enabled.SetFromJson(dsJSON::MakeBool(false));
  kvlCfgVars::KVL_Compiler_DebugInfo_OutputDirectory.SetFromJson(dsJSON::MakeString(""));
  ASSERT_TRUE(attached);
  EXPECT_TRUE(system.GetWriteDebugDb());
  int32_t files = 0;
  for (const auto &e : fs::directory_iterator(dir / "spdb")) files += e.path().extension() == ".spdb";
  EXPECT_EQ(files, 1);
}

TEST_F(KvlpDebug, UndecodableBlocksAreSkippedWithAnError) {
  ASSERT_TRUE(system.AttachDebugDb(dir.string().c_str()));
  ASSERT_TRUE(Compile(kProgram));
  // A block of garbage between the good ones.
  dsARRAY<uint8_t> junk;
  for (uint8_t b : {0x0A, 0xFF, 0xFF, 0xFF, 0x0F}) junk.Add(b);
  ASSERT_TRUE(system.WriteDebugBlock(junk));
  dsARRAY<kvlCALL_SITE> sites;
  sites.Add(kvlCALL_SITE{Function("Divide"), 0});
  kvlRESOLVED_CALLSTACK resolved;
  kvlPDB_READER_REF reader = system.OpenDebugReader();
  EXPECT_TRUE(kvlPdbResolveCallStack(reader.Get(), sites, resolved));
  EXPECT_EQ(resolved.frames[0].location.line, 4);
  bool reported = false;
  for (const std::string &t : LogTexts()) reported |= t.find("does not decode") != std::string::npos;
  EXPECT_TRUE(reported);
}

// The debugger on another thread sets and clears breakpoints; the words
// change only when the interpreter reaches its next instruction.
class RECORDER : public kvlDEBUGGER_INTERFACE {
public:
  void OnBreak(kvlCONTEXT *, kvlBREAK_EVENT &event) override {
    breaks.push_back(event.location.index);
    codes.push_back(event.location.code);
    serials.push_back(event.serial);
    kinds.push_back(event.kind);
    messages.push_back(event.message.CStr());
  }
  void OnContinue() override { ++continues; }
  std::vector<uint32_t> breaks;
  std::vector<kvlSCRIPT_FUNCTION *> codes;
  std::vector<uint64_t> serials;
  std::vector<int32_t> kinds;
  std::vector<std::string> messages;
  int32_t continues = 0;
};

TEST_F(KvlpDebug, BreakpointsArePatchedAtTheNextInstructionAndRestored) {
  ASSERT_TRUE(Compile(kProgram));
  kvlSCRIPT_FUNCTION *sum = Function("Sum");
  kvlSCRIPT_FUNCTION *divide = Function("Divide");
  const kvlINSTRUCTION_WORD sumWord = sum->code[2];
  const kvlINSTRUCTION_WORD divideWord = divide->code[0];
  kvlDEBUGGER &debugger = system.GetDebugger();
  RECORDER recorder;
  debugger.SetInterface(&recorder);
  EXPECT_TRUE(debugger.IsAttached());

  std::thread other([&] {
    debugger.SetBreakpoint(kvlCODE_LOCATION{sum, 2});
    debugger.SetBreakpoint(kvlCODE_LOCATION{sum, 2});  // twice: one saved word
    debugger.SetBreakpoint(kvlCODE_LOCATION{divide, 0});
    debugger.ClearBreakpoint(kvlCODE_LOCATION{divide, 0});  // set then clear: untouched
    debugger.ClearBreakpoint(kvlCODE_LOCATION{divide, 5});  // never set: nothing
  });
  other.join();
  EXPECT_TRUE(debugger.HasPending());
  EXPECT_EQ(sum->code[2], sumWord);  // nothing changes until the interpreter runs

  kvlVAL result;
  ASSERT_TRUE(RunMain(1, result));
  EXPECT_EQ(result.GetInt(), 3);  // the saved word ran in the breakpoint's place
  EXPECT_FALSE(debugger.HasPending());
  EXPECT_EQ(sum->code[2], kvlBREAKPOINT_WORD);
  EXPECT_EQ(sum->code[2] & 0xFF, 0x3Eu);
  EXPECT_EQ(divide->code[0], divideWord);
  EXPECT_EQ(debugger.GetPatchCount(), 1);
  ASSERT_EQ(recorder.breaks.size(), 1u);
  EXPECT_EQ(recorder.breaks[0], 2u);
  EXPECT_EQ(recorder.codes[0], sum);
  EXPECT_EQ(recorder.serials[0], 1u);
  EXPECT_EQ(recorder.continues, 1);  // run mode: the script went on

  ASSERT_TRUE(RunMain(2, result));
  EXPECT_EQ(recorder.breaks.size(), 2u);
  EXPECT_EQ(debugger.GetBreakCount(), 2u);

  debugger.ClearBreakpoint(kvlCODE_LOCATION{sum, 2});
  ASSERT_TRUE(RunMain(1, result));
  EXPECT_EQ(sum->code[2], sumWord);
  EXPECT_EQ(recorder.breaks.size(), 2u);

  // Reset puts back every word still patched.
  debugger.SetBreakpoint(kvlCODE_LOCATION{divide, 0});
  debugger.ApplyPending();
  EXPECT_EQ(divide->code[0], kvlBREAKPOINT_WORD);
  debugger.Reset();
  EXPECT_EQ(divide->code[0], divideWord);
  EXPECT_EQ(debugger.GetPatchCount(), 0);

  // Code installed over a patched place (a recompile) keeps its own word.
  debugger.SetBreakpoint(kvlCODE_LOCATION{divide, 0});
  debugger.ApplyPending();
  const kvlINSTRUCTION_WORD installed = kvlInstrMake(KVL_OP_POP, 0);
  divide->code[0] = installed;
  debugger.ClearBreakpoint(kvlCODE_LOCATION{divide, 0});
  debugger.ApplyPending();
  EXPECT_EQ(divide->code[0], installed);
  divide->code[0] = divideWord;

  // A script error stops the attached debugger at the failing word.
  recorder.breaks.clear();
  EXPECT_FALSE(RunMain(0, result));
  ASSERT_EQ(recorder.breaks.size(), 1u);
  EXPECT_EQ(recorder.kinds.back(), kvlBREAK_ERROR);
  EXPECT_EQ(recorder.codes.back(), divide);
  EXPECT_NE(recorder.messages.back().find("division by zero"), std::string::npos);
  debugger.SetInterface(nullptr);
}

// Steps into the callee from a break, then runs on.
class STEPPER : public kvlDEBUGGER_INTERFACE {
public:
  void OnBreak(kvlCONTEXT *context, kvlBREAK_EVENT &event) override {
    depths.push_back(context->GetCallDepth());
    codes.push_back(event.location.code);
  }
  int32_t GetStepMode() override { return codes.size() < 2 ? kvlSTEP_INTO : kvlSTEP_RUN; }
  std::vector<int32_t> depths;
  std::vector<kvlSCRIPT_FUNCTION *> codes;
};

TEST_F(KvlpDebug, StepIntoBreaksInTheCalledFunction) {
  ASSERT_TRUE(Compile(kProgram));
  kvlSCRIPT_FUNCTION *main = Function("Main");
  STEPPER stepper;
  kvlDEBUGGER &debugger = system.GetDebugger();
  debugger.SetInterface(&stepper);
  debugger.SetStepRange(0, 1000);  // the whole of Main is the break's line
  debugger.SetBreakpoint(kvlCODE_LOCATION{main, 0});
  kvlVAL result;
  ASSERT_TRUE(RunMain(1, result));
  EXPECT_EQ(result.GetInt(), 3);
  ASSERT_EQ(stepper.codes.size(), 2u);
  EXPECT_EQ(stepper.codes[0], main);
  EXPECT_EQ(stepper.codes[1], Function("Sum"));  // the depth changed
  EXPECT_EQ(stepper.depths[1], stepper.depths[0] + 1);
  EXPECT_FALSE(debugger.IsStepping());
  debugger.Reset();
  debugger.SetInterface(nullptr);
}

TEST_F(KvlpDebug, LineTablesPlaceEveryFrameWithItsOwnInstruction) {
  ASSERT_TRUE(Compile(kProgram, false));
  kvlSCRIPT_FUNCTION *sum = Function("Sum");
  kvlSCRIPT_FUNCTION *divide = Function("Divide");
  kvlPDB_BUILDER builder;
  builder.NewBlock();
  dsARRAY<uint8_t> none;
  EXPECT_FALSE(builder.Serialize(none));  // an empty builder encodes to nothing
  EXPECT_TRUE(none.IsEmpty());
  builder.AddFunction(sum, "a.kvl", 7, 3);
  builder.AddFunction(divide, "a.kvl", 3, 2);  // the same file: one record
  builder.AddLine(sum, 9, 0);
  builder.AddLine(sum, 10, 0);  // a statement that emitted nothing gives way
  builder.AddLine(sum, 12, 5);
  builder.AddLine(sum, 15, 9);
  builder.SetSourceCrc(0x1234u);
  EXPECT_EQ(builder.GetBlock().files_size(), 1);
  EXPECT_EQ(builder.GetBlock().files(0).source_crc(), 0x1234u);
  EXPECT_EQ(builder.GetBlock().files(0).name_hash(), uint64_t(kvlPdbHash("a.kvl")));
  EXPECT_EQ(builder.GetBlock().functions(0).lines_size(), 3);
  EXPECT_EQ(builder.GetBlock().functions(0).member_index(), 3);
  dsARRAY<uint8_t> bytes, again;
  ASSERT_TRUE(builder.Serialize(bytes));
  ASSERT_TRUE(builder.Serialize(again));
  EXPECT_TRUE(bytes.Length() == again.Length() && std::memcmp(bytes.Begin(), again.Begin(), bytes.Length()) == 0);

  const PdbFunction &record = builder.GetBlock().functions(0);
  const struct {
    int32_t pc, line;
  } lines[] = {{0, 10}, {4, 10}, {5, 12}, {8, 12}, {9, 15}, {100, 15}, {-1, 15}};
  for (const auto &c : lines) EXPECT_EQ(kvlPdbFindLine(record, c.pc), c.line) << c.pc;
  EXPECT_EQ(kvlPdbFindLine(builder.GetBlock().functions(1), 4), 3);  // no entries: the declaration line

  kvlPDB_BLOCK_LIST *list = new kvlPDB_BLOCK_LIST;
  kvlPDB_BLOCK *block = new kvlPDB_BLOCK;
  block->bytes = bytes;
  list->Add(kvlPDB_BLOCK_REF::Adopt(block));
  kvlPDB_READER_REF reader = list->OpenReader();
  list->Release();
  // A recursive function: each frame keeps the line of its own pc.
  dsARRAY<kvlCALL_SITE> sites;
  sites.Add(kvlCALL_SITE{sum, 9});
  sites.Add(kvlCALL_SITE{divide, 0});
  sites.Add(kvlCALL_SITE{sum, 5});
  kvlRESOLVED_CALLSTACK resolved;
  EXPECT_TRUE(kvlPdbResolveCallStack(reader.Get(), sites, resolved));
  ASSERT_EQ(resolved.frames.Length(), 3);
  EXPECT_EQ(resolved.frames[0].location.line, 15);
  EXPECT_EQ(resolved.frames[1].location.line, 3);
  EXPECT_EQ(resolved.frames[2].location.line, 12);
  EXPECT_STREQ(resolved.FindLocation(sum, 5).file.CStr(), "a.kvl");
  EXPECT_EQ(resolved.FindLocation(sum, 6).line, -1);
  EXPECT_STREQ(kvlPdbFormatFrame(resolved.frames[0], resolved.status).CStr(),
               "(kvl,  func) Program.Sum [9] # a.kvl # 15");
  // A function without a record leaves the stack unresolved, the rest placed.
  sites.Add(kvlCALL_SITE{Function("Main"), 1});
  EXPECT_FALSE(kvlPdbResolveCallStack(reader.Get(), sites, resolved));
  EXPECT_EQ(resolved.status, kvlPDB_CANNOT_RESOLVE);
  EXPECT_EQ(resolved.frames[0].location.line, 15);
  EXPECT_STREQ(kvlPdbFormatCallStack(resolved)[3].CStr(), "(kvl,  func) Program.Main [1] # CANNOT_RESOLVE");
  // An empty list leaves the result as it was.
  EXPECT_TRUE(kvlPdbResolveCallStack(reader.Get(), dsARRAY<kvlCALL_SITE>(), resolved));
  EXPECT_EQ(resolved.frames.Length(), 4);
}

TEST(KvlPdbHash, WordsLastFirstThenTheRemainingBytes) {
  EXPECT_EQ(kvlPdbHash(""), 0u);
  EXPECT_EQ(kvlPdbHash("abc"), 98274u);
  EXPECT_EQ(kvlPdbHash("abcd"), 0x64636261u);
}

std::vector<std::string> *g_handled = nullptr;
void Handler(const char *message, const dsARRAY<dsSTRING> &callstack, const dsARRAY<kvlASSERT_PAIR> &pairs) {
  std::string text = message;
  for (const dsSTRING &l : callstack) text += std::string("|") + l.CStr();
  for (const kvlASSERT_PAIR &p : pairs) text += std::string("|") + p.key.CStr() + "=" + p.value.CStr();
  g_handled->push_back(text);
}
void Provider(dsARRAY<kvlASSERT_PAIR> &out) { out.Add(kvlASSERT_PAIR{dsSTRING("level"), dsSTRING("l1")}); }

TEST_F(KvlpDebug, AnAssertionIsLoggedOncePerCallStack) {
  ASSERT_TRUE(Compile(kProgram));
  std::vector<std::string> handled;
  g_handled = &handled;
  kvlAddAssertHandler(Handler);
  kvlAddAssertContextProvider(Provider);
  kvlVAL result;
  ASSERT_TRUE(RunMain(1, result));
  ASSERT_TRUE(RunMain(1, result));  // the same call stack again
  EXPECT_EQ(g_checks, 2);
  std::vector<std::string> asserts;
  for (const std::string &t : LogTexts())
    if (t.rfind("KVL assertion failed:", 0) == 0) asserts.push_back(t);
  ASSERT_EQ(asserts.size(), 1u);
  EXPECT_EQ(asserts[0].rfind("KVL assertion failed: total is 3\nCallstack:\n(c++,  func) Program.Check\n", 0), 0u)
      << asserts[0];
  ASSERT_EQ(handled.size(), 1u);
  EXPECT_EQ(handled[0].rfind("total is 3|(c++,  func) Program.Check", 0), 0u) << handled[0];
  EXPECT_NE(handled[0].find("|level=l1"), std::string::npos);

  // Another call stack: reported again.
  context->AssertFailed(dsSTRING("outside"));
  EXPECT_EQ(handled.size(), 2u);
  g_handled = nullptr;
}

TEST(KvlAssert, TheReportedSetRemembersEachCallStackText) {
  EXPECT_TRUE(kvlCallstackIsNew("a\nb\n"));
  EXPECT_FALSE(kvlCallstackIsNew("a\nb\n"));
  EXPECT_TRUE(kvlCallstackIsNew("a\nc\n"));
  kvlResetAssertions();
  EXPECT_TRUE(kvlCallstackIsNew("a\nb\n"));
  kvlResetAssertions();
}

}  // namespace
