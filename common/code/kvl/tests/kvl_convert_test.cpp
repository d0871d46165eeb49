// Value conversions by tag and destination kind with their texts, and the
// parse, format and constant-list natives.
#include <string>
#include <vector>

#include "kvl_test_util.h"

namespace {

class KvlConvert : public KvlFixture {
protected:
  std::string LastError() {
    std::string m = kvlGetNativeError().message.CStr();
    const size_t cut = m.find("} : ");
    return m.size() && m[0] == '{' && cut != std::string::npos ? m.substr(cut + 4) : m;
  }
  // The value as "tag:text" for comparing results in one table.
  static std::string Show(const kvlVAL &v) {
    char buf[64];
    switch (v.GetTag()) {
      case kvlVAL_INT: std::snprintf(buf, sizeof(buf), "int:%d", v.GetInt()); return buf;
      case kvlVAL_BOOL: return v.GetBool() ? "bool:true" : "bool:false";
      case kvlVAL_FLOAT: std::snprintf(buf, sizeof(buf), "float:%.9g", double(v.GetFloat())); return buf;
      case kvlVAL_STRING: return std::string("string:") + v.GetString().CStr();
      case kvlVAL_OBJECT: return v.GetObject() ? "object" : "object:null";
      default: return "invalid";
    }
  }
};

kvlTYPE_INFO TypeOfKind(int32_t kind) {
  kvlTYPE_INFO t;
  switch (kind) {
    case kvlTYPE_INT: t.InitInt(); break;
    case kvlTYPE_BOOL: t.InitBool(); break;
    case kvlTYPE_FLOAT: t.InitFloat(); break;
    case kvlTYPE_STRING: t.InitString(); break;
    case kvlTYPE_VARIANT: t.InitVariant(); break;
    case kvlTYPE_VOID: t.InitVoid(); break;
    default: break;
  }
  return t;
}

kvlVAL MakeInt(int32_t v) {
  kvlVAL x;
  x.SetInt(v);
  return x;
}
kvlVAL MakeBool(bool v) {
  kvlVAL x;
  x.SetBool(v);
  return x;
}
kvlVAL MakeFloat(float v) {
  kvlVAL x;
  x.SetFloat(v);
  return x;
}
kvlVAL MakeString(const char *v) {
  kvlVAL x;
  x.SetString(v);
  return x;
}
kvlVAL MakeNull() {
  kvlVAL x;
  x.SetNullObj();
  return x;
}

TEST_F(KvlConvert, EveryTagToEveryScalarKind) {
  // expected: the converted value, or "!" + the conversion error text.
  struct CASE {
    kvlVAL value;
    int32_t kind;
    const char *expected;
  } const cases[] = {
      {MakeInt(0), kvlTYPE_BOOL, "bool:false"},
      {MakeInt(-5), kvlTYPE_BOOL, "bool:true"},
      {MakeInt(7), kvlTYPE_FLOAT, "float:7"},
      {MakeInt(16777217), kvlTYPE_FLOAT, "float:16777216"},  // nearest float
      {MakeInt(-2147483647 - 1), kvlTYPE_STRING, "string:-2147483648"},
      {MakeInt(3), kvlTYPE_INT, "int:3"},
      {MakeInt(3), kvlTYPE_VARIANT, "int:3"},
      {MakeInt(3), kvlTYPE_VOID, "!Can't convert value of type 'int' to type 'void'"},
      {MakeBool(true), kvlTYPE_FLOAT, "float:1"},
      {MakeBool(true), kvlTYPE_INT, "int:1"},
      {MakeBool(false), kvlTYPE_STRING, "string:false"},
      {MakeBool(true), kvlTYPE_STRING, "string:true"},
      {MakeFloat(2.9f), kvlTYPE_INT, "int:2"},
      {MakeFloat(-2.9f), kvlTYPE_INT, "int:-2"},
      {MakeFloat(1e10f), kvlTYPE_INT, "int:2147483647"},
      {MakeFloat(-1e10f), kvlTYPE_INT, "int:-2147483648"},
      {MakeFloat(__builtin_nanf("")), kvlTYPE_INT, "int:0"},
      {MakeFloat(0.1f), kvlTYPE_STRING, "string:0.1"},
      {MakeFloat(1e20f), kvlTYPE_STRING, "string:1e+20"},
      {MakeFloat(100000.0f), kvlTYPE_STRING, "string:100000"},
      {MakeFloat(1234567.0f), kvlTYPE_STRING, "string:1.23457e+06"},
      {MakeFloat(1.5f), kvlTYPE_BOOL, "!Can't convert value of type 'float' to type 'bool'"},
      {MakeString("12"), kvlTYPE_INT, "!Can't convert value of type 'string' to type 'int'"},
      {MakeString("x"), kvlTYPE_STRING, "string:x"},
      {MakeString("x"), kvlTYPE_VARIANT, "string:x"},
      {MakeNull(), kvlTYPE_STRING, "string:null"},
      {MakeNull(), kvlTYPE_INT, "!Can't convert value of type 'null' to type 'int'"},
      {MakeNull(), kvlTYPE_VARIANT, "object:null"},
  };
  for (const CASE &c : cases) {
    kvlVAL v(c.value);
    const std::string before = Show(v);
    kvlClearNativeError();
    const bool failed = v.ConvertTo(nullptr, TypeOfKind(c.kind));
    const std::string want = c.expected;
    if (want[0] == '!') {
      EXPECT_TRUE(failed) << want;
      EXPECT_EQ(LastError(), want.substr(1));
      EXPECT_EQ(Show(v), before) << "a failed conversion leaves the value";
      EXPECT_EQ(kvlGetNativeError().code, 5);
    } else {
      EXPECT_FALSE(failed) << want;
      EXPECT_EQ(Show(v), want);
    }
  }
}

TEST_F(KvlConvert, ObjectsToTextAndClasses) {
  kvlCLASS *base = Commit(NewClass("Base"));
  kvlCLASS *derived = Commit(NewClass("Derived", base));
  kvlCLASS *other = Commit(NewClass("Other"));
  kvlOBJ_REF obj;
  ASSERT_FALSE(sys->MakeObj(nullptr, derived, obj));
  kvlTYPE_INFO baseType, otherType;
  baseType.InitClass(base);
  otherType.InitClass(other);

  kvlVAL v;
  v.SetObjRef(obj);
  EXPECT_FALSE(v.ConvertTo(nullptr, baseType));  // up the hierarchy: kept
  EXPECT_EQ(v.GetObject(), obj.Get());
  EXPECT_TRUE(v.ConvertTo(nullptr, otherType));
  EXPECT_EQ(LastError(), "ToString failed: can't convert object value of class 'Derived' to class 'Other'");
  EXPECT_EQ(v.GetObject(), obj.Get());
  kvlVAL null = MakeNull();
  EXPECT_FALSE(null.ConvertTo(nullptr, otherType));  // null goes into any class

  // To string: through ToString, "[%p : %s]" for a class that does not
  // override it; the value's reference goes with the old payload.
  const uint32_t refs = obj->GetRefCount();
  EXPECT_FALSE(v.ConvertTo(nullptr, TypeOfKind(kvlTYPE_STRING)));
  ASSERT_EQ(v.GetTag(), kvlVAL_STRING);
  EXPECT_EQ(std::string(v.GetString().CStr()), std::string(dsSTRING::Format("[%p : Derived]", static_cast<void *>(obj.Get())).CStr()));
  EXPECT_EQ(obj->GetRefCount(), refs - 1);
  kvlVAL again;
  again.SetObjRef(obj);
  EXPECT_TRUE(again.ConvertTo(nullptr, TypeOfKind(kvlTYPE_FLOAT)));
  EXPECT_EQ(LastError(), "Can't convert value of type 'Derived' to type 'float'");
  EXPECT_EQ(kvlBoolToString(true), "true");
}

TEST_F(KvlConvert, ParseNatives) {
  kvlVAL r;
  struct {
    kvlNATIVE_THUNK native;
    const char *text;
    const char *expected;  // "!" + error for a failure (the result still stored)
  } const cases[] = {
      {kvlNativeStringToInt, "0x1F", "int:31"},
      {kvlNativeStringToInt, "0x", "int:0"},
      {kvlNativeStringToInt, " -12", "int:-12"},
      {kvlNativeStringToInt, "12abc", "int:12"},
      {kvlNativeStringToInt, "x5", "!Attempt to parse incorrect string 'x5' to int"},
      {kvlNativeStringToInt, "", "!Attempt to parse incorrect string '' to int"},
      {kvlNativeStringToFloat, "2.5", "float:2.5"},
      {kvlNativeStringToFloat, "pi", "!Attempt to parse incorrect string 'pi' to float"},
      {kvlNativeStringToBool, "  TRUE ", "bool:true"},
      {kvlNativeStringToBool, "false", "bool:false"},
      {kvlNativeStringToBool, "yes", "!Attempt to parse incorrect string 'yes' to bool"},
  };
  for (const auto &c : cases) {
    kvlVAL arg = MakeString(c.text);
    r.Release();
    kvlSetNativeError(5, "stale");  // the natives clear it first
    const bool failed = c.native(sys->GetMainContext(), nullptr, 1, &arg, &r);
    const std::string want = c.expected;
    EXPECT_EQ(failed, want[0] == '!') << c.text;
    if (failed) {
      EXPECT_EQ(LastError(), want.substr(1));
      EXPECT_NE(r.GetTag(), kvlVAL_INVALID) << "the default result is stored";
    } else {
      EXPECT_EQ(Show(r), want) << c.text;
    }
  }
  // The wrong number of arguments is refused.
  kvlVAL two[2] = {MakeString("1"), MakeString("2")};
  EXPECT_TRUE(kvlNativeStringToInt(sys->GetMainContext(), nullptr, 2, two, &r));
}

TEST_F(KvlConvert, EnumsAndConstants) {
  kvlTYPE_INFO intType;
  intType.InitInt();
  kvlCLASS *mode = NewClass("Mode");
  mode->SetFlags(kvlCLASS_ENUM);
  mode->SetModuleName(dsStrIdFromCStr("game.modes"));
  mode->AddConst("A", intType, MakeInt(0));
  mode->AddConst("B", intType, MakeInt(5));
  mode->AddConst("C", intType, MakeInt(5));
  Commit(mode);
  kvlTYPE_INFO modeType;
  modeType.InitClass(mode);
  EXPECT_EQ(kvlEnumValueName(modeType, 5), "B");  // the first of two
  EXPECT_EQ(kvlEnumValueName(modeType, 9), "9");

  kvlVAL args[2];
  args[0].SetTypeInfo(kvlTYPE_REF::Create(modeType));
  kvlVAL r;
  struct {
    const char *text;
    const char *expected;
  } const parses[] = {{"2", "int:2"},
                      {" 3", "int:3"},
                      {"3x", "int:3"},
                      {"B", "int:5"},
                      {"b", "!Attempt to parse incorrect string 'b' to enum. In File: game.modes"}};
  for (const auto &p : parses) {
    args[1].SetString(p.text);
    r.Release();
    const bool failed = kvlNativeStringToEnum(nullptr, nullptr, 2, args, &r);
    const std::string want = p.expected;
    EXPECT_EQ(failed, want[0] == '!') << p.text;
    if (failed) {
      EXPECT_EQ(LastError(), want.substr(1));
      EXPECT_EQ(r.GetTag(), kvlVAL_INVALID) << "result untouched";
    } else {
      EXPECT_EQ(Show(r), want);
    }
  }
  kvlVAL notEnum[2];
  notEnum[0].SetTypeInfo(kvlTYPE_REF::Create(intType));
  notEnum[1].SetString("A");
  EXPECT_TRUE(kvlNativeStringToEnum(nullptr, nullptr, 2, notEnum, &r));
  EXPECT_EQ(LastError(), "Attempt to parse incorrect enum type 'int'");

  // Constant lists: the enum's values in order; an empty list for int.
  ASSERT_FALSE(kvlNativeGetClassConsts(nullptr, nullptr, 1, args, &r));
  kvlARRAY *list = kvlArrayFromRef(r.GetObjRef());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Count(), 3);
  EXPECT_EQ(kvlArrayAt(list, 1)->GetInt(), 5);
  EXPECT_EQ(list->GetElementType().Get()->GetKind(), kvlTYPE_VARIANT);
  ASSERT_FALSE(kvlNativeGetClassConsts(nullptr, nullptr, 1, notEnum, &r));
  EXPECT_EQ(kvlArrayFromRef(r.GetObjRef())->Count(), 0);
  kvlVAL nullObject = MakeNull();
  ASSERT_FALSE(kvlNativeGetObjectConsts(sys->GetMainContext(), nullptr, 1, &nullObject, &r));
  EXPECT_EQ(kvlArrayFromRef(r.GetObjRef())->Count(), 0);
}

TEST_F(KvlConvert, StringFormat) {
  struct CASE {
    const char *format;
    std::vector<kvlVAL> values;
    const char *expected;  // "!" + error
  } const cases[] = {
      {"%d%%", {MakeInt(5)}, "5%"},
      {"100%%", {}, "100%%"},  // no conversions: the format as written
      {"%d", {MakeBool(true)}, "1"},
      {"[%5.2f|%-4s|%x|%ld]", {MakeFloat(3.14159f), MakeString("ab"), MakeInt(255), MakeInt(-3)}, "[ 3.14|ab  |ff|-3]"},
      {"%s", {MakeString(std::string(600, 'y').c_str())}, nullptr},
      {"%d", {MakeFloat(1.0f)}, "!Argument type mismatch"},
      {"%d %d", {MakeInt(1)}, "!Wrong count provided for format string"},
      {"%s", {MakeNull()}, "!Wrong count provided for format string"},  // a trailing null is dropped
      {"%d", {MakeInt(1), MakeNull(), MakeInt(2)},
       "!Error building kvlVAL arguments list: Invalid kvlVAL type: object (for format string '%d')"},
      {"%q", {MakeInt(1)}, "!Undefined symbol"},
  };
  for (const CASE &c : cases) {
    std::vector<kvlVAL> args;
    args.push_back(MakeString(c.format));
    for (const kvlVAL &v : c.values) args.push_back(v);
    kvlVAL r;
    kvlClearNativeError();
    const bool failed = kvlNativeStringFormat(nullptr, nullptr, int32_t(args.size()), args.data(), &r);
    if (!c.expected) {
      ASSERT_FALSE(failed);
      EXPECT_EQ(std::string(r.GetString().CStr()), std::string(600, 'y'));
      continue;
    }
    const std::string want = c.expected;
    EXPECT_EQ(failed, want[0] == '!') << c.format;
    if (failed) EXPECT_EQ(LastError().rfind(want.substr(1), 0), 0u) << LastError();
    else EXPECT_EQ(std::string(r.GetString().CStr()), want) << c.format;
  }

  // More values than a format can take raise an error instead of running
  // past the list of argument kinds.
  std::vector<kvlVAL> many;
  std::string format;
  many.push_back(kvlVAL());
  for (int32_t i = 0; i < kvlFORMAT_MAX_VALUES + 1; ++i) {
    many.push_back(MakeInt(i));
    format += "%d";
  }
  many[0].SetString(format.c_str());
  kvlVAL r;
  EXPECT_TRUE(kvlNativeStringFormat(nullptr, nullptr, int32_t(many.size()), many.data(), &r));
  EXPECT_NE(LastError().find("too many values (17, at most 16)"), std::string::npos) << LastError();
  EXPECT_EQ(r.GetTag(), kvlVAL_INVALID);
}

TEST_F(KvlConvert, FormatNativesBindWhenTheLibraryDeclaresThem) {
  // A module bringing a global StringToInt gets the native bound at commit.
  kvlCLASS *global = sys->GetGlobalClass();
  kvlNATIVE_FUNCTION *fn = nullptr;
  global->AddNativeFunction("StringToInt", kvlNameHash("StringToInt"), &fn);
  sys->AddPendingFunction(kvlNameHash("StringToInt"), fn, sys->GetPendingModule("lib"));
  sys->CommitLinked();
  EXPECT_EQ(fn->thunk, &kvlNativeStringToInt);
}

}  // namespace
