// The global natives as scripts reach them: every native of the table is
// declared on __global the way the script library declares it, bound by the
// global-object callbacks, and called through the global object. Table cases
// cover the edge values of each group; the named-object and reflection
// natives run against committed classes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kvl_test_util.h"
#include "kvl/runtime/kvl_reflection.h"
#include "kvl/runtime/natives/kvl_global_natives.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

kvlVAL I(int32_t v) {
  kvlVAL x;
  x.SetInt(v);
  return x;
}
kvlVAL F(float v) {
  kvlVAL x;
  x.SetFloat(v);
  return x;
}
kvlVAL S(const char *v) {
  kvlVAL x;
  x.SetString(v);
  return x;
}
kvlVAL O(const kvlOBJ_REF &v) {
  kvlVAL x;
  x.SetObjRef(v);
  return x;
}

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// The published hash of the script library's declaration of GetFileBaseName.
constexpr uint32_t kLibraryFileBaseNameHash = 0xFF477AC9u;

class KvlGlobalNatives : public KvlFixture {
protected:
  void SetUp() override {
    KvlFixture::SetUp();
    // The library's reflection classes come first: CreateTypeInfo returns one.
    typeInfo = NewClass("TypeInfo");
    fieldInfo = NewClass("FieldInfo");
    fieldIterator = NewClass("FieldIterator");
    DeclareReflectionMembers();
    Commit(typeInfo);
    Commit(fieldInfo);
    Commit(fieldIterator);

    int32_t count = 0;
    const kvlGLOBAL_NATIVE *natives = kvlGlobalNatives(count);
    for (int32_t i = 0; i < count; ++i) {
      const char *sig = SignatureOf(natives[i].name);
      Declare(natives[i].name, kvlNameHash(natives[i].name), sig);
    }
    // The library's own key of GetFileBaseName, under another name.
    Declare("LibraryFileBaseName", kLibraryFileBaseNameHash, "s:s");
    ASSERT_TRUE(sys->CommitLinked());
    global = sys->GetMainContext()->GetGlobalObject();
    ASSERT_FALSE(global.IsNull());
  }

  // The script declaration of each native, in the letters of kvl_native_sig.h.
  static const char *SignatureOf(const char *name) {
    static const struct {
      const char *name;
      const char *sig;
    } sigs[] = {
        {"Cos", "f:f"}, {"Sin", "f:f"}, {"Tan", "f:f"}, {"ATan", "f:f"}, {"ATan2", "f:ff"}, {"ACos", "f:f"},
        {"ASin", "f:f"}, {"Pow", "f:ff"}, {"LogN", "f:f"}, {"SqrtFloat", "f:f"}, {"Deg2Rad", "f:f"},
        {"Rad2Deg", "f:f"}, {"FracFloat", "f:f"}, {"IntFloat", "f:f"}, {"RoundFloat", "f:ff"}, {"AbsInt", "i:i"},
        {"AbsFloat", "f:f"}, {"SignInt", "i:i"}, {"SignFloat", "f:f"}, {"MinInt", "i:ii"}, {"MaxInt", "i:ii"},
        {"MinFloat", "f:ff"}, {"MaxFloat", "f:ff"}, {"ClampInt", "i:iii"}, {"ClampFloat", "f:fff"},
        {"RemapFloat", "f:fffff"}, {"RndIntRange", "i:ii"}, {"RndIntRangeSeed", "i:iiii"}, {"RndIntMaxLimit", "i:"},
        {"RndFloatRange", "f:ff"}, {"RndFloatRangeSeed", "f:ffii"}, {"AdjustColor", "i:if"},
        {"GetStringLength", "i:s"}, {"HasSubstring", "b:ss"}, {"FindSubstring", "i:ss"}, {"GetSubstring", "s:sii"},
        {"ReplaceString", "s:sss"}, {"StringTrim", "s:s"}, {"StringToUpperCase", "s:s"},
        {"StringToLowerCase", "s:s"}, {"StringToUpperCaseUTF8", "s:s"}, {"StringToLowerCaseUTF8", "s:s"},
        {"StringGetElement", "s:si"}, {"StringSetElement", "s:sis"}, {"StringTokenize", "a:ss"},
        {"PathName", "s:s"}, {"GetFileBaseName", "s:s"}, {"HasObject", "b:s"}, {"FindObject", "o:s"},
        {"CreateObjectByClassName", "o:ss"}, {"DestroyObjectByName", "v:s"}, {"GetGlobalObject", "o:"},
        {"StringToInt", "i:s"}, {"StringToFloat", "f:s"}, {"StringToBool", "b:s"}, {"StringToEnum", "x:xs"},
        {"GetClassConsts", "a:x"}, {"GetObjectConsts", "a:o"}, {"StringFormat", "s:s"}, {"CreateTypeInfo", "T:s"},
    };
    for (const auto &s : sigs)
      if (std::strcmp(s.name, name) == 0) return s.sig;
    return "v:";
  }

  kvlTYPE_INFO TypeOf(char letter) {
    kvlTYPE_INFO t;
    switch (letter) {
      case 'i': t.InitInt(); break;
      case 'f': t.InitFloat(); break;
      case 'b': t.InitBool(); break;
      case 's':
      case 'n': t.InitString(); break;
      case 'o': t = sys->GetObjectType(); break;
      case 'a': t.InitClass(sys->GetArrayClass()); break;
      case 'x': t.InitVariant(); break;
      case 'T': t.InitClass(typeInfo); break;
      case 'F': t.InitClass(fieldInfo); break;
      case 'I': t.InitClass(fieldIterator); break;
      default: t.InitVoid(); break;
    }
    return t;
  }

  void DeclareOn(kvlCLASS *cls, const char *name, uint32_t hash, const char *sig) {
    kvlNATIVE_DECLARER d(cls, hash, name);
    d.SetReturnType(TypeOf(sig[0]));
    for (const char *a = std::strchr(sig, ':') + 1; *a; ++a) {
      const char argName[2] = {char('a' + (a - sig)), 0};
      d.AddArgument(argName, TypeOf(*a));
    }
    d.Finish();
  }

  void Declare(const char *name, uint32_t hash, const char *sig) {
    DeclareOn(sys->GetGlobalClass(), name, hash, sig);
    const int32_t index = sys->GetGlobalClass()->FindMemberByHash(hash);
    sys->AddPendingFunction(hash, sys->GetGlobalClass()->GetMember(index)->GetFunction(), sys->GetPendingModule("lib"));
  }

  void DeclareReflectionMembers() {
    DeclareOn(typeInfo, "GetName", kvlNameHash("GetName"), "n:");
    DeclareOn(typeInfo, "GetFieldIterator", kvlNameHash("GetFieldIterator"), "I:");
    DeclareOn(typeInfo, "GetFieldsCount", kvlNameHash("GetFieldsCount"), "i:");
    DeclareOn(typeInfo, "GetField", kvlNameHash("GetField"), "F:i");
    DeclareOn(typeInfo, "GetFieldByName", kvlNameHash("GetFieldByName"), "F:s");
    DeclareOn(fieldInfo, "GetValue", kvlNameHash("GetValue"), "x:o");
    DeclareOn(fieldInfo, "SetValue", kvlNameHash("SetValue"), "v:ox");
    DeclareOn(fieldInfo, "GetName", kvlNameHash("GetName"), "s:");
    DeclareOn(fieldInfo, "GetTypeInfo", kvlNameHash("GetTypeInfo"), "T:");
    DeclareOn(fieldIterator, "Value", kvlNameHash("Value"), "F:");
    DeclareOn(fieldIterator, "IsDone", kvlNameHash("IsDone"), "b:");
    DeclareOn(fieldIterator, "Next", kvlNameHash("Next"), "v:");
  }

  // Calls a global function by hash; failed tells whether it raised.
  kvlVAL CallHash(uint32_t hash, std::vector<kvlVAL> args, bool &failed) {
    kvlClearNativeError();
    kvlVAL result;
    failed = global->CallFunctionByHash(hash, int32_t(args.size()), args.data(), &result);
    return result;
  }
  kvlVAL Call(const char *name, std::vector<kvlVAL> args, bool &failed) {
    return CallHash(kvlNameHash(name), static_cast<std::vector<kvlVAL> &&>(args), failed);
  }
  // A call that must not raise.
  kvlVAL Call(const char *name, std::vector<kvlVAL> args) {
    bool failed = false;
    kvlVAL r = Call(name, static_cast<std::vector<kvlVAL> &&>(args), failed);
    EXPECT_FALSE(failed) << name << ": " << kvlGetNativeError().message.CStr();
    return r;
  }
  // A member of an object.
  kvlVAL Member(const kvlOBJ_REF &obj, const char *name, std::vector<kvlVAL> args, bool &failed) {
    kvlClearNativeError();
    kvlVAL result;
    failed = obj->CallFunctionByHash(kvlNameHash(name), int32_t(args.size()), args.data(), &result);
    return result;
  }
  kvlVAL Member(const kvlOBJ_REF &obj, const char *name, std::vector<kvlVAL> args = {}) {
    bool failed = false;
    kvlVAL r = Member(obj, name, static_cast<std::vector<kvlVAL> &&>(args), failed);
    EXPECT_FALSE(failed) << name << ": " << kvlGetNativeError().message.CStr();
    return r;
  }
  static std::string Message() { return kvlGetNativeError().message.CStr(); }
  // The call path keeps no result of a call that raised; the thunk called
  // directly shows what it stored.
  kvlVAL Direct(const char *name, std::vector<kvlVAL> args) {
    int32_t count = 0;
    const kvlGLOBAL_NATIVE *natives = kvlGlobalNatives(count);
    kvlVAL result;
    for (int32_t i = 0; i < count; ++i)
      if (std::strcmp(natives[i].name, name) == 0)
        natives[i].thunk(sys->GetMainContext(), global.Get(), int32_t(args.size()), args.data(), &result);
    return result;
  }

  kvlCLASS *typeInfo = nullptr, *fieldInfo = nullptr, *fieldIterator = nullptr;
  kvlOBJ_REF global;
};

// ---------------------------------------------------------------------------
// Binding
// ---------------------------------------------------------------------------

TEST_F(KvlGlobalNatives, EveryNativeOfTheLibraryBinds) {
  // The names scripts declare: the 59 global natives and CreateTypeInfo.
  const std::vector<std::string> expected = {
      "Cos", "Sin", "Tan", "ATan", "ATan2", "ACos", "ASin", "Pow", "LogN", "SqrtFloat", "Deg2Rad", "Rad2Deg",
      "FracFloat", "IntFloat", "RoundFloat", "AbsInt", "AbsFloat", "SignInt", "SignFloat", "MinInt", "MaxInt",
      "MinFloat", "MaxFloat", "ClampInt", "ClampFloat", "RemapFloat", "RndIntRange", "RndIntRangeSeed",
      "RndIntMaxLimit", "RndFloatRange", "RndFloatRangeSeed", "AdjustColor", "GetStringLength", "HasSubstring",
      "FindSubstring", "GetSubstring", "ReplaceString", "StringTrim", "StringToUpperCase", "StringToLowerCase",
      "StringToUpperCaseUTF8", "StringToLowerCaseUTF8", "StringGetElement", "StringSetElement", "StringTokenize",
      "PathName", "GetFileBaseName", "HasObject", "FindObject", "CreateObjectByClassName", "DestroyObjectByName",
      "GetGlobalObject", "StringToInt", "StringToFloat", "StringToBool", "StringToEnum", "GetClassConsts",
      "GetObjectConsts", "StringFormat", "CreateTypeInfo"};
  int32_t count = 0;
  const kvlGLOBAL_NATIVE *natives = kvlGlobalNatives(count);
  std::vector<std::string> names;
  for (int32_t i = 0; i < count; ++i) names.push_back(natives[i].name);
  EXPECT_EQ(names, expected);

  // Each declaration got its thunk, and no signature check complained.
  kvlCLASS *g = sys->GetGlobalClass();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t index = g->FindMemberByHash(kvlNameHash(natives[i].name));
    ASSERT_TRUE(g->IsNativeFunction(index)) << natives[i].name;
    EXPECT_EQ(static_cast<kvlNATIVE_FUNCTION *>(g->GetMember(index)->GetFunction())->thunk, natives[i].thunk)
        << natives[i].name;
  }
  const int32_t lib = g->FindMemberByHash(kLibraryFileBaseNameHash);
  ASSERT_TRUE(g->IsNativeFunction(lib));
  EXPECT_EQ(static_cast<kvlNATIVE_FUNCTION *>(g->GetMember(lib)->GetFunction())->thunk, kvlNativeGetFileBaseName);
  for (const std::string &t : Logged("kvl")) EXPECT_EQ(t.find("mismatch"), std::string::npos) << t;

  // The published key reaches the same body.
  bool failed = false;
  EXPECT_STREQ(CallHash(kLibraryFileBaseNameHash, {S("a/b/town.kvo")}, failed).GetString().CStr(), "town");
  EXPECT_FALSE(failed);
}

TEST_F(KvlGlobalNatives, ADeclarationOfAnotherShapeIsReported) {
  // A library that declares Cos as int(int), and ClampInt with two arguments.
  kvlTYPE_INFO intType;
  intType.InitInt();
  kvlNATIVE_DECLARER cosDecl(sys->GetGlobalClass(), kvlNameHash("CosOfInt"), "CosOfInt");
  cosDecl.SetReturnType(intType);
  cosDecl.AddArgument("x", intType);
  cosDecl.Finish();
  kvlNATIVE_DECLARER clampDecl(sys->GetGlobalClass(), kvlNameHash("ClampTwo"), "ClampTwo");
  clampDecl.SetReturnType(intType);
  clampDecl.AddArgument("v", intType);
  clampDecl.AddArgument("a", intType);
  clampDecl.Finish();

  int32_t count = 0;
  const kvlGLOBAL_NATIVE *natives = kvlGlobalNatives(count);
  auto checkerOf = [&](const char *name) {
    for (int32_t i = 0; i < count; ++i)
      if (std::strcmp(natives[i].name, name) == 0) return natives[i].checker;
    return kvlSIGNATURE_CHECKER(nullptr);
  };
  kvlClearNativeError();
  EXPECT_TRUE(checkerOf("Cos")(*cosDecl.GetFunction()));
  EXPECT_NE(Message().find("Return type mismatch"), std::string::npos) << Message();
  EXPECT_NE(Message().find("C++ = float"), std::string::npos) << Message();
  kvlClearNativeError();
  EXPECT_TRUE(checkerOf("ClampInt")(*clampDecl.GetFunction()));
  EXPECT_NE(Message().find("C++ - 3, KVL - 2"), std::string::npos) << Message();
  // The three natives bound without a check take any declaration.
  EXPECT_EQ(checkerOf("StringFormat"), nullptr);
  EXPECT_EQ(checkerOf("StringToEnum"), nullptr);
  EXPECT_EQ(checkerOf("GetClassConsts"), nullptr);
}

TEST_F(KvlGlobalNatives, ACountMismatchRaisesAndLeavesTheResult) {
  bool failed = false;
  Call("Sin", {F(1.0f), F(2.0f)}, failed);
  EXPECT_TRUE(failed);
  EXPECT_NE(Message().find("Arguments count mismatch while calling function"), std::string::npos) << Message();
  EXPECT_NE(Message().find("Arguments provided 2, expected 1"), std::string::npos) << Message();

  // Called directly, the result slot is not written.
  kvlVAL args[2] = {F(1.0f), F(2.0f)};
  kvlVAL result = I(77);
  EXPECT_TRUE(kvlNativeRemapFloat(sys->GetMainContext(), nullptr, 2, args, &result));
  EXPECT_EQ(result.GetTag(), kvlVAL_INT);
  EXPECT_EQ(result.GetInt(), 77);
}

// ---------------------------------------------------------------------------
// Arithmetic
// ---------------------------------------------------------------------------

TEST_F(KvlGlobalNatives, FloatArithmetic) {
  struct CASE {
    const char *fn;
    std::vector<kvlVAL> args;
    float expected;  // NaN: a NaN is expected
    float tolerance;
  };
  const CASE cases[] = {
      {"Sin", {F(90)}, 1.0f, 1e-6f},
      {"Sin", {F(-30)}, -0.5f, 1e-6f},
      {"Cos", {F(0)}, 1.0f, 0},
      {"Cos", {F(180)}, -1.0f, 1e-6f},
      {"Tan", {F(45)}, 1.0f, 1e-5f},
      {"ATan", {F(1)}, 45.0f, 1e-4f},
      {"ATan2", {F(1), F(0)}, 90.0f, 1e-4f},
      {"ATan2", {F(0), F(-1)}, 180.0f, 1e-4f},
      {"ACos", {F(0)}, 90.0f, 1e-4f},
      {"ACos", {F(2)}, kNaN, 0},
      {"ASin", {F(1)}, 90.0f, 1e-4f},
      {"Pow", {F(2), F(10)}, 1024.0f, 0},
      {"Pow", {F(-8), F(1.0f / 3.0f)}, kNaN, 0},
      {"LogN", {F(1)}, 0.0f, 0},
      {"LogN", {F(0)}, -kInf, 0},
      {"SqrtFloat", {F(16)}, 4.0f, 0},
      {"SqrtFloat", {F(-1)}, kNaN, 0},
      {"Deg2Rad", {F(180)}, 3.14159265f, 1e-6f},
      {"FracFloat", {F(-2.75f)}, -0.75f, 0},
      {"FracFloat", {F(3.5f)}, 0.5f, 0},
      {"IntFloat", {F(-2.75f)}, -2.0f, 0},
      {"IntFloat", {F(1e10f)}, 1e10f, 0},
      {"RoundFloat", {F(7), F(5)}, 5.0f, 0},
      {"RoundFloat", {F(8), F(5)}, 10.0f, 0},
      {"RoundFloat", {F(-7), F(5)}, -5.0f, 0},
      {"RoundFloat", {F(-8), F(5)}, -10.0f, 0},
      {"RoundFloat", {F(7), F(0)}, 7.0f, 0},
      {"RoundFloat", {F(7), F(5e-7f)}, 7.0f, 0},
      {"RoundFloat", {F(2.5f), F(1)}, 3.0f, 0},
      {"RoundFloat", {F(-2.5f), F(1)}, -3.0f, 0},
      {"RoundFloat", {F(0), F(5)}, 0.0f, 0},
      {"RoundFloat", {F(3e9f), F(1)}, 3e9f, 0},  // past the int range: still whole, no wrap
      {"AbsFloat", {F(-3)}, 3.0f, 0},
      {"AbsFloat", {F(-kInf)}, kInf, 0},
      {"SignFloat", {F(2)}, 1.0f, 0},
      {"SignFloat", {F(-0.0f)}, 0.0f, 0},
      {"SignFloat", {F(-2)}, -1.0f, 0},
      {"SignFloat", {F(kNaN)}, -1.0f, 0},
      {"MinFloat", {F(1), F(2)}, 1.0f, 0},
      {"MinFloat", {F(kNaN), F(2)}, 2.0f, 0},
      {"MaxFloat", {F(1), F(2)}, 2.0f, 0},
      {"MaxFloat", {F(kNaN), F(2)}, 2.0f, 0},
      {"ClampFloat", {F(12), F(0), F(10)}, 10.0f, 0},
      {"ClampFloat", {F(5), F(10), F(0)}, 5.0f, 0},
      {"ClampFloat", {F(-1), F(10), F(0)}, 0.0f, 0},
      {"ClampFloat", {F(kNaN), F(0), F(10)}, 0.0f, 0},
      {"RemapFloat", {F(5), F(0), F(10), F(100), F(200)}, 150.0f, 0},
      {"RemapFloat", {F(5), F(10), F(0), F(100), F(200)}, 150.0f, 0},
      {"RemapFloat", {F(2), F(10), F(0), F(100), F(200)}, 180.0f, 0},  // inA = 0 pairs with outB = 200
      {"RemapFloat", {F(-1), F(0), F(10), F(100), F(200)}, 100.0f, 0},
      {"RemapFloat", {F(11), F(0), F(10), F(100), F(200)}, 200.0f, 0},
      {"RemapFloat", {F(3), F(3), F(3), F(1), F(2)}, 1.0f, 0},
      {"RemapFloat", {F(4), F(3), F(3), F(1), F(2)}, 2.0f, 0},
      {"RemapFloat", {F(0.5f), F(1), F(1), F(7), F(9)}, 7.0f, 0},
      {"RemapFloat", {F(kNaN), F(0), F(10), F(100), F(200)}, 100.0f, 0},
  };
  for (const CASE &c : cases) {
    const kvlVAL r = Call(c.fn, c.args);
    ASSERT_EQ(r.GetTag(), kvlVAL_FLOAT) << c.fn;
    if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(r.GetFloat())) << c.fn << " gave " << r.GetFloat();
    else if (c.tolerance == 0) EXPECT_EQ(r.GetFloat(), c.expected) << c.fn;
    else EXPECT_NEAR(r.GetFloat(), c.expected, c.tolerance) << c.fn;
  }

  // The sign bit of -0 is cleared, and that of +0 stays clear.
  EXPECT_FALSE(std::signbit(Call("AbsFloat", {F(-0.0f)}).GetFloat()));
  // There and back.
  EXPECT_NEAR(Call("Rad2Deg", {Call("Deg2Rad", {F(45)})}).GetFloat(), 45.0f, 1e-5f);
  // The radians-to-degrees factor is one unit in the last place below the
  // float nearest to 180/pi; degrees to radians uses the float nearest pi/180.
  EXPECT_EQ(Bits(Call("Rad2Deg", {F(1)}).GetFloat()), Bits(float(180.0 / M_PI)) - 1);
  EXPECT_EQ(Call("Deg2Rad", {F(1)}).GetFloat(), float(M_PI / 180.0));
}

TEST_F(KvlGlobalNatives, IntArithmetic) {
  struct CASE {
    const char *fn;
    std::vector<kvlVAL> args;
    int32_t expected;
  };
  const int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
  const CASE cases[] = {
      {"AbsInt", {I(-5)}, 5},
      {"AbsInt", {I(kMin)}, kMin},
      {"AbsInt", {I(kMax)}, kMax},
      {"SignInt", {I(-7)}, -1},
      {"SignInt", {I(0)}, 0},
      {"SignInt", {I(kMax)}, 1},
      {"MinInt", {I(3), I(-3)}, -3},
      {"MaxInt", {I(3), I(-3)}, 3},
      {"ClampInt", {I(5), I(10), I(0)}, 5},
      {"ClampInt", {I(-3), I(0), I(10)}, 0},
      {"ClampInt", {I(12), I(0), I(10)}, 10},
      {"ClampInt", {I(kMin), I(kMin), I(kMax)}, kMin},
      {"ClampInt", {I(7), I(4), I(4)}, 4},
      {"RndIntMaxLimit", {}, 32767},
      // Colours: bytes scaled one by one, no saturation.
      {"AdjustColor", {I(int32_t(0xFF8040C8u)), F(0.5f)}, int32_t(0x7F402064u)},
      {"AdjustColor", {I(200), F(2.0f)}, 144},
      {"AdjustColor", {I(0x01010101), F(-1.0f)}, int32_t(0xFFFFFFFFu)},
      {"AdjustColor", {I(0x10), F(1e30f)}, 0},  // the product leaves every int: its low byte is 0
      {"AdjustColor", {I(0x10), F(kNaN)}, 0},
  };
  for (const CASE &c : cases) {
    const kvlVAL r = Call(c.fn, c.args);
    ASSERT_EQ(r.GetTag(), kvlVAL_INT) << c.fn;
    EXPECT_EQ(r.GetInt(), c.expected) << c.fn;
  }
}

// ---------------------------------------------------------------------------
// Random numbers
// ---------------------------------------------------------------------------

TEST_F(KvlGlobalNatives, RandomGenerators) {
  // Degenerate and reversed ranges.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(Call("RndIntRange", {I(4), I(4)}).GetInt(), 4);
    EXPECT_EQ(Call("RndIntRange", {I(9), I(2)}).GetInt(), 2);
  }
  // The global integer state advances one step per draw.
  kvlRandomIntState() = 7u;
  Call("RndIntRange", {I(0), I(100)});
  EXPECT_EQ(kvlRandomIntState(), 7u * 214013u + 2531011u);

  // The seeded form: the fourth step from state 7, the same every time, and
  // the global state untouched.
  uint32_t s = 7u;
  for (int i = 0; i < 4; ++i) s = s * 214013u + 2531011u;
  const int32_t fourth = int32_t((((s >> 16) & 0x7FFFu) * 101u) / 32767u);
  const uint32_t before = kvlRandomIntState();
  EXPECT_EQ(Call("RndIntRangeSeed", {I(0), I(100), I(7), I(3)}).GetInt(), fourth);
  EXPECT_EQ(Call("RndIntRangeSeed", {I(0), I(100), I(7), I(3)}).GetInt(), fourth);
  EXPECT_EQ(kvlRandomIntState(), before);
  // A skip of 0 or less is no skip.
  EXPECT_EQ(Call("RndIntRangeSeed", {I(0), I(100), I(7), I(-5)}).GetInt(),
            Call("RndIntRangeSeed", {I(0), I(100), I(7), I(0)}).GetInt());
  // A huge skip is a jump, not two billion steps.
  const int32_t far = Call("RndIntRangeSeed", {I(0), I(100), I(7), I(2000000000)}).GetInt();
  EXPECT_GE(far, 0);
  EXPECT_LE(far, 100);

  // The whole int range: draws spread over it instead of sticking to one end.
  const int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
  bool quarter[4] = {};
  for (int i = 0; i < 200; ++i) {
    const int64_t v = Call("RndIntRange", {I(kMin), I(kMax)}).GetInt();
    quarter[(v - int64_t(kMin)) >> 30] = true;
  }
  EXPECT_TRUE(quarter[0] && quarter[1] && quarter[2] && quarter[3]);

  // Floats: within the range, reproducible with a seed.
  kvlRandomFloatState() = 1u;
  for (int i = 0; i < 50; ++i) {
    const float f = Call("RndFloatRange", {F(-2.0f), F(3.0f)}).GetFloat();
    EXPECT_GE(f, -2.0f);
    EXPECT_LE(f, 3.0f);
  }
  uint32_t fs = 11u;
  for (int i = 0; i < 3; ++i) fs = fs * 214013u + 2531011u;
  const float third = float(double(10.0f) * double(fs) * 2.3283064370807974e-10) + 5.0f;
  EXPECT_EQ(Call("RndFloatRangeSeed", {F(5.0f), F(15.0f), I(11), I(2)}).GetFloat(), third);
}

// ---------------------------------------------------------------------------
// Strings and paths
// ---------------------------------------------------------------------------

TEST_F(KvlGlobalNatives, StringResults) {
  struct CASE {
    const char *fn;
    std::vector<kvlVAL> args;
    const char *expected;
    const char *error;  // a part of the raised message, or null
  };
  const CASE cases[] = {
      {"GetSubstring", {S("hello"), I(1), I(3)}, "ell", nullptr},
      {"GetSubstring", {S("hello"), I(2), I(-1)}, "llo", nullptr},
      {"GetSubstring", {S("hello"), I(3), I(10)}, "lo", nullptr},
      {"GetSubstring", {S("hello"), I(5), I(2)}, "", nullptr},
      {"GetSubstring", {S("hello"), I(6), I(1)}, "", "Attempt to get substring (6, 1) of string \"hello\""},
      {"GetSubstring", {S("hello"), I(-1), I(2)}, "", "Attempt to get substring (-1, 2)"},
      {"GetSubstring", {S("hello"), I(0), I(-2)}, "", "Attempt to get substring (0, -2)"},
      {"GetSubstring", {S(""), I(2147483647), I(-1)}, "", "Attempt to get substring"},
      {"ReplaceString", {S("a.b.c"), S("."), S("::")}, "a::b::c", nullptr},
      {"ReplaceString", {S("aaa"), S(""), S("x")}, "aaa", nullptr},
      {"ReplaceString", {S("aaa"), S("aa"), S("b")}, "ba", nullptr},
      {"StringTrim", {S(" \t x y \n")}, "x y", nullptr},
      {"StringToUpperCase", {S("abc\xc3\xa9")}, "ABC\xc3\xa9", nullptr},  // bytes from 128 on stay
      {"StringToLowerCase", {S("ABC\xc3\x89")}, "abc\xc3\x89", nullptr},
      {"StringToUpperCaseUTF8", {S("abc\xc3\xa9")}, "ABC\xc3\x89", nullptr},
      {"StringToLowerCaseUTF8", {S("\xc3\x80" "B")}, "\xc3\xa0" "b", nullptr},
      {"StringToUpperCaseUTF8", {S("\xff" "a")}, "", nullptr},  // not UTF-8: empty, no error
      {"StringToUpperCaseUTF8", {S("")}, "", nullptr},
      {"StringGetElement", {S("abc"), I(1)}, "b", nullptr},
      {"StringGetElement", {S("abc"), I(3)}, "", "Attempt to get wrong id (3) for string \"abc\""},
      {"StringGetElement", {S("abc"), I(-1)}, "", "Attempt to get wrong id (-1) for string \"abc\""},
      {"StringSetElement", {S("abc"), I(1), S("X")}, "aXc", nullptr},
      {"StringSetElement", {S("abc"), I(1), S("xy")}, "abc", "Attempt to set wrong value \"xy\" for string \"abc\""},
      {"StringSetElement", {S("abc"), I(3), S("X")}, "", "Attempt to set wrong id (3) for string \"abc\""},
      {"StringSetElement", {S(""), I(0), S("X")}, "", "Attempt to set wrong id (0) for string \"\""},
      {"PathName", {S("a|b|c")}, "a|b|", nullptr},
      {"PathName", {S("abc")}, "abc", nullptr},
      {"PathName", {S("ab|")}, "ab|", nullptr},
      {"PathName", {S("|x")}, "|", nullptr},
      {"PathName", {S("")}, "", nullptr},
      {"GetFileBaseName", {S("data/levels/town.kvo")}, "town", nullptr},
      {"GetFileBaseName", {S("c:/x/archive.tar.gz")}, "archive.tar", nullptr},
      {"GetFileBaseName", {S("d:readme.txt")}, "readme", nullptr},
      {"GetFileBaseName", {S("a\\b\\c.d")}, "c", nullptr},
      {"GetFileBaseName", {S("noext")}, "noext", nullptr},
      {"GetFileBaseName", {S(".cfg")}, "", nullptr},
      {"GetFileBaseName", {S("")}, "", nullptr},
      {"StringFormat", {S("%d-%s"), I(4), S("x")}, "4-x", nullptr},
  };
  for (const CASE &c : cases) {
    bool failed = false;
    Call(c.fn, c.args, failed);
    EXPECT_EQ(failed, c.error != nullptr) << c.fn << " " << c.expected << ": " << Message();
    if (c.error) {
      EXPECT_NE(Message().find(c.error), std::string::npos) << Message();
    }
    const kvlVAL r = Direct(c.fn, c.args);
    ASSERT_EQ(r.GetTag(), kvlVAL_STRING) << c.fn << " " << c.expected;
    EXPECT_STREQ(r.GetString().CStr(), c.expected) << c.fn;
  }
  // The index errors go to the error channel as well.
  EXPECT_TRUE(WasLogged("kvl/errors", "Attempt to get wrong id (3) for string \"abc\""));
}

TEST_F(KvlGlobalNatives, StringQueries) {
  struct CASE {
    const char *fn;
    std::vector<kvlVAL> args;
    int32_t tag;
    int32_t expected;  // int, or 0/1 for a bool
  };
  const CASE cases[] = {
      {"GetStringLength", {S("h\xc3\xa9llo")}, kvlVAL_INT, 6},  // bytes, not letters
      {"GetStringLength", {S("")}, kvlVAL_INT, 0},
      {"FindSubstring", {S("abc"), S("")}, kvlVAL_INT, 0},
      {"FindSubstring", {S(""), S("")}, kvlVAL_INT, -1},
      {"FindSubstring", {S("abcabc"), S("ca")}, kvlVAL_INT, 2},
      {"FindSubstring", {S("abc"), S("C")}, kvlVAL_INT, -1},
      {"FindSubstring", {S("ab"), S("abc")}, kvlVAL_INT, -1},
      {"HasSubstring", {S(""), S("")}, kvlVAL_BOOL, 0},
      {"HasSubstring", {S("abc"), S("bc")}, kvlVAL_BOOL, 1},
      {"HasSubstring", {S("abc"), S("B")}, kvlVAL_BOOL, 0},
      {"StringToInt", {S("0x1F")}, kvlVAL_INT, 31},
  };
  for (const CASE &c : cases) {
    const kvlVAL r = Call(c.fn, c.args);
    ASSERT_EQ(r.GetTag(), c.tag) << c.fn;
    EXPECT_EQ(c.tag == kvlVAL_BOOL ? int32_t(r.GetBool()) : r.GetInt(), c.expected) << c.fn;
  }
}

TEST_F(KvlGlobalNatives, Tokenize) {
  struct CASE {
    const char *text;
    const char *delimiters;
    std::vector<std::string> expected;
  };
  const CASE cases[] = {
      {" a, ,b,,c ", ",", {"a", "", "b", "c"}},
      {",,,", ",", {}},
      {"", ",", {}},
      {"x;y z", "; ", {"x", "y", "z"}},
      {"whole", "", {"whole"}},
  };
  for (const CASE &c : cases) {
    const kvlVAL r = Call("StringTokenize", {S(c.text), S(c.delimiters)});
    ASSERT_EQ(r.GetTag(), kvlVAL_OBJECT);
    kvlARRAY *array = kvlArrayFromRef(r.GetObjRef());
    ASSERT_NE(array, nullptr) << c.text;
    EXPECT_EQ(array->GetElementType().Get()->GetKind(), kvlTYPE_STRING);
    std::vector<std::string> got;
    for (int32_t i = 0; i < array->Count(); ++i) {
      kvlVAL v;
      ASSERT_FALSE(array->Get(i, v));
      got.push_back(v.GetString().CStr());
    }
    EXPECT_EQ(got, c.expected) << c.text;
  }
}

// ---------------------------------------------------------------------------
// Named objects
// ---------------------------------------------------------------------------

TEST_F(KvlGlobalNatives, NamedObjects) {
  kvlCLASS *item = Commit(NewClass("Item"));

  // Made by class name and registered under the name.
  kvlVAL made = Call("CreateObjectByClassName", {S("Item"), S("hero")});
  ASSERT_EQ(made.GetTag(), kvlVAL_OBJECT);
  ASSERT_NE(made.GetObject(), nullptr);
  EXPECT_EQ(made.GetObject()->GetClass(), item);
  EXPECT_TRUE(Call("HasObject", {S("hero")}).GetBool());
  EXPECT_EQ(Call("FindObject", {S("hero")}).GetObject(), made.GetObject());
  // Names match exactly, case included.
  kvlVAL other = Call("FindObject", {S("Hero")});
  EXPECT_EQ(other.GetTag(), kvlVAL_OBJECT);
  EXPECT_EQ(other.GetObject(), nullptr);
  EXPECT_FALSE(Call("HasObject", {S("Hero")}).GetBool());

  // A taken name: a new unnamed object and one warning.
  kvlVAL second = Call("CreateObjectByClassName", {S("Item"), S("hero")});
  ASSERT_NE(second.GetObject(), nullptr);
  EXPECT_NE(second.GetObject(), made.GetObject());
  EXPECT_EQ(Call("FindObject", {S("hero")}).GetObject(), made.GetObject());
  int warnings = 0;
  for (const std::string &t : Logged("kvl")) warnings += t == "object 'hero' already exist, new one added as unnamed";
  EXPECT_EQ(warnings, 1);
  // No name: a plain object.
  EXPECT_NE(Call("CreateObjectByClassName", {S("Item"), S("")}).GetObject(), nullptr);

  // An unknown class: a null object and a script error.
  bool failed = false;
  Call("CreateObjectByClassName", {S("NoSuchClass"), S("ghost")}, failed);
  EXPECT_TRUE(failed);
  EXPECT_NE(Message().find("NoSuchClass"), std::string::npos) << Message();
  const kvlVAL none = Direct("CreateObjectByClassName", {S("NoSuchClass"), S("ghost")});
  EXPECT_EQ(none.GetTag(), kvlVAL_OBJECT);
  EXPECT_EQ(none.GetObject(), nullptr);
  EXPECT_FALSE(Call("HasObject", {S("ghost")}).GetBool());

  // Destroying by name disposes the object; an unknown name changes nothing.
  Call("DestroyObjectByName", {S("nobody")});
  Call("DestroyObjectByName", {S("hero")});
  EXPECT_TRUE(made.GetObject()->IsDisposed());
  EXPECT_FALSE(Call("HasObject", {S("hero")}).GetBool());
  Call("DestroyObjectByName", {S("hero")});  // already gone

  // The global object of the running context.
  EXPECT_EQ(Call("GetGlobalObject", {}).GetObject(), global.Get());
}

// ---------------------------------------------------------------------------
// Reflection classes
// ---------------------------------------------------------------------------

class KvlReflectionNatives : public KvlGlobalNatives {
protected:
  void SetUp() override {
    KvlGlobalNatives::SetUp();
    kvlTYPE_INFO intType, floatType;
    intType.InitInt();
    floatType.InitFloat();
    item = NewClass("Item");
    item->AddVar("a", intType);
    item->AddScriptFunction("f");
    item->AddVar("b", floatType);
    item->AddScriptFunction("g");
    Commit(item);
  }
  kvlCLASS *item = nullptr;
};

TEST_F(KvlReflectionNatives, TypeInfoOfAClass) {
  const kvlOBJ_REF type = Call("CreateTypeInfo", {S("Item")}).GetObjRef();
  ASSERT_FALSE(type.IsNull());
  EXPECT_EQ(type->GetClass(), typeInfo);
  EXPECT_STREQ(Member(type, "GetName").GetString().CStr(), "Item");
  EXPECT_EQ(Member(type, "GetFieldsCount").GetInt(), 2);  // two variables, two functions

  // The walk: a, b, done.
  const kvlOBJ_REF it = Member(type, "GetFieldIterator").GetObjRef();
  ASSERT_FALSE(it.IsNull());
  std::vector<std::string> names, types;
  while (!Member(it, "IsDone").GetBool()) {
    const kvlOBJ_REF field = Member(it, "Value").GetObjRef();
    ASSERT_FALSE(field.IsNull());
    names.push_back(Member(field, "GetName").GetString().CStr());
    const kvlOBJ_REF fieldType = Member(field, "GetTypeInfo").GetObjRef();
    ASSERT_FALSE(fieldType.IsNull());
    types.push_back(Member(fieldType, "GetName").GetString().CStr());
    Member(it, "Next");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(types, (std::vector<std::string>{"int", "float"}));
  // Value of a finished walk is an error, not a silent null.
  bool failed = false;
  const kvlVAL past = Member(it, "Value", {}, failed);
  EXPECT_TRUE(failed);
  EXPECT_NE(Message().find("done"), std::string::npos) << Message();
  (void)past;

  // Fields by index and by name; misses are null references without errors.
  const kvlOBJ_REF b = Member(type, "GetField", {I(1)}).GetObjRef();
  ASSERT_FALSE(b.IsNull());
  EXPECT_STREQ(Member(b, "GetName").GetString().CStr(), "b");
  for (const kvlVAL &miss : {Member(type, "GetField", {I(2)}), Member(type, "GetField", {I(-1)}),
                             Member(type, "GetFieldByName", {S("f")}), Member(type, "GetFieldByName", {S("zz")})}) {
    EXPECT_EQ(miss.GetTag(), kvlVAL_OBJECT);
    EXPECT_EQ(miss.GetObject(), nullptr);
  }

  // GetName hands out a copy.
  kvlVAL name = Member(b, "GetName");
  name.SetString("changed");
  EXPECT_STREQ(Member(b, "GetName").GetString().CStr(), "b");
}

TEST_F(KvlReflectionNatives, ValuesThroughFieldInfo) {
  kvlOBJ_REF obj;
  ASSERT_FALSE(sys->MakeObj(nullptr, item, obj));
  const kvlOBJ_REF type = Call("CreateTypeInfo", {S("Item")}).GetObjRef();
  const kvlOBJ_REF a = Member(type, "GetFieldByName", {S("a")}).GetObjRef();
  ASSERT_FALSE(a.IsNull());
  Member(a, "SetValue", {O(obj), I(42)});
  const kvlVAL back = Member(a, "GetValue", {O(obj)});
  ASSERT_EQ(back.GetTag(), kvlVAL_INT);
  EXPECT_EQ(back.GetInt(), 42);

  // A null object: a script error, and the invalid value as the result.
  bool failed = false;
  Member(a, "GetValue", {O(kvlOBJ_REF())}, failed);
  EXPECT_TRUE(failed);
  EXPECT_NE(Message().find("null object"), std::string::npos) << Message();
  Member(a, "SetValue", {O(kvlOBJ_REF()), I(1)}, failed);
  EXPECT_TRUE(failed);
  // An object whose class has no such field raises the read error.
  kvlOBJ_REF stranger;
  ASSERT_FALSE(sys->MakeObj(nullptr, typeInfo, stranger));
  Member(a, "GetValue", {O(stranger)}, failed);
  EXPECT_TRUE(failed);
}

TEST_F(KvlReflectionNatives, TypesThatAreNotClasses) {
  const kvlOBJ_REF intType = Call("CreateTypeInfo", {S("int")}).GetObjRef();
  ASSERT_FALSE(intType.IsNull());
  EXPECT_STREQ(Member(intType, "GetName").GetString().CStr(), "int");
  EXPECT_EQ(Member(intType, "GetFieldsCount").GetInt(), 0);
  const kvlOBJ_REF it = Member(intType, "GetFieldIterator").GetObjRef();
  ASSERT_FALSE(it.IsNull());
  EXPECT_TRUE(Member(it, "IsDone").GetBool());

  // No such type: a null reference and no error.
  bool failed = true;
  const kvlVAL none = Call("CreateTypeInfo", {S("NoSuchType")}, failed);
  EXPECT_FALSE(failed);
  EXPECT_EQ(none.GetTag(), kvlVAL_OBJECT);
  EXPECT_EQ(none.GetObject(), nullptr);
}

TEST_F(KvlReflectionNatives, CountAndHostChecks) {
  const kvlOBJ_REF type = Call("CreateTypeInfo", {S("Item")}).GetObjRef();
  const kvlOBJ_REF it = Member(type, "GetFieldIterator").GetObjRef();
  kvlFIELD_ITERATOR *record = kvlGetNative<kvlFIELD_ITERATOR>(it.Get());
  ASSERT_NE(record, nullptr);
  const int32_t at = record->index;
  bool failed = false;
  Member(it, "Next", {I(1)}, failed);
  EXPECT_TRUE(failed);
  EXPECT_NE(Message().find("Arguments provided 1, expected 0"), std::string::npos) << Message();
  EXPECT_EQ(record->index, at);  // not moved

  // An object whose native part is gone.
  sys->DisposeObjRef(type);
  Member(type, "GetFieldsCount", {}, failed);
  EXPECT_TRUE(failed);
  EXPECT_NE(Message().find("has null or disposed host"), std::string::npos) << Message();
}

}  // namespace
