// Compiled scripts running on the interpreter: each program under
// tests/data/run is compiled from a byte buffer into a live system, its class
// Program gets a native Print that collects text, and Main's printed output
// (followed by its result, when it returns one) is compared with NAME.out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/ap/streams/ap_file_stream.h"
#include "common/ds/ds_name_hash.h"
#include "kvl/pipeline/kvlp_codegen.h"
#include "kvl/pipeline/kvlp_compiler.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_interp.h"
#include "kvl/runtime/kvl_member.h"
#include "kvl/runtime/kvl_object.h"

namespace {

class LOADER : public kvlMODULE_LOADER {
public:
  class HANDLER : public kvlDIAG_HANDLER {
  public:
    void OnDiagnostic(const kvlDIAGNOSTICS_EVENT &e) override {
      codes.push_back(e.code);
      messages.push_back(std::string(e.message.CStr()) + " (line " + std::to_string(e.position.line) + ")");
    }
    std::vector<int32_t> codes;
    std::vector<std::string> messages;
  };
  explicit LOADER(kvlSYSTEM *s) : kvlMODULE_LOADER(s, nullptr) {}
  kvlDIAG_HANDLER *GetHandler() override { return &handler; }
  HANDLER handler;
};

std::string *g_printed = nullptr;

bool Print(kvlCONTEXT *, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *) {
  if (g_printed && argc == 1 && args[0].GetTag() == kvlVAL_STRING) {
    *g_printed += args[0].GetString().CStr();
    *g_printed += "\n";
  }
  return false;
}

// One live system with a main context; programs compile into it.
struct RUNNER {
  RUNNER() {
    system.Start();
    context = system.CreateContext(4096, true);
    kvlClearNativeError();
    g_printed = &printed;
    system.SetBreakHandler(kvlBREAK_HANDLER([](kvlCONTEXT *, const char *message) {
      if (g_printed) *g_printed += std::string("break: ") + message + "\n";
    }));
  }
  ~RUNNER() {
    g_printed = nullptr;
    program.Reset();
    system.Shutdown();
    kvlClearNativeError();
  }

  // Compiles the text as module `name`; the last diagnostic in `error` on failure.
  bool Compile(const char *name, const std::string &text, int32_t mode = 0) {
    LOADER loader(&system);
    loader.options.configurationMode = mode;
    const bool ok = loader.AddModuleBuffer(dsSTRING(name), text.data(), int32_t(text.size())) &&
                    loader.RunImportQueue() && loader.CompileBatch();
    if (!ok) error = loader.handler.messages.empty() ? "failed without a diagnostic" : loader.handler.messages.back();
    codes = loader.handler.codes;
    return ok;
  }

  // Creates a Program, binds its Print and calls Main; false with `error`
  // set when anything fails.
  bool Run() {
    kvlCLASS *cls = *system.FindClassByName("Program");
    if (!cls) return Fail("no class Program");
    cls->BindFunctionByHash(kvlNameHash("Print"), Print, nullptr);
    if (system.MakeObj(context, cls, program)) return Fail("can't create Program");
    const int32_t main = cls->FindMemberByName("Main");
    if (main < 0) return Fail("no Main");
    kvlVAL result;
    if (program->CallFunction(main, 0, nullptr, &result)) return Fail("Main raised an error");
    if (result.GetTag() == kvlVAL_STRING) printed += result.GetString().CStr();
    else if (result.GetTag() == kvlVAL_INT) printed += std::to_string(result.GetInt()) + "\n";
    return true;
  }

  // Calls a global function with int arguments; its int result.
  bool CallGlobal(const char *name, std::vector<int32_t> args, kvlVAL &result) {
    kvlCLASS *global = system.GetGlobalClass();
    const int32_t index = global->FindMemberByName(name);
    if (index < 0) return Fail("no such global function");
    std::vector<kvlVAL> values(args.size());
    for (size_t i = 0; i < args.size(); ++i) values[i].SetInt(args[i]);
    if (global->CallFunction(context, context->GetGlobalObject().Get(), index, int32_t(args.size()), values.data(),
                             &result))
      return Fail("raised an error");
    return true;
  }

  bool Fail(const char *what) {
    error = what;
    error += std::string(": ") + kvlGetNativeError().message.CStr();
    return false;
  }

  kvlSYSTEM system;
  kvlCONTEXT *context = nullptr;
  kvlOBJ_REF program;
  std::string printed;
  std::string error;
  std::vector<int32_t> codes;
};

std::string ReadData(const std::string &relative) {
  dsSTRING text;
  if (!apFileReadAllText((std::string(QDM_TEST_DATA_DIR) + "/" + relative).c_str(), text)) return std::string();
  return text.CStr();
}

// Set KVL_UPDATE_OUTPUTS=1 to rewrite the expected outputs after a
// deliberate change; review the diff before committing.
TEST(KvlpRun, ProgramsPrintTheirExpectedOutput) {
  struct PROGRAM {
    const char *name;
    int32_t mode;  // the configuration: 0 debug, 1 profile, 2 retail
    const char *output;
  } const programs[] = {
      {"arith", 0, "arith"},         {"loops", 0, "loops"},   {"calls", 0, "calls"},
      {"objects", 0, "objects"},     {"casts", 0, "casts"},   {"enums", 0, "enums"},
      {"arrays", 0, "arrays"},       {"dicts", 0, "dicts"},   {"lambdas", 0, "lambdas"},
      {"events", 0, "events"},       {"debug", 0, "debug"},   {"debug", 1, "debug.profile"},
      {"debug", 2, "debug.retail"},  {"asserts", 0, "asserts"}, {"asserts", 2, "asserts.retail"},
      {"shop", 0, "shop"},           {"conditionals", 0, "conditionals"}, {"linked", 0, "linked"},
  };
  for (const PROGRAM &p : programs) {
    const std::string name = p.output;
    const std::string source = ReadData(std::string("run/") + p.name + ".kvl");
    ASSERT_FALSE(source.empty()) << name;
    RUNNER runner;
    if (!runner.Compile(p.name, source, p.mode)) {
      ADD_FAILURE() << name << ": " << runner.error;
      continue;
    }
    if (!runner.Run()) {
      ADD_FAILURE() << name << ": " << runner.error;
      continue;
    }
    const std::string out = std::string(QDM_TEST_DATA_DIR) + "/run/" + name + ".out";
    if (getenv("KVL_UPDATE_OUTPUTS")) {
      ASSERT_TRUE(apFileWriteAllText(out.c_str(), dsSTRING(runner.printed.c_str())));
      continue;
    }
    EXPECT_EQ(runner.printed, ReadData("run/" + name + ".out")) << name;
  }
}

}  // namespace

namespace {

// The functions of the control-flow listing, called from the engine with
// arguments: the compiler's frame (arguments above `this`, the result slot
// above them, locals below) is the one the interpreter builds.
TEST(KvlpRun, GlobalFunctionsTakeArgumentsAndReturn) {
  const std::string source = ReadData("codegen/control.kvl");
  ASSERT_FALSE(source.empty());
  RUNNER runner;
  ASSERT_TRUE(runner.Compile("control", source)) << runner.error;
  struct CASE {
    const char *name;
    std::vector<int32_t> args;
    int32_t expected;
  } const cases[] = {
      {"Sum", {10}, 55},       {"Sum", {0}, 0},         {"Classify", {-3}, -1}, {"Classify", {0}, 0},
      {"Classify", {9}, 1},    {"CountPrimes", {100}, 25}, {"Loops", {5}, 0}, {"Loops", {6}, -2},
  };
  for (const CASE &c : cases) {
    kvlVAL result;
    ASSERT_TRUE(runner.CallGlobal(c.name, c.args, result)) << c.name << ": " << runner.error;
    ASSERT_EQ(result.GetTag(), kvlVAL_INT) << c.name;
    EXPECT_EQ(result.GetInt(), c.expected) << c.name;
  }
  EXPECT_EQ(runner.context->GetUsedSlots(), 0);
}

}  // namespace
