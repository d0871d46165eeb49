// Function bodies to instruction words: golden listings of small scripts
// (tests/data/codegen/NAME.kvl against NAME.lst), the folding rules that a
// listing cannot show on every platform, and the diagnostics of the passes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/ds/ds_name_hash.h"
#include "common/ap/streams/ap_file_stream.h"
#include "kvl/pipeline/kvlp_codegen.h"
#include "kvl/pipeline/kvlp_compiler.h"
#include "kvl/pipeline/tests/kvlp_test_script.h"

namespace {

using LOADER = kvlTEST_LOADER;
using LIVE = kvlTEST_LIVE;

bool Compile(LOADER &loader, const char *text) { return loader.Compile("m", text); }

std::string Listing(const kvlMODULE_IMAGE &image) {
  std::string out;
  for (const kvlIMAGE_FUNCTION *f : image.functions) {
    out += "func ";
    out += f->name.CStr();
    out += "\n";
    out += kvlDumpFunctionCode(*f).CStr();
  }
  return out;
}

// Set KVL_UPDATE_LISTINGS=1 to rewrite the expected listings after a
// deliberate change of the emitted code; review the diff before committing.
TEST(KvlpCodegen, GoldenListings) {
  for (const char *name : {"arithmetic", "control", "members", "calls"}) {
    const std::string base = std::string(QDM_TEST_DATA_DIR) + "/codegen/" + name;
    dsSTRING source, expected;
    ASSERT_TRUE(apFileReadAllText((base + ".kvl").c_str(), source)) << name;
    LIVE live;
    LOADER loader(&live.system);
    const bool compiled = Compile(loader, source.CStr());
    ASSERT_TRUE(compiled) << name << ": "
                          << (loader.handler.messages.empty() ? "" : loader.handler.messages.back());
    ASSERT_EQ(loader.GetCompiledImages().Length(), 1);
    const std::string listing = Listing(*loader.GetCompiledImages()[0]);
    const std::string lst = base + ".lst";
    if (getenv("KVL_UPDATE_LISTINGS")) {
      ASSERT_TRUE(apFileWriteAllText(lst.c_str(), dsSTRING(listing.c_str())));
      continue;
    }
    ASSERT_TRUE(apFileReadAllText(lst.c_str(), expected)) << lst;
    EXPECT_EQ(listing, std::string(expected.CStr())) << name;
  }
}

const kvlIMAGE_FUNCTION *CompileOne(LOADER &loader, const char *text, const char *function) {
  if (!Compile(loader, text)) return nullptr;
  return loader.GetCompiledImages()[0]->FindFunction(function);
}

TEST(KvlpCodegen, FoldingKeepsNaNAndSignedZeroBits) {
  LIVE live;
  LOADER loader(&live.system);
  const kvlIMAGE_FUNCTION *f = CompileOne(loader,
                                          "func F() : float\n"
                                          "  const BIG = 300000000000000000000000000000000000000.0 * 10.0\n"
                                          "  var n = BIG - BIG\n"
                                          "  var z = -(0.0 * -1.0)\n"
                                          "  var m = 0.0 * -1.0\n"
                                          "  return n\nend\n",
                                          "F");
  ASSERT_NE(f, nullptr);
  // BIG - BIG is NaN; -(-0.0) is 0.0 and 0.0 * -1.0 is -0.0: three pool entries.
  ASSERT_EQ(f->constants.Length(), 3);
  EXPECT_TRUE(std::isnan(f->constants[0].GetFloat()));
  EXPECT_FALSE(std::signbit(f->constants[1].GetFloat()));
  EXPECT_TRUE(std::signbit(f->constants[2].GetFloat()));
}

// Assigning to a declared type: an int into a float target goes through a
// conversion, an int into an int target is left alone, a string into an int
// target is refused (2023, covered by the diagnostics table).
TEST(KvlpCodegen, ImplicitConversionsOfAssignedValues) {
  struct CASE {
    const char *text;
    bool converts;
  } const cases[] = {
      {"func F(i : int) : float\n  var f : float = i\n  return f\nend\n", true},
      {"func F(i : int) : int\n  var j : int = i\n  return j\nend\n", false},
      {"func F(i : int) : float\n  return i\nend\n", true},
      {"class Base\nend\nclass Derived : Base\nend\nfunc F(d : Derived) : Base\n  return d\nend\n", false},
  };
  for (const CASE &c : cases) {
    LIVE live;
    LOADER loader(&live.system);
    const kvlIMAGE_FUNCTION *f = CompileOne(loader, c.text, "F");
    ASSERT_NE(f, nullptr) << c.text;
    const std::string code = kvlDumpFunctionCode(*f).CStr();
    EXPECT_EQ(code.find("KVL_OP_CONVERT") != std::string::npos, c.converts) << c.text << code;
  }
}

TEST(KvlpCodegen, IntFoldsDoNotTrap) {
  struct CASE {
    int32_t l, r, quotient, remainder;
  } cases[] = {{INT32_MIN, -1, INT32_MIN, 0}, {7, 2, 3, 1}, {-7, 2, -3, -1}, {7, -2, -3, 1}, {INT32_MIN, 1, INT32_MIN, 0}};
  for (const CASE &c : cases) {
    EXPECT_EQ(kvlFoldIntDiv(c.l, c.r), c.quotient) << c.l << "/" << c.r;
    EXPECT_EQ(kvlFoldIntMod(c.l, c.r), c.remainder) << c.l << "%" << c.r;
  }
}

TEST(KvlpCodegen, Diagnostics) {
  struct CASE {
    const char *body;
    int32_t code;
  } cases[] = {
      {"func F() : int\n  return 1 / 0\nend\n", 2064},
      {"func F() : int\n  return 1 % 0\nend\n", 2065},
      {"func F() : float\n  return 1.0 / 0.0000001\nend\n", 2064},
      {"func F() : int\n  return true + 1\nend\n", 2062},
      {"func F() : bool\n  return 1 == true\nend\n", 2062},
      {"func F() : bool\n  return true < false\nend\n", 2062},
      {"func F() : int\n  return -true\nend\n", 2063},
      {"func F() : bool\n  return not 1\nend\n", 2063},
      {"func F() : int\n  return missing\nend\n", 2059},
      {"func F() : int\nend\n", 2020},
      {"func F() : int\n  return\nend\n", 2020},
      {"func F(a : int) : bool\n  return a or true\nend\n", 2023},
      {"func F(c : bool) : int\n  return if (c) 1 else \"s\"\nend\n", 2023},
      {"func F(a : int)\n  var a = 1\nend\n", 2036},
      {"func F()\n  var a = 1\n  if true\n    var a = 2\n  end\nend\n", 2035},
      {"func F()\n  var a = 1\n  const a = 2\nend\n", 1012},
      {"func F(x : int)\n  const M = x\nend\n", 1013},
      {"func F()\n  break\nend\n", 2080},
      {"func F()\n  continue\nend\n", 2081},
      {"func F() : int\n  return this\nend\n", 2091},
      {"func F(a : int)\n  a = 1\nend\n", 2050},
      {"func F(a : int)\n  a.b = 1\nend\n", 2056},
      {"enum E\n  A\nend\nfunc F() : int\n  return E.B\nend\n", 2057},
      {"func F() : object\n  return 1 as int\nend\n", 2052},
      {"func F()\n  var v : nope\nend\n", 2013},
      {"func F() : object\n  return parent\nend\n", 2044},
      {"func F()\n  var a : array\nend\n", 2100},
      {"func F()\n  var a : int<int>\nend\n", 2101},
      {"func F()\n  var a : array<Nope>\nend\n", 2013},
  };
  for (const CASE &c : cases) {
    LIVE live;
    LOADER loader(&live.system);
    EXPECT_FALSE(Compile(loader, c.body)) << c.body;
    ASSERT_FALSE(loader.handler.codes.empty()) << c.body;
    EXPECT_EQ(loader.handler.codes.back(), c.code) << c.body;
    // A failed batch reaches nothing in the live system.
    EXPECT_EQ(live.system.FindGlobalFunctionByHash(kvlNameHash("F")), nullptr) << c.body;
  }
}

TEST(KvlpCodegen, WarningsLetTheCompileGoOn) {
  struct CASE {
    const char *body;
    int32_t code;
  } cases[] = {
      {"func F() : int\n  return 1\n  var x = 2\n  var y = 3\nend\n", 2070},
      {"func F()\n  if true\n  end\nend\n", 2071},
      {"func F(c : bool) : int\n  return if (false) 1 else 2\nend\n", 2071},
      {"func F(a : int) : int\n  return (int)a\nend\n", 2024},
      {"func F() : bool\n  return 1 is string\nend\n", 2073},
      {"class A\n  var v : int\n  func F()\n    var v = 1\n  end\nend\n", 2037},
  };
  for (const CASE &c : cases) {
    LIVE live;
    LOADER loader(&live.system);
    EXPECT_TRUE(Compile(loader, c.body)) << c.body;
    ASSERT_FALSE(loader.handler.codes.empty()) << c.body;
    EXPECT_EQ(loader.handler.codes[0], c.code) << c.body;
  }
  // Two statements after a return: one warning each.
  LIVE live;
  LOADER loader(&live.system);
  ASSERT_TRUE(Compile(loader, cases[0].body));
  EXPECT_EQ(loader.handler.codes, (std::vector<int32_t>{2070, 2070}));
}

TEST(KvlpCodegen, ConstantIfIsReportedOnlyInDebugConfiguration) {
  LIVE live;
  LOADER loader(&live.system);
  loader.options.configurationMode = 2;
  ASSERT_TRUE(Compile(loader, "func F()\n  if true\n  end\n  assert(false)\nend\n"));
  EXPECT_TRUE(loader.handler.codes.empty());
}

}  // namespace

namespace {

TEST(KvlpMemberPass, ConstructorsInitialValuesDefaultsAndGlobals) {
  LIVE live;
  LOADER loader(&live.system);
  const char *text =
      "class Base\n  var hits : int\n  func Scale(f : float) : float\n    return f\n  end\nend\n"
      "class Unit : Base\n"
      "  var speed : float = 2\n  var name : string = \"unit\"\n"
      "  func Unit()\n    hits = 1\n  end\n"
      "  override Scale(f : float) : float\n    return f * speed\n  end\n"
      "  func Move(step : int = 2 * 3, fast : bool = true)\n  end\n"
      "end\n"
      "var $hud : Unit\n"
      "func HudSpeed() : float\n  return $hud.speed\nend\n";
  ASSERT_TRUE(Compile(loader, text)) << (loader.handler.messages.empty() ? "" : loader.handler.messages.back());
  kvlCLASS *unit = *live.system.FindClassByName("Unit");
  ASSERT_NE(unit, nullptr);
  // The constructor is the class's own; every compile-time initial value
  // became an initial value, so no initialiser runs.
  EXPECT_NE(unit->GetConstructor(), nullptr);
  EXPECT_NE(unit->GetConstructor(), (*live.system.FindClassByName("Base"))->GetConstructor());
  EXPECT_EQ(unit->GetInitFunction(), nullptr);
  const kvlMODULE_IMAGE &image = *loader.GetCompiledImages()[0];
  const kvlIMAGE_CLASS *record = image.FindClass("Unit");
  ASSERT_NE(record, nullptr);
  EXPECT_GE(record->constructorIndex, 0);
  EXPECT_EQ(record->initializerIndex, -1);
  // Defaults are folded and converted to the argument type.
  const kvlFUNC_DECL *move = unit->GetMember(unit->FindMemberByName("Move"))->GetFunction()->GetDecl();
  ASSERT_NE(move, nullptr);
  ASSERT_EQ(move->args.Length(), 2);
  EXPECT_TRUE(move->args[0].hasDefault);
  EXPECT_EQ(move->args[0].defaultValue.GetInt(), 6);
  EXPECT_TRUE(move->args[1].defaultValue.GetBool());
  EXPECT_EQ(move->signature->GetParamCount(), 2);
  // Initial values hold the variable's type: the speed's 2 became a float.
  kvlVAL speed, name;
  unit->GetInitialValue(unit->FindMemberByName("speed"), speed);
  unit->GetInitialValue(unit->FindMemberByName("name"), name);
  EXPECT_EQ(speed.GetTag(), kvlVAL_FLOAT);
  EXPECT_EQ(speed.GetFloat(), 2.0f);
  EXPECT_STREQ(name.GetString().CStr(), "unit");
  EXPECT_EQ(live.system.FindGlobalType(kvlNameHash("hud")).GetKind(), kvlTYPE_CLASS);
  // A declared global object has its class: its members are reached by index.
  EXPECT_EQ(std::string(kvlDumpFunctionCode(*image.FindFunction("HudSpeed")).CStr()),
            "const 0 string \"hud\"\n0000 KVL_OP_PUSH_NAMED 0\n0001 KVL_OP_GET_MEMBER " +
                std::to_string(unit->FindMemberByName("speed")) + "\n0002 KVL_OP_RETURN_VALUE 1\n");
}

TEST(KvlpMemberPass, InitializerKeepsWhatNeedsCode) {
  LIVE live;
  LOADER loader(&live.system);
  ASSERT_TRUE(Compile(loader, "class K\n  var a : int = 4\n  var b : int = a + 1\nend\n"))
      << (loader.handler.messages.empty() ? "" : loader.handler.messages.back());
  kvlCLASS *k = *live.system.FindClassByName("K");
  ASSERT_NE(k, nullptr);
  EXPECT_NE(k->GetInitFunction(), nullptr);
  const kvlMODULE_IMAGE &image = *loader.GetCompiledImages()[0];
  const kvlIMAGE_FUNCTION *init = image.FindFunction("__initializer");
  ASSERT_NE(init, nullptr);
  // b = a + 1 stays as code; a = 4 does not.
  EXPECT_EQ(std::string(kvlDumpFunctionCode(*init).CStr()),
            "0000 KVL_OP_PUSH_LOCAL 0\n0001 KVL_OP_GET_MEMBER " + std::to_string(k->FindMemberByName("a")) +
                "\n0002 KVL_OP_PUSH_INT 1\n0003 KVL_OP_ADD_INT 0\n0004 KVL_OP_PUSH_LOCAL 0\n0005 KVL_OP_SET_MEMBER " +
                std::to_string(k->FindMemberByName("b")) + "\n0006 KVL_OP_POP 0\n0007 KVL_OP_RETURN 1\n");
}

TEST(KvlpMemberPass, ConfigurationStripsMarkedBodies) {
  LIVE live;
  LOADER loader(&live.system);
  loader.options.configurationMode = 2;
  ASSERT_TRUE(Compile(loader, "[debug]\nfunc D() : int\nend\n[profile]\nfunc P()\n  var x = 1\nend\n"));
  const kvlMODULE_IMAGE &image = *loader.GetCompiledImages()[0];
  // No 2020 for D: its body is gone and it returns the default int.
  EXPECT_EQ(std::string(kvlDumpFunctionCode(*image.FindFunction("D")).CStr()),
            "const 0 type int\n0000 KVL_OP_PUSH_DEFAULT 0\n0001 KVL_OP_RETURN_VALUE 1\n");
  EXPECT_EQ(std::string(kvlDumpFunctionCode(*image.FindFunction("P")).CStr()), "0000 KVL_OP_RETURN 1\n");
}

TEST(KvlpMemberPass, Diagnostics) {
  struct CASE {
    const char *text;
    int32_t code;
  } cases[] = {
      {"class A\n  func A(x : int)\n  end\nend\n", 2040},
      {"class A\n  func A() : int\n    return 1\n  end\nend\n", 2041},
      {"class A\n  func F(x : int)\n  end\nend\nclass B : A\n  override F(x : float)\n  end\nend\n", 2032},
      {"class A\n  var F : int\nend\nclass B : A\n  override F()\n  end\nend\n", 2031},
      {"class A\n  func F()\n  end\nend\nclass B : A\n  func F()\n  end\nend\n", 1011},
      {"var $g : Missing\n", 2013},
      {"var $g : int\n", 2090},
      {"func F(a : int = \"x\")\nend\n", 2023},
      {"func F(a : int, b : int = a)\nend\n", 2059},
      {"class A\n  var v : int = \"s\"\nend\n", 2023},
  };
  for (const CASE &c : cases) {
    LIVE live;
    LOADER loader(&live.system);
    EXPECT_FALSE(Compile(loader, c.text)) << c.text;
    ASSERT_FALSE(loader.handler.codes.empty()) << c.text;
    EXPECT_EQ(loader.handler.codes.back(), c.code) << c.text;
  }
}

}  // namespace

namespace {

TEST(KvlpCodegen, DebugRecordsOfLinesAndLocals) {
  LIVE live;
  LOADER loader(&live.system);
  loader.options.debugInfo = true;
  // Lines: 2 var a, 3 if, 4 var b, 5 const (no code), 6 a = b, 8 return.
  ASSERT_TRUE(Compile(loader,
                      "func F() : int\n  var a = 1\n  if a > 0\n    var b = 2\n    const C = 3\n    a = b\n  end\n"
                      "  return a\nend\n"));
  const kvlIMAGE_FUNCTION *f = loader.GetCompiledImages()[0]->FindFunction("F");
  ASSERT_NE(f, nullptr);
  std::vector<std::pair<int32_t, int32_t>> lines;
  for (const kvlDEBUG_LINE &l : f->debugLines) lines.push_back({l.line, l.index});
  // RESERVE at 0; a: 1-3; if: 4-7; b: 8-10; a = b: 11-13; return: 14-15.
  EXPECT_EQ(lines, (std::vector<std::pair<int32_t, int32_t>>{{2, 1}, {3, 4}, {4, 8}, {6, 11}, {8, 14}}));
  ASSERT_EQ(f->debugLocals.Length(), 2);
  EXPECT_STREQ(f->debugLocals[0].name.CStr(), "a");
  EXPECT_EQ(f->debugLocals[0].offset, -1);
  EXPECT_EQ(f->debugLocals[0].first, 4);
  EXPECT_EQ(f->debugLocals[1].offset, -2);
  EXPECT_EQ(f->debugLocals[1].first, 11);
  EXPECT_EQ(f->debugLocals[1].end, 14);  // b ends with the if's block
  // Without debug information nothing is kept.
  LIVE live2;
  LOADER plain(&live2.system);
  ASSERT_TRUE(Compile(plain, "func F() : int\n  var a = 1\n  return a\nend\n"));
  EXPECT_EQ(plain.GetCompiledImages()[0]->FindFunction("F")->debugLines.Length(), 0);
}

}  // namespace

namespace {

TEST(KvlpMemberPass, EventsAndHandlers) {
  LIVE live;
  LOADER loader(&live.system);
  ASSERT_TRUE(Compile(loader,
                      "class Door\n  var opened : int\n  var any : object\n  event Opened(by : int)\n"
                      "  handle Opened(by : int)\n    opened += by\n  end\nend\n"
                      "class Gate : Door\n  handle Opened(by : int)\n    opened -= by\n  end\nend\n"))
      << (loader.handler.messages.empty() ? "" : loader.handler.messages.back());
  kvlCLASS *door = *live.system.FindClassByName("Door");
  kvlCLASS *gate = *live.system.FindClassByName("Gate");
  ASSERT_NE(door, nullptr);
  ASSERT_NE(gate, nullptr);
  const int32_t event = door->FindMemberByName("Opened");
  ASSERT_TRUE(door->IsEvent(event));
  EXPECT_EQ(door->GetEventHandlerCount(), 1);
  EXPECT_EQ(gate->GetEventHandlerCount(), 1);
  EXPECT_EQ(gate->GetEventHandlerAt(0)->eventIndex, event);
  EXPECT_EQ(door->GetEventHandlerAt(0)->GetParamCount(), 1);
  // The subscriber variable holds delegates of the event's signature.
  const kvlEVENT *desc = static_cast<const kvlEVENT *>(door->GetMember(event)->GetFunction());
  ASSERT_GE(desc->subscriberVar, 0);
  // Built-in classes named by the batch are the live system's after the
  // commit, not those of the scratch system that compiled it.
  EXPECT_EQ(door->GetMemberType(desc->subscriberVar).GetClass(), live.system.GetArrayClass());
  EXPECT_EQ(door->GetMemberType(door->FindMemberByName("any")).GetClass(), live.system.GetObjectClass());

  struct CASE {
    const char *text;
    int32_t code;
  } cases[] = {
      {"class A\n  event E() : int\nend\n", 2022},
      {"class A\n  var v : int\n  handle v()\n  end\nend\n", 2033},
      {"class A\n  event E(a : int)\n  handle E(a : int, b : int)\n  end\nend\n", 2034},
  };
  for (const CASE &c : cases) {
    LIVE l;
    LOADER bad(&l.system);
    EXPECT_FALSE(Compile(bad, c.text)) << c.text;
    ASSERT_FALSE(bad.handler.codes.empty()) << c.text;
    EXPECT_EQ(bad.handler.codes.back(), c.code) << c.text;
  }
}

}  // namespace

namespace {

TEST(KvlpMemberPass, DelegatesAreDeclaredAndInterned) {
  LIVE live;
  LOADER loader(&live.system);
  ASSERT_TRUE(Compile(loader,
                      "delegate OnHit(damage : float, by : int) : bool\n"
                      "delegate OnHurt(amount : float, source : int) : bool\n"
                      "delegate Notify()\n"
                      "class Target\n  var hit : OnHit\nend\n"))
      << (loader.handler.messages.empty() ? "" : loader.handler.messages.back());
  kvlSIGNATURE *hit = live.system.FindDelegateByHash(kvlNameHash("OnHit"));
  kvlSIGNATURE *hurt = live.system.FindDelegateByHash(kvlNameHash("OnHurt"));
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit, hurt);  // equal signatures share one record
  EXPECT_EQ(hit->GetParamCount(), 2);
  EXPECT_EQ(hit->GetReturnType().GetKind(), kvlTYPE_BOOL);
  EXPECT_NE(live.system.FindDelegateByHash(kvlNameHash("Notify")), nullptr);
  kvlCLASS *target = *live.system.FindClassByName("Target");
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->GetMemberType(target->FindMemberByName("hit")).GetKind(), kvlTYPE_DELEGATE);
  // A later batch with an equal signature shares the record, and the first
  // batch's member type still reads it.
  LOADER second(&live.system);
  ASSERT_TRUE(second.AddModuleText(dsSTRING("m2"), "delegate Again(x : float, y : int) : bool\nclass Other\n  var cb : Again\nend\n") &&
              second.RunImportQueue() && second.CompileBatch());
  EXPECT_EQ(live.system.FindDelegateByHash(kvlNameHash("Again")), hit);
  EXPECT_EQ(target->GetMemberType(target->FindMemberByName("hit")).GetSignature(), hit);

  LIVE l;
  LOADER bad(&l.system);
  EXPECT_FALSE(Compile(bad, "delegate D(a : Nope)\n"));
  EXPECT_EQ(bad.handler.codes.back(), 2013);
}

}  // namespace

namespace {

// Square derives from a class of an earlier batch: that class's inherited
// members must not point into the scratch system that compiled it.
TEST(KvlpModuleImage, TypeTableAndRecords) {
  LIVE live;
  LOADER first(&live.system);
  ASSERT_TRUE(Compile(first, "class Shape\n  var sides : int\nend\nvar $board : Shape\n"));
  LOADER loader(&live.system);
  const char *text =
      "class Square : Shape\n"
      "  var a : int\n  var b : int = 4\n  var next : Later\n  var list : array<Later>\n  var more : array<Later>\n"
      "  event Grew(by : int)\n  handle Grew(by : int)\n    a += by\n  end\n"
      "  func Area(scale : int = 2) : int\n    return (int)(a * b * scale * 1.5)\n  end\n"
      "  func Sides() : int\n    return sides + $board.sides + a + $sq.a\n  end\n"
      "end\n"
      "class Later\nend\n"
      "var $sq : Square\n";
  ASSERT_TRUE(loader.AddModuleText(dsSTRING("shapes"), text) && loader.RunImportQueue() && loader.CompileBatch())
      << (loader.handler.messages.empty() ? "" : loader.handler.messages.back());
  const kvlMODULE_IMAGE &image = *loader.GetCompiledImages()[0];
  // int is one built-in entry and one string, however often it is named.
  int32_t ints = 0;
  for (const dsSTRID &s : image.strings) ints += strcmp(s.CStr(), "int") == 0 ? 1 : 0;
  EXPECT_EQ(ints, 1);
  const int32_t intType = image.FindTypeByName(dsStrIdFromCStr("int"));
  ASSERT_GE(intType, 0);
  EXPECT_EQ(image.types[intType].tag, kvlIMAGE_TYPE_BUILTIN);
  // Shape lives in another module: one external entry, the parent's.
  const kvlIMAGE_CLASS *square = image.FindClass("Square");
  ASSERT_NE(square, nullptr);
  ASSERT_GE(square->parentTypeIndex, 0);
  EXPECT_EQ(image.types[square->parentTypeIndex].tag, kvlIMAGE_TYPE_EXTERNAL);
  // Classes of other modules are named once each; Later, named before its
  // record began, is the module's own.
  std::vector<std::string> external;
  for (const kvlIMAGE_TYPE &t : image.types)
    if (t.tag == kvlIMAGE_TYPE_EXTERNAL) external.push_back(t.name.CStr());
  EXPECT_EQ(external, (std::vector<std::string>{"object", "Shape", "array"}));
  // Both classes are defined types; array<Later> is one specialisation for two variables.
  EXPECT_EQ(image.definedTypes.Length(), 2);
  int32_t listType = -1, moreType = -1, bType = -1;
  for (const kvlIMAGE_MEMBER &m : square->members) {
    if (strcmp(m.name.CStr(), "list") == 0) listType = m.typeIndex;
    if (strcmp(m.name.CStr(), "more") == 0) moreType = m.typeIndex;
    if (strcmp(m.name.CStr(), "b") == 0) bType = m.typeIndex;
  }
  EXPECT_EQ(bType, intType);
  ASSERT_GE(listType, 0);
  EXPECT_EQ(listType, moreType);
  EXPECT_EQ(image.types[listType].tag, kvlIMAGE_TYPE_SPECIALISED);
  ASSERT_GE(image.types[listType].c, 0);  // the element type, Later
  EXPECT_EQ(image.types[image.types[listType].c].tag, kvlIMAGE_TYPE_CLASS);
  EXPECT_EQ(image.types[listType].b, -1);
  // The initial value, the handler and the function's signature and default.
  ASSERT_EQ(square->initialValues.Length(), 1);
  EXPECT_EQ(square->initialValues[0].value.GetInt(), 4);
  ASSERT_EQ(square->handlers.Length(), 1);
  EXPECT_EQ(square->handlers[0].handlerNumber, 0);
  const kvlIMAGE_FUNCTION *area = image.FindFunction("Area");
  ASSERT_NE(area, nullptr);
  ASSERT_GE(area->signatureTypeIndex, 0);
  const kvlIMAGE_TYPE &sig = image.types[area->signatureTypeIndex];
  EXPECT_EQ(sig.tag, kvlIMAGE_TYPE_SIGNATURE);
  EXPECT_EQ(sig.a, intType);
  ASSERT_EQ(sig.args.Length(), 1);
  EXPECT_EQ(sig.args[0], intType);
  ASSERT_EQ(area->args.Length(), 1);
  EXPECT_TRUE(area->args[0].hasDefault);
  EXPECT_EQ(area->args[0].defaultValue.GetInt(), 2);
  // The pool's type-info values (the conversions) carry their type indexes.
  ASSERT_EQ(area->constantTypes.Length(), area->constants.Length());
  bool typed = false;
  for (int32_t i = 0; i < area->constants.Length(); ++i)
    if (area->constants[i].GetTag() == kvlVAL_TYPE_INFO) typed = typed || area->constantTypes[i] >= 0;
  EXPECT_TRUE(typed);
  // What the module uses of the first one: Shape.sides (once, through this
  // and through $board) and $board; its own members and $sq need nothing.
  ASSERT_EQ(image.memberReferences.Length(), 1);
  EXPECT_STREQ(image.memberReferences[0].name.CStr(), "sides");
  EXPECT_EQ(image.memberReferences[0].classType, square->parentTypeIndex);
  EXPECT_EQ(image.memberReferences[0].kind, 4);  // a variable
  EXPECT_EQ(image.memberReferences[0].typeIndex, intType);
  ASSERT_EQ(image.objectReferences.Length(), 1);
  EXPECT_STREQ(image.objectReferences[0].name.CStr(), "board");
  ASSERT_EQ(image.globalObjects.Length(), 1);
  EXPECT_EQ(image.types[image.globalObjects[0].typeIndex].tag, kvlIMAGE_TYPE_CLASS);
}

}  // namespace

namespace {

// The front end's sample sources hold every construct the parser knows,
// several that these passes do not compile yet, and mistakes on purpose:
// each compile ends in success or in a diagnostic, never in a crash, and a
// failed one leaves the live system without the batch's modules.
TEST(KvlpCodegen, FrontEndSamplesEndInResultOrDiagnostic) {
  const std::string dir = std::string(QDM_TEST_DATA_DIR) + "/../../../compiler/tests/data/";
  for (const char *file : {"declarations.kvl", "expressions.kvl", "statements.kvl", "preprocessor.kvl",
                           "fuzz/kvl_parse/convert.kvl", "fuzz/kvl_parse/lexer.kvl"}) {
    dsSTRING source;
    ASSERT_TRUE(apFileReadAllText((dir + file).c_str(), source)) << file;
    LIVE live;
    LOADER loader(&live.system);
    const int32_t modulesBefore = live.system.GetRegistry()->GetModuleCount();
    const bool compiled = Compile(loader, source.CStr());
    if (!compiled) {
      EXPECT_FALSE(loader.handler.codes.empty()) << file;
      EXPECT_EQ(live.system.GetRegistry()->GetModuleCount(), modulesBefore) << file;
    }
  }
}

}  // namespace

namespace {

// Types may name classes of the batch that the class order creates later:
// a member of a parent typed with its child, a module function taking one.
TEST(KvlpMemberPass, TypesNameClassesCreatedLater) {
  LIVE live;
  LOADER loader(&live.system);
  ASSERT_TRUE(Compile(loader,
                      "func Make(n : Node) : Leaf\n  return n.first\nend\n"
                      "class Node\n  var first : Leaf\n  var all : array<Leaf>\n"
                      "  func Get(i : int) : Leaf\n    return first\n  end\nend\n"
                      "class Leaf : Node\n  override Get(i : int) : Leaf\n    return this\n  end\nend\n"))
      << (loader.handler.messages.empty() ? "" : loader.handler.messages.back());
  kvlCLASS *node = *live.system.FindClassByName("Node");
  kvlCLASS *leaf = *live.system.FindClassByName("Leaf");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetMemberType(node->FindMemberByName("first")).GetClass(), leaf);
  EXPECT_EQ(node->GetMemberType(node->FindMemberByName("all")).GetSubType()->GetClass(), leaf);
  const kvlFUNC_DECL *make = live.system.FindGlobalFunctionByHash(kvlNameHash("Make"))->GetDecl();
  ASSERT_NE(make, nullptr);
  EXPECT_EQ(make->signature->GetParam(0).GetClass(), node);
  EXPECT_EQ(make->signature->GetReturnType().GetClass(), leaf);
  // An override whose types differ from its parent's is still found.
  LIVE l;
  LOADER bad(&l.system);
  EXPECT_FALSE(Compile(bad, "class A\n  func F() : B\n    return null\n  end\nend\n"
                            "class B : A\n  override F() : A\n    return null\n  end\nend\n"));
  EXPECT_EQ(bad.handler.codes.back(), 2032);
}

}  // namespace
