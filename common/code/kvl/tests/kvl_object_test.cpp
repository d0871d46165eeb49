// Script objects: creation with native hooks, native initialisers and
// object-created hooks (success and abort), destruction exactly once at the
// last release or through the deferred list, hook inheritance and the block
// layout.
#include "kvl_test_util.h"

namespace {

// A native part that counts its lives.
struct COUNTED_HOST : kvlNATIVE_HOST {
  explicit COUNTED_HOST(int32_t v) : value(v) { ++constructed; }
  ~COUNTED_HOST() override { ++destroyed; }
  int32_t value;
  static inline int constructed = 0;
  static inline int destroyed = 0;
};

class KvlObject : public KvlFixture {
protected:
  void SetUp() override {
    KvlFixture::SetUp();
    COUNTED_HOST::constructed = COUNTED_HOST::destroyed = 0;
  }
  // A class whose objects carry a COUNTED_HOST built with value 7.
  kvlCLASS *HostedClass(const char *name, kvlCLASS *parent = nullptr) {
    kvlCLASS *cls = NewClass(name, parent);
    cls->SetNativeHooks(
        [](kvlCONTEXT *, kvlOBJECT *o) {
          new (o->GetHostBlock()) COUNTED_HOST(7);
          return false;
        },
        []() { return uint32_t(sizeof(COUNTED_HOST)); }, []() { return uint32_t(alignof(COUNTED_HOST)); });
    return cls;
  }
};

TEST_F(KvlObject, MakeObjBuildsTheNativePartAndTheLastReleaseDestroysItOnce) {
  kvlCLASS *cls = Commit(HostedClass("Lamp"));
  kvlOBJ_REF obj;
  ASSERT_FALSE(sys->MakeObj(nullptr, cls, obj));
  EXPECT_EQ(COUNTED_HOST::constructed, 1);
  ASSERT_NE(kvlGetNative<COUNTED_HOST>(obj), nullptr);
  EXPECT_EQ(kvlGetNative<COUNTED_HOST>(obj)->value, 7);
  kvlOBJ_REF copy = obj;
  obj.Reset();
  EXPECT_EQ(COUNTED_HOST::destroyed, 0);
  copy.Reset();
  EXPECT_EQ(COUNTED_HOST::destroyed, 1);

  // Disposed first, released later: the host goes at the dispose, once.
  ASSERT_FALSE(sys->MakeObj(nullptr, cls, obj));
  EXPECT_TRUE(sys->DisposeObjRef(obj));
  EXPECT_EQ(COUNTED_HOST::destroyed, 2);
  EXPECT_EQ(kvlObjRefNativePart(obj), nullptr);  // a disposed object has none
  EXPECT_TRUE(obj.IsDead());
  obj.Reset();
  EXPECT_EQ(COUNTED_HOST::destroyed, 2);
  EXPECT_EQ(kvlObjRefNativePart(kvlOBJ_REF()), nullptr);
}

TEST_F(KvlObject, CreateObjectTakesTheInitialisersNativePartAndName) {
  kvlCLASS *cls = Commit(HostedClass("Record"));
  kvlOBJECT_INIT init;
  const int32_t prepared = 42;
  init.nativeInit = [prepared](kvlCONTEXT *, kvlOBJECT *o) {
    new (o->GetHostBlock()) COUNTED_HOST(prepared);
    return false;
  };
  init.name = "record";
  kvlOBJ_REF obj;
  ASSERT_FALSE(sys->CreateObject(nullptr, cls, init, obj));
  EXPECT_EQ(COUNTED_HOST::constructed, 1);  // the class's hook did not run as well
  EXPECT_EQ(kvlGetNative<COUNTED_HOST>(obj)->value, 42);
  EXPECT_EQ(sys->FindNamedObject("record")->Get(), obj.Get());

  // A failing initialiser: nothing is stored and nothing leaks.
  kvlOBJECT_INIT failing;
  failing.nativeInit = [](kvlCONTEXT *, kvlOBJECT *) { return kvlReportRuntimeError("no record"); };
  kvlOBJ_REF out;
  EXPECT_TRUE(sys->CreateObject(nullptr, cls, failing, out));
  EXPECT_TRUE(out.IsNull());
  EXPECT_EQ(COUNTED_HOST::destroyed, 0);  // never built, never destroyed
  EXPECT_TRUE(sys->CreateObject(nullptr, nullptr, init, out));  // no class
  EXPECT_TRUE(out.IsNull());

  // A class whose binding never installed its hooks has no host block: the
  // initialiser is refused rather than run past the object.
  kvlCLASS *unbound = Commit(NewClass("Unbound"));
  EXPECT_TRUE(sys->CreateObject(nullptr, unbound, init, out));
  EXPECT_TRUE(out.IsNull());
  EXPECT_EQ(COUNTED_HOST::constructed, 1);
}

TEST_F(KvlObject, ObjectCreatedHooksComeFromTheNearestClassAndMayAbort) {
  kvlCLASS *base = HostedClass("Actor");
  std::vector<std::string> seen;
  base->SetCreateHook([&](kvlOBJECT *o) {
    seen.push_back(std::string("base:") + o->GetClass()->GetName());
    return false;
  });
  Commit(base);
  kvlCLASS *plain = Commit(NewClass("Soldier", base));
  kvlCLASS *picky = NewClass("Ghost", base);
  bool refuse = true;
  picky->SetCreateHook([&](kvlOBJECT *o) {
    // The native part is built before the hook runs.
    seen.push_back(kvlGetNative<COUNTED_HOST>(o) ? "ghost:hosted" : "ghost:empty");
    return refuse;
  });
  Commit(picky);

  kvlOBJ_REF a, b;
  EXPECT_FALSE(sys->MakeObj(nullptr, plain, a));
  EXPECT_EQ(kvlGetNative<COUNTED_HOST>(a)->value, 7);  // the parent's hooks were inherited
  EXPECT_TRUE(sys->MakeObj(nullptr, picky, b));
  EXPECT_TRUE(b.IsNull());
  EXPECT_EQ(seen, (std::vector<std::string>{"base:Soldier", "ghost:hosted"}));
  EXPECT_EQ(COUNTED_HOST::constructed, 2);
  EXPECT_EQ(COUNTED_HOST::destroyed, 1);  // the refused object is gone with its part
  refuse = false;
  EXPECT_FALSE(sys->MakeObj(nullptr, picky, b));
  EXPECT_FALSE(b.IsNull());
}

TEST_F(KvlObject, AnObjectHeldPastTheSystemsShutdownIsStillTornDown) {
  kvlCLASS *cls = Commit(HostedClass("Survivor"));
  kvlOBJ_REF obj;
  ASSERT_FALSE(sys->MakeObj(nullptr, cls, obj));
  kvlSystemDone();
  EXPECT_EQ(cls->GetSystem(), nullptr);
  EXPECT_EQ(COUNTED_HOST::destroyed, 0);
  obj.Reset();  // the class and the object go without the system
  EXPECT_EQ(COUNTED_HOST::destroyed, 1);
  ASSERT_TRUE(kvlSystemInit());  // for the fixture's teardown
}

TEST_F(KvlObject, NativeHooksInstallOnceAndSpareClassesWithTheirOwn) {
  kvlCLASS *root = NewClass("Root");
  kvlCLASS *own = NewClass("Own", root);
  kvlCLASS *below = NewClass("Below", own);
  kvlCLASS *other = NewClass("Other", root);
  own->SetNativeHooks(nullptr, []() { return 16u; }, nullptr);
  root->SetNativeHooks(nullptr, []() { return 8u; }, nullptr);
  root->SetNativeHooks(nullptr, []() { return 99u; }, nullptr);  // the first installation stays
  EXPECT_EQ(root->CallSizeHook(), 8u);
  EXPECT_EQ(other->CallSizeHook(), 8u);
  EXPECT_TRUE(other->GetFlags() & kvlCLASS_INHERITED_HOOKS);
  EXPECT_EQ(own->CallSizeHook(), 16u);
  EXPECT_EQ(below->CallSizeHook(), 16u);
  kvlCLASS *later = NewClass("Later", root);  // made after the installation
  EXPECT_EQ(later->CallSizeHook(), 8u);
  EXPECT_TRUE(later->GetFlags() & kvlCLASS_INHERITED_HOOKS);
  for (kvlCLASS *c : {later, other, below, own, root}) c->Release();
}

TEST_F(KvlObject, DeferredObjectsWaitForTheFlush) {
  kvlCLASS *cls = HostedClass("Particle");
  cls->MarkNativeSubtree();
  Commit(cls);
  kvlOBJ_REF obj;
  ASSERT_FALSE(sys->MakeObj(nullptr, cls, obj));
  EXPECT_TRUE(obj->TestFlags(kvlOBJ_DEFERRED));
  obj.Reset();
  EXPECT_EQ(sys->GetDeferredCount(), 1);
  EXPECT_EQ(COUNTED_HOST::destroyed, 0);
  sys->FlushDeferredDestruction();
  EXPECT_EQ(sys->GetDeferredCount(), 0);
  EXPECT_EQ(COUNTED_HOST::destroyed, 1);
}

TEST_F(KvlObject, VariablesStartWithTheirDefaultsAndInitialValues) {
  kvlCLASS *cls = NewClass("Counter");
  kvlTYPE_INFO intType, floatType, stringType;
  intType.InitInt();
  floatType.InitFloat();
  stringType.InitString();
  const int32_t count = cls->AddVar("count", intType);
  const int32_t scale = cls->AddVar("scale", floatType);
  const int32_t label = cls->AddVar("label", stringType);
  kvlVAL five;
  five.SetInt(5);
  cls->SetInitialValue(count, five);
  Commit(cls);
  kvlOBJ_REF obj;
  ASSERT_FALSE(sys->MakeObj(nullptr, cls, obj));
  kvlVAL v;
  EXPECT_FALSE(obj->GetVar(count, v));
  EXPECT_EQ(v.GetInt(), 5);
  EXPECT_FALSE(obj->GetVar(label, v));
  EXPECT_EQ(v.GetTag(), kvlVAL_STRING);

  // An int converts into a float variable; a string does not go into an int.
  EXPECT_FALSE(obj->SetVar(scale, five));
  EXPECT_FALSE(obj->GetVar(scale, v));
  EXPECT_EQ(v.GetTag(), kvlVAL_FLOAT);
  EXPECT_EQ(v.GetFloat(), 5.0f);
  kvlVAL text;
  text.SetString("x");
  EXPECT_TRUE(obj->SetVar(count, text));
  EXPECT_TRUE(WasLogged("kvl/errors", "can't convert value of type 'string' to 'int'"));
  EXPECT_FALSE(obj->SetVarByHash(kvlNameHash("label"), text));
  EXPECT_FALSE(obj->GetVarByHash(kvlNameHash("label"), v));
  EXPECT_STREQ(v.GetString().CStr(), "x");
}

TEST_F(KvlObject, TheObjectClassMembers) {
  kvlCLASS *base = Commit(NewClass("Vehicle"));
  kvlCLASS *car = Commit(NewClass("Car", base));
  kvlOBJ_REF obj;
  ASSERT_FALSE(sys->MakeObj(nullptr, car, obj));
  dsSTRING text;
  EXPECT_FALSE(kvlObjRefToString(obj, text));
  EXPECT_EQ(text, dsSTRING::Format("[%p : Car]", static_cast<void *>(obj.Get())));

  kvlVAL result, name;
  EXPECT_FALSE(obj->CallFunctionByHash(kvlNameHash("GetClassName"), 0, nullptr, &result));
  EXPECT_STREQ(result.GetString().CStr(), "Car");
  struct {
    const char *name;
    bool kind;
  } kinds[] = {{"Vehicle", true}, {"object", true}, {"Car", true}, {"array", false}};
  for (const auto &k : kinds) {
    name.SetString(k.name);
    EXPECT_FALSE(obj->CallFunctionByHash(kvlNameHash("IsKindOf"), 1, &name, &result)) << k.name;
    EXPECT_EQ(result.GetBool(), k.kind) << k.name;
  }
  name.SetString("Boat");
  EXPECT_TRUE(obj->CallFunctionByHash(kvlNameHash("IsKindOf"), 1, &name, &result));
  EXPECT_TRUE(WasLogged("kvl/errors", "unknown class 'Boat'"));

  // Dispose through the member disposes the object.
  EXPECT_FALSE(obj->CallFunctionByHash(kvlNameHash("Dispose"), 0, nullptr));
  EXPECT_TRUE(obj->IsDisposed());
}

TEST_F(KvlObject, AnOverriddenDisposeMustBeCalled) {
  kvlCLASS *cls = HostedClass("Resource");
  const int32_t dispose = cls->FindMemberByHash(kvlNameHash("Dispose"));
  kvlNATIVE_FUNCTION *own = nullptr;
  ASSERT_TRUE(cls->OverrideNativeFunction(dispose, &own));
  EXPECT_STREQ(own->GetName(), "Dispose");
  EXPECT_FALSE(cls->OverrideNativeFunction(cls->GetMemberCount() + 3));  // nothing inherited there
  Commit(cls);
  kvlOBJ_REF obj;
  ASSERT_FALSE(sys->MakeObj(nullptr, cls, obj));
  obj.Reset();  // dropped without calling its Dispose
  EXPECT_TRUE(WasLogged("kvl/errors", "object.Dispose was overriden in class 'Resource' and must be explicitly "
                                      "called before object destroy"));
  EXPECT_EQ(COUNTED_HOST::destroyed, 1);  // disposed all the same

  // Explicitly disposed first: nothing to report at the release.
  const size_t before = Logged("kvl/errors").size();
  ASSERT_FALSE(sys->MakeObj(nullptr, cls, obj));
  EXPECT_TRUE(sys->DisposeObjRef(obj));
  obj.Reset();
  EXPECT_EQ(Logged("kvl/errors").size(), before);
  EXPECT_EQ(COUNTED_HOST::destroyed, 2);
}

TEST_F(KvlObject, BlockLayout) {
  struct {
    uint32_t hostSize;
    uint32_t hostAlign;  // 0: no alignment hook
    int32_t slots;
    uint32_t hostOffset, varOffset, size, align;
  } cases[] = {
      {40, 16, 3, 64, 104, 200, 16},   // header rounded to 16, variables at the host's end rounded to 8
      {40, 0, 3, 64, 104, 200, 8},     // no alignment hook
      {8, 128, 0, 128, 136, 136, 128}, // the header rounded up to 128
      {0, 0, 0, 64, 64, 64, 8},        // the header alone
      {12, 4, 0, 64, 76, 76, 8},       // no rounding to 8 without variables
      {12, 4, 1, 64, 80, 112, 8},      // rounded to 8 with variables
  };
  kvlTYPE_INFO intType;
  intType.InitInt();
  for (const auto &c : cases) {
    kvlCLASS *cls = NewClass("Layout");
    const uint32_t size = c.hostSize, align = c.hostAlign;
    cls->SetNativeHooks(nullptr, [size]() { return size; },
                        align ? kvlSIZE_HOOK([align]() { return align; }) : kvlSIZE_HOOK());
    for (int32_t s = 0; s < c.slots; ++s) cls->AddVar("v", intType);
    EXPECT_EQ(cls->GetHostOffset(), c.hostOffset) << c.hostSize << "/" << c.hostAlign;
    EXPECT_EQ(cls->GetVarOffset(), c.varOffset) << c.hostSize << "/" << c.hostAlign;
    EXPECT_EQ(cls->GetInstanceSize(), c.size) << c.hostSize << "/" << c.hostAlign;
    EXPECT_EQ(cls->GetInstanceAlign(), c.align) << c.hostSize << "/" << c.hostAlign;
    cls->Release();
  }
}

}  // namespace
