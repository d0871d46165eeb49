// The built-in math and string natives: bound when a module declares them
// with the right signature, refused otherwise, and their results through the
// global object.
#include <cmath>

#include "kvl_test_util.h"

namespace {

class KvlBuiltinNatives : public KvlFixture {
protected:
  static kvlTYPE_INFO Type(char code) {
    kvlTYPE_INFO t;
    switch (code) {
      case 'f': t.InitFloat(); break;
      case 'i': t.InitInt(); break;
      case 'b': t.InitBool(); break;
      case 's': t.InitString(); break;
      default: t.InitVariant(); break;
    }
    return t;
  }
  // Declares name with the shape (result, then parameters: "f:ff").
  kvlNATIVE_FUNCTION *Declare(const char *name, const char *shape) {
    kvlNATIVE_DECLARER d(sys->GetGlobalClass(), kvlNameHash(name), name);
    for (const char *p = shape + 2; *p; ++p) d.AddArgument("a", Type(*p));
    d.SetReturnType(Type(shape[0]));
    d.Finish();
    sys->AddPendingFunction(kvlNameHash(name), d.GetFunction(), sys->GetPendingModule("lib"));
    sys->CommitLinked();
    return d.GetFunction();
  }
  kvlVAL Call(const char *name, std::vector<kvlVAL> args) {
    kvlVAL r;
    EXPECT_FALSE(sys->GetMainContext()->GetGlobalObject()->CallFunctionByHash(kvlNameHash(name), int32_t(args.size()),
                                                                              args.data(), &r))
        << name << ": " << kvlGetNativeError().message.CStr();
    return r;
  }
  static kvlVAL F(float v) { kvlVAL r; r.SetFloat(v); return r; }
  static kvlVAL I(int32_t v) { kvlVAL r; r.SetInt(v); return r; }
  static kvlVAL S(const char *v) { kvlVAL r; r.SetString(v); return r; }
};

TEST_F(KvlBuiltinNatives, MathResults) {
  const struct {
    const char *name, *shape;
    std::vector<float> args;
    float expected;
  } cases[] = {
      {"AbsFloat", "f:f", {-2.5f}, 2.5f},      {"Sin", "f:f", {0.5f}, std::sin(0.5f)},
      {"ACos", "f:f", {2.0f}, 0.0f},           {"ATan2", "f:ff", {1.0f, 1.0f}, 0.78539819f},
      {"Deg2Rad", "f:f", {180.0f}, 3.14159274f}, {"FracFloat", "f:f", {-2.25f}, -0.25f},
      {"IntFloat", "f:f", {-2.75f}, -2.0f},    {"SqrtFloat", "f:f", {-4.0f}, 0.0f},
      {"RoundFloat", "f:ff", {2.26f, 0.5f}, 2.5f}, {"ClampFloat", "f:fff", {5.0f, 0.0f, 1.0f}, 1.0f},
      {"RemapFloat", "f:fffff", {5.0f, 0.0f, 10.0f, 100.0f, 200.0f}, 150.0f},
      {"SignFloat", "f:f", {-0.1f}, -1.0f},    {"Pow", "f:ff", {2.0f, 10.0f}, 1024.0f},
  };
  for (const auto &c : cases) {
    kvlNATIVE_FUNCTION *fn = Declare(c.name, c.shape);
    ASSERT_NE(fn->thunk, nullptr) << c.name;
    std::vector<kvlVAL> args;
    for (float a : c.args) args.push_back(F(a));
    EXPECT_FLOAT_EQ(Call(c.name, args).GetFloat(), c.expected) << c.name;
  }
  Declare("AbsInt", "i:i");
  EXPECT_EQ(Call("AbsInt", {I(INT32_MIN)}).GetInt(), INT32_MAX);  // no overflow
  Declare("ClampInt", "i:iii");
  EXPECT_EQ(Call("ClampInt", {I(-5), I(0), I(9)}).GetInt(), 0);
  Declare("MaxInt", "i:ii");
  EXPECT_EQ(Call("MaxInt", {I(3), I(7)}).GetInt(), 7);
}

TEST_F(KvlBuiltinNatives, StringResults) {
  Declare("FindSubstring", "i:ss");
  EXPECT_EQ(Call("FindSubstring", {S("banana"), S("na")}).GetInt(), 2);
  EXPECT_EQ(Call("FindSubstring", {S("banana"), S("x")}).GetInt(), -1);
  Declare("GetSubstring", "s:sii");
  EXPECT_STREQ(Call("GetSubstring", {S("banana"), I(2), I(100)}).GetString().CStr(), "nana");
  EXPECT_STREQ(Call("GetSubstring", {S("banana"), I(9), I(1)}).GetString().CStr(), "");
  Declare("ReplaceString", "s:sss");
  EXPECT_STREQ(Call("ReplaceString", {S("a-b-c"), S("-"), S("--")}).GetString().CStr(), "a--b--c");
  EXPECT_STREQ(Call("ReplaceString", {S("abc"), S(""), S("x")}).GetString().CStr(), "abc");
  Declare("StringTrim", "s:s");
  EXPECT_STREQ(Call("StringTrim", {S("  hi \n")}).GetString().CStr(), "hi");
  Declare("StringToUpperCase", "s:s");
  EXPECT_STREQ(Call("StringToUpperCase", {S("grüße")}).GetString().CStr(), "GRÜßE");
  Declare("HasObject", "b:s");
  EXPECT_FALSE(Call("HasObject", {S("nobody")}).GetBool());
  Declare("GetStringLength", "i:s");
  EXPECT_EQ(Call("GetStringLength", {S("four")}).GetInt(), 4);
}

TEST_F(KvlBuiltinNatives, AWrongDeclarationIsReported) {
  // Sin declared as int (int), Tan with two parameters: the checker reports
  // the mismatch when the module binds them.
  Declare("Sin", "i:i");
  Declare("Tan", "f:ff");
  Declare("Cos", "f:f");  // matches: nothing reported
  const std::vector<std::string> errors = Logged("kvl/errors");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("Argument 'a' type mismatch while binding function"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("C++ = float, KVL = int"), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("Arguments count mismatch"), std::string::npos) << errors[1];
}

}  // namespace
