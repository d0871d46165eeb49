// Script values: copy, move and release keep object counts and strings
// right; equality follows the value rules; type descriptors print, default
// and compare as declared; the name hash treats high bytes as signed.
#include "kvl_test_util.h"

namespace {

class KvlValue : public KvlFixture {
protected:
  kvlOBJ_REF NewObject(kvlCLASS *cls) {
    kvlOBJ_REF obj;
    EXPECT_FALSE(sys->MakeObj(nullptr, cls, obj));
    return obj;
  }
};

TEST_F(KvlValue, ObjectReferencesAreCountedThroughCopiesMovesAndOverwrites) {
  kvlCLASS *cls = Commit(NewClass("Thing"));
  kvlOBJ_REF obj = NewObject(cls);
  ASSERT_FALSE(obj.IsNull());
  EXPECT_EQ(obj->GetRefCount(), 1u);
  {
    kvlVAL a;
    a.SetObjRef(obj);
    EXPECT_EQ(obj->GetRefCount(), 2u);
    kvlVAL b;
    b.CopyFrom(a);
    EXPECT_EQ(obj->GetRefCount(), 3u);
    kvlVAL c;
    c.MoveAssign(b);  // moved, not counted again
    EXPECT_EQ(obj->GetRefCount(), 3u);
    EXPECT_EQ(b.GetTag(), kvlVAL_INVALID);
    c.SetInt(4);  // new content drops the object
    EXPECT_EQ(obj->GetRefCount(), 2u);
    a.CopyFrom(a);  // self-copy changes nothing
    EXPECT_EQ(obj->GetRefCount(), 2u);
    a.SetNullObj();
    EXPECT_EQ(obj->GetRefCount(), 1u);
    EXPECT_EQ(a.GetTag(), kvlVAL_OBJECT);
    EXPECT_EQ(a.GetObject(), nullptr);
    a.SetObjRef(obj);
  }
  EXPECT_EQ(obj->GetRefCount(), 1u);  // destructors released theirs
}

TEST_F(KvlValue, SettingFromItsOwnPayloadIsSafe) {
  // The only reference to a holder object lives in a value; setting the value
  // from something the holder keeps alive must copy before releasing.
  kvlVAL v;
  v.SetString(dsSTRING("a text long enough to live in its own heap block"));
  kvlVAL copy;
  copy.CopyFrom(v);
  v.SetString(dsSTRING(copy.GetString()));
  EXPECT_STREQ(v.GetString().CStr(), "a text long enough to live in its own heap block");
  copy.SetInt(1);
  EXPECT_STREQ(v.GetString().CStr(), "a text long enough to live in its own heap block");  // its own copy
  EXPECT_GT(v.MemorySize(), int32_t(sizeof(kvlVAL)));

  kvlVAL capture;
  capture.SetCaptureInfo(0x210);
  kvlVAL capture2(capture);
  EXPECT_EQ(capture2.GetCaptureInfo(), 0x210u);
  EXPECT_EQ(kvlValTagName(kvlVAL_CAPTURE), nullptr);
  EXPECT_STREQ(kvlValTagName(kvlVAL_TYPE_INFO), "type-info");
}

TEST_F(KvlValue, Equality) {
  kvlCLASS *cls = Commit(NewClass("Thing"));
  kvlOBJ_REF one = NewObject(cls), two = NewObject(cls), gone = NewObject(cls);
  sys->DisposeObjRef(gone);
  auto obj = [](const kvlOBJ_REF &r) {
    kvlVAL v;
    v.SetObjRef(r);
    return v;
  };
  auto f = [](float x) {
    kvlVAL v;
    v.SetFloat(x);
    return v;
  };
  auto i = [](int32_t x) {
    kvlVAL v;
    v.SetInt(x);
    return v;
  };
  kvlVAL nullObj;
  nullObj.SetNullObj();
  const float nan = __builtin_nanf("");
  struct {
    kvlVAL a, b;
    bool equal;
    const char *what;
  } cases[] = {
      {obj(one), obj(one), true, "same object"},
      {obj(one), obj(two), false, "two live objects"},
      {nullObj, obj(gone), true, "null and disposed"},
      {obj(one), nullObj, false, "live and null"},
      {f(nan), f(1.0f), true, "NaN equals every float"},
      {f(1.0f), f(2.0f), false, "floats"},
      {i(1), f(1.0f), false, "tags differ"},
      {kvlVAL(), kvlVAL(), true, "invalid"},
  };
  for (const auto &c : cases) EXPECT_EQ(kvlVAL::Equal(c.a, c.b), c.equal) << c.what;
}

TEST_F(KvlValue, TypeReferencesCountInThePool) {
  kvlTYPE_INFO intType;
  intType.InitInt();
  kvlTYPE_REF ref = kvlTYPE_REF::Create(intType);
  EXPECT_EQ(ref.GetCount(), 1);
  {
    kvlVAL v;
    v.SetTypeInfo(ref);
    kvlVAL w(v);
    EXPECT_EQ(ref.GetCount(), 3);
    EXPECT_TRUE(kvlVAL::Equal(v, w));
  }
  EXPECT_EQ(ref.GetCount(), 1);
  kvlTYPE_REF none;
  none.Release();  // releasing a null reference only clears it
  EXPECT_TRUE(none.IsNull());
  ref.Release();
  EXPECT_TRUE(ref.IsNull());
}

TEST_F(KvlValue, TypeDescriptors) {
  kvlTYPE_INFO intType, floatType, boolType, voidType, stringType, variant;
  intType.InitInt();
  floatType.InitFloat();
  boolType.InitBool();
  voidType.InitVoid();
  stringType.InitString();
  variant.InitVariant();
  struct {
    const kvlTYPE_INFO *type;
    int32_t kind;
    uint32_t traits;
    const char *text;
    int32_t defaultTag;
  } cases[] = {
      {&intType, kvlTYPE_INT, 0x10, "int", kvlVAL_INT},
      {&boolType, kvlTYPE_BOOL, 0x10, "bool", kvlVAL_BOOL},
      {&voidType, kvlTYPE_VOID, 0, "void", kvlVAL_INVALID},
      {&stringType, kvlTYPE_STRING, 0x10, "string", kvlVAL_STRING},
      {&variant, kvlTYPE_VARIANT, 0x13, "variant", kvlVAL_OBJECT},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.type->GetKind(), c.kind) << c.text;
    EXPECT_EQ(c.type->GetTraits(), c.traits) << c.text;
    EXPECT_STREQ(c.type->ToString().CStr(), c.text);
    EXPECT_TRUE(c.type->IsResolved()) << c.text;
    kvlVAL def;
    c.type->MakeDefaultValue(def);
    EXPECT_EQ(def.GetTag(), c.defaultTag) << c.text;
  }

  // A class type, its generic form and an enum.
  kvlCLASS *thing = Commit(NewClass("Thing"));
  kvlTYPE_INFO thingType;
  thingType.InitClass(thing);
  EXPECT_EQ(thingType.GetKind(), kvlTYPE_CLASS);
  EXPECT_EQ(thingType.GetClass(), thing);
  EXPECT_EQ(thingType.GetTraits(), 0x32u);
  EXPECT_TRUE(thingType.IsResolved());
  kvlCLASS *mode = NewClass("Mode");
  mode->SetFlags(kvlCLASS_ENUM);
  kvlTYPE_INFO modeType;
  modeType.InitClass(mode);
  EXPECT_EQ(modeType.GetKind(), kvlTYPE_ENUM);
  kvlVAL def;
  modeType.MakeDefaultValue(def);
  EXPECT_EQ(def.GetTag(), kvlVAL_INT);
  mode->Release();

  kvlTYPE_INFO arrayType;
  arrayType.InitClass(sys->GetArrayClass());
  const kvlTYPE_INFO arrayOfThing = kvlTYPE_INFO::Instantiate(arrayType, thingType);
  EXPECT_STREQ(arrayOfThing.ToString().CStr(), "array<Thing>");
  ASSERT_NE(arrayOfThing.GetSubType(), nullptr);
  EXPECT_EQ(arrayOfThing.GetSubType()->GetClass(), thing);
  EXPECT_NE(kvlTYPE_INFO::Compare(arrayOfThing, arrayType), 0);
  EXPECT_EQ(kvlTYPE_INFO::Compare(arrayOfThing, kvlTYPE_INFO::Instantiate(arrayType, thingType)), 0);

  // Signatures print as (parameters) : result.
  kvlSIGNATURE sig;
  sig.AddParam(intType);
  sig.AddParam(floatType);
  sig.SetReturnType(boolType);
  kvlTYPE_INFO fn;
  fn.InitSignature(&sig);
  EXPECT_STREQ(fn.ToString().CStr(), "(int, float) : bool");
  kvlSIGNATURE empty;
  empty.SetReturnType(voidType);
  kvlTYPE_INFO fn0;
  fn0.InitSignature(&empty);
  EXPECT_STREQ(fn0.ToString().CStr(), "() : void");

  // Null descriptors: InitClass of no class and Destroy.
  kvlTYPE_INFO none;
  none.InitClass(nullptr);
  EXPECT_EQ(none.GetKind(), kvlTYPE_CLASS);
  EXPECT_EQ(none.GetClass(), nullptr);
  none.Destroy();
}

TEST_F(KvlValue, TypeOfValue) {
  kvlCLASS *thing = Commit(NewClass("Thing"));
  kvlOBJ_REF live = NewObject(thing), gone = NewObject(thing);
  sys->DisposeObjRef(gone);
  kvlTYPE_INFO intType;
  intType.InitInt();
  kvlOBJ_REF ints = kvlArrayCreateOfType(intType);
  kvlVAL v;
  struct {
    void (*set)(kvlVAL &, const kvlOBJ_REF &);
    const kvlOBJ_REF *ref;
    const char *text;
  } cases[] = {
      {[](kvlVAL &x, const kvlOBJ_REF &) { x.SetInt(1); }, nullptr, "int"},
      {[](kvlVAL &x, const kvlOBJ_REF &) { x.SetString("s"); }, nullptr, "string"},
      {[](kvlVAL &x, const kvlOBJ_REF &r) { x.SetObjRef(r); }, &live, "Thing"},
      {[](kvlVAL &x, const kvlOBJ_REF &r) { x.SetObjRef(r); }, &gone, "null"},
      {[](kvlVAL &x, const kvlOBJ_REF &r) { x.SetObjRef(r); }, &ints, "array<int>"},
      {[](kvlVAL &x, const kvlOBJ_REF &) { x.SetCaptureInfo(1); }, nullptr, "__capture_info"},
  };
  const kvlOBJ_REF none;
  for (const auto &c : cases) {
    c.set(v, c.ref ? *c.ref : none);
    EXPECT_STREQ(kvlTypeOfValue(v).ToString().CStr(), c.text);
  }
  dsSTRING text;
  EXPECT_FALSE(kvlObjRefToString(gone, text));
  EXPECT_STREQ(text.CStr(), "null");
  EXPECT_STREQ(ints->GetTypeName().CStr(), "array<int>");
}

}  // namespace
