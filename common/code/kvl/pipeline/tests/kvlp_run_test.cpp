// Compiled scripts running on the interpreter: each program under
// tests/data/run is compiled from a byte buffer into a live system, its class
// Program gets a native Print that collects text, and Main's printed output
// (followed by its result, when it returns one) is compared with NAME.out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/ap/streams/ap_file_stream.h"
#include "common/ds/ds_name_hash.h"
#include "kvl/pipeline/kvlp_codegen.h"
#include "kvl/pipeline/kvlp_compiler.h"
#include "kvl/pipeline/tests/kvlp_test_script.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_interp.h"
#include "kvl/runtime/kvl_member.h"
#include "kvl/runtime/kvl_object.h"

namespace {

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
    kvlTEST_LOADER loader(&system);
    loader.options.configurationMode = mode;
    const bool ok = loader.Compile(name, text);
    if (!ok) error = loader.handler.messages.empty() ? "failed without a diagnostic" : loader.handler.LastAt();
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

namespace {

const char kPrelude[] =
    "delegate D1(a : int) : int\n"
    "delegate D2(a : int, b : int) : int\n"
    "abstract class Abstract\nend\n"
    "class Target\n"
    "  event Ev(n : int)\n"
    "  event Lonely(s : string, f : float)\n"
    "  func F(a : int) : int\n    return a\n  end\n"
    "  func G(a : int, b : int = 1) : int\n    return a + b\n  end\n"
    "  [debug]\n  func Dbg() : int\n    return 1\n  end\n"
    "  func Wide(a : int, b : int, c : int, d : int, e : int, f : int, g : int, h : int, i : int, j : int, k : int,"
    " l : int, m : int, n : int, o : int, p : int) : int\n"
    "    return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h + 9 * i + 10 * j + 11 * k + 12 * l + 13 * m"
    " + 14 * n + 15 * o + 16 * p\n  end\n"
    "end\n";

// What the call, creation, lambda and event checks refuse, each with its
// code (0: the message is checked instead).
TEST(KvlpRun, CallAndDelegateDiagnostics) {
  struct CASE {
    const char *body;
    int32_t code;
    const char *message;
  } const cases[] = {
      {"func F(t : Target) : int\n  return t.G()\nend\n", 2054, nullptr},
      {"func F(t : Target) : int\n  return t.G(1, 2, 3)\nend\n", 2055, nullptr},
      {"func F(d : D2) : int\n  return d(1)\nend\n", 2054, nullptr},
      {"func F() : int\n  var x = 1\n  return x()\nend\n", 2053, nullptr},
      {"func F(t : Target)\n  t.Ev(1)\nend\n", 2058, nullptr},
      {"func F()\n  var a = new Abstract\nend\n", 2061, nullptr},
      {"func F()\n  var a = new D1\nend\n", 2061, nullptr},
      {"func F()\n  var a = new Target(1)\nend\n", 2040, nullptr},
      {"func F()\n  parent()\nend\n", 2042, nullptr},
      {"func F(t : Target)\n  var x = (a) => t.F(a)\nend\n", 2111, nullptr},
      {"func F(t : Target)\n  var x : D1 = (a, b) => t.F(a)\nend\n", 2112, nullptr},
      {"func F(t : Target)\n  var x : D1 = (a) => a\nend\n", 2113, nullptr},
      {"func F(t : Target)\n  var x : D2 = (a, b) => t.F(b + 1)\nend\n", 2110, "binding argument 'b'"},
      // 16 arguments, 15 of them captured: the last capture's map entry would be 16.
      {"func F(t : Target)\n  var x : D2 = (a, b) => t.Wide(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, a)\nend\n",
       2114, nullptr},
      {"func F(t : Target)\n  t.Lonely += (s, f) => t.F(1)\nend\n", 0, "no delegate type is declared with the signature"},
      {"func F(t : Target)\n  t.Ev.Clear(null)\nend\n", 2602, nullptr},
      {"func F(t : Target)\n  t.Ev.Reset(t)\nend\n", 2066, "event action 'Reset'"},
      {"func F(t : Target) : int\n  return t.Dbg()\nend\n", 1103, nullptr},
      {"func F()\n  for var x in 5\n  end\nend\n", 2027, nullptr},
      {"func F()\n  for var x in Enumerate<int>()\n  end\nend\n", 2102, nullptr},
      {"func F(t : Target) : int\n  return t.F<int>(1)\nend\n", 2101, nullptr},
  };
  for (const CASE &c : cases) {
    RUNNER runner;
    EXPECT_FALSE(runner.Compile("m", std::string(kPrelude) + c.body)) << c.body;
    ASSERT_FALSE(runner.codes.empty()) << c.body;
    if (c.message) {
      EXPECT_NE(runner.error.find(c.message), std::string::npos) << runner.error;
    }
    if (c.code) {
      EXPECT_EQ(runner.codes.back(), c.code) << c.body << runner.error;
    }
    EXPECT_EQ(*runner.system.FindClassByName("Target"), nullptr) << "a failed batch commits nothing";
  }
}

// The widest argument map that fits: two call arguments and fourteen
// captured values reach the sixteen parameters in their places.
TEST(KvlpRun, DelegateWithSixteenMappedArguments) {
  RUNNER runner;
  const std::string text = std::string(kPrelude) +
                           "func Run(t : Target) : int\n"
                           "  var x : D2 = (a, b) => t.Wide(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, b, a)\n"
                           "  return x(1000, 100)\n"
                           "end\n";
  ASSERT_TRUE(runner.Compile("m", text)) << runner.error;
  kvlCLASS *target = *runner.system.FindClassByName("Target");
  ASSERT_NE(target, nullptr);
  kvlOBJ_REF object;
  ASSERT_FALSE(runner.system.MakeObj(runner.context, target, object));
  kvlCLASS *global = runner.system.GetGlobalClass();
  kvlVAL arg, result;
  arg.SetObjRef(object);
  ASSERT_FALSE(global->CallFunction(runner.context, runner.context->GetGlobalObject().Get(),
                                    global->FindMemberByName("Run"), 1, &arg, &result));
  int32_t expected = 0;
  for (int32_t i = 1; i <= 14; ++i) expected += i * i;
  expected += 15 * 100 + 16 * 1000;
  EXPECT_EQ(result.GetInt(), expected);
}

}  // namespace

namespace {

TEST(KvlpRun, AttributePlacementAndRecords) {
  struct CASE {
    const char *text;
    int32_t code;
  } const refused[] = {
      {"class C\n  [debug]\n  var v : int\nend\n", 1101},
      {"[profile]\nclass C\nend\n", 1101},
      {"class C\nend\n[debug]\nvar $g : C\n", 1101},
      {"class C\nend\n[deprecated]\nvar $g : C\n", 1101},
      {"class C\n  var v : int\n  [tag(v)]\n  func F()\n  end\nend\n", 1013},
  };
  for (const CASE &c : refused) {
    RUNNER runner;
    EXPECT_FALSE(runner.Compile("m", c.text)) << c.text;
    ASSERT_FALSE(runner.codes.empty()) << c.text;
    EXPECT_EQ(runner.codes.back(), c.code) << c.text << runner.error;
  }
  RUNNER runner;
  const char *text =
      "class Limits\n  const MAX = 4\nend\n"
      "[tag(\"hero\", 2 + Limits.MAX)] [deprecated]\n"
      "class Old\n"
      "  [deprecated]\n  var legacy : int\n"
      "  [deprecated]\n  event Gone(n : int)\n"
      "  [note(1.5)] [deprecated]\n  func F() : int\n    return legacy\n  end\n"
      "end\n"
      "func Use(o : Old) : int\n  return o.F()\nend\n";
  ASSERT_TRUE(runner.Compile("m", text)) << runner.error;
  // Uses of deprecated members are reported and the batch still compiles.
  EXPECT_EQ(std::count(runner.codes.begin(), runner.codes.end(), 2601), 2);
  kvlCLASS *cls = *runner.system.FindClassByName("Old");
  ASSERT_NE(cls, nullptr);
  ASSERT_EQ(cls->GetAttributes().Length(), 2);
  const kvlATTRIBUTE &tag = cls->GetAttributes()[0];
  EXPECT_STREQ(tag.name.CStr(), "tag");
  ASSERT_EQ(tag.args.Length(), 2);
  EXPECT_STREQ(tag.args[0].GetString().CStr(), "hero");
  EXPECT_EQ(tag.args[1].GetInt(), 6);
  EXPECT_TRUE(kvlAttrIsDeprecated(cls->GetAttributes()));
  const int32_t f = cls->FindMemberByName("F");
  const dsARRAY<kvlATTRIBUTE> &onF = cls->GetMemberAttributes(f);
  ASSERT_EQ(onF.Length(), 2);
  EXPECT_STREQ(onF[0].name.CStr(), "note");
  EXPECT_EQ(onF[0].args[0].GetFloat(), 1.5f);
  EXPECT_TRUE(kvlAttrIsDeprecated(cls->GetMemberAttributes(cls->FindMemberByName("Gone"))));
  EXPECT_TRUE(kvlAttrIsDeprecated(cls->GetMemberAttributes(cls->FindMemberByName("legacy"))));
}

}  // namespace

namespace {

// A [debug] method of another object may be called from plain code only
// inside the arguments of a [debug] call, which goes with it outside debug.
TEST(KvlpRun, DebugCallsInsideDebugArguments) {
  const std::string text = std::string(kPrelude) +
                           "[debug]\nfunc Log(v : int)\nend\n"
                           "func Use(t : Target) : int\n  Log(t.Dbg())\n  return 3\nend\n";
  for (int32_t mode : {0, 2}) {
    RUNNER runner;
    ASSERT_TRUE(runner.Compile("m", text, mode)) << mode << ": " << runner.error;
    kvlVAL result;
    kvlCLASS *target = *runner.system.FindClassByName("Target");
    kvlOBJ_REF object;
    ASSERT_FALSE(runner.system.MakeObj(runner.context, target, object));
    kvlVAL arg;
    arg.SetObjRef(object);
    kvlCLASS *global = runner.system.GetGlobalClass();
    ASSERT_FALSE(global->CallFunction(runner.context, runner.context->GetGlobalObject().Get(),
                                      global->FindMemberByName("Use"), 1, &arg, &result));
    EXPECT_EQ(result.GetInt(), 3);
  }
}

}  // namespace
