// Type compatibility: the conversion table and its rules, and the variable
// writes that follow it.
#include "kvl_test_util.h"

#include "kvl/runtime/kvl_type_compat.h"

namespace {

class KvlTypeCompat : public KvlFixture {
protected:
  kvlTYPE_INFO Simple(void (kvlTYPE_INFO::*init)()) {
    kvlTYPE_INFO t;
    (t.*init)();
    return t;
  }
};

TEST_F(KvlTypeCompat, TableCells) {
  const kvlTYPE_INFO i = Simple(&kvlTYPE_INFO::InitInt), f = Simple(&kvlTYPE_INFO::InitFloat),
                     b = Simple(&kvlTYPE_INFO::InitBool), s = Simple(&kvlTYPE_INFO::InitString),
                     n = Simple(&kvlTYPE_INFO::InitNull), u = Simple(&kvlTYPE_INFO::InitUndef),
                     v = Simple(&kvlTYPE_INFO::InitVariant), vd = Simple(&kvlTYPE_INFO::InitVoid);
  struct {
    const kvlTYPE_INFO *target, *source;
    uint8_t bits;
    const char *what;
  } cases[] = {
      {&f, &i, 7, "int into float converts implicitly"},
      {&i, &f, 1, "float into int only explicitly"},
      {&s, &n, 7, "null into string implicitly"},
      {&s, &b, 1, "bool into string explicitly"},
      {&s, &vd, 0, "void never into string"},
      {&i, &u, 7, "undef checked at run time"},
      {&u, &s, 5, "anything storable into undef"},
      {&v, &f, 5, "anything into variant"},
      {&i, &s, 0, "string into int: no"},
  };
  for (const auto &c : cases) EXPECT_EQ(kvlTypeConversion(*c.target, *c.source), c.bits) << c.what;
  EXPECT_TRUE(kvlTypeNeedsConversion(f, i));
  EXPECT_FALSE(kvlTypeNeedsConversion(i, i));
}

TEST_F(KvlTypeCompat, ClassesEnumsAndGenerics) {
  kvlCLASS *base = Commit(NewClass("Base"));
  kvlCLASS *derived = Commit(NewClass("Derived", base));
  kvlCLASS *sibling = Commit(NewClass("Sibling", base));
  kvlTYPE_INFO tb, td, ts;
  tb.InitClass(base);
  td.InitClass(derived);
  ts.InitClass(sibling);
  EXPECT_TRUE(kvlTypeIsImplicitlyConvertible(tb, td));   // derived into base
  EXPECT_FALSE(kvlTypeIsImplicitlyConvertible(td, tb));  // base into derived only explicitly
  EXPECT_TRUE(kvlTypeIsExplicitlyConvertible(td, tb));
  EXPECT_FALSE(kvlTypeIsExplicitlyConvertible(td, ts));  // unrelated

  kvlCLASS *modeA = NewClass("ModeA");
  modeA->SetFlags(kvlCLASS_ENUM);
  kvlCLASS *modeB = NewClass("ModeB");
  modeB->SetFlags(kvlCLASS_ENUM);
  kvlTYPE_INFO ea, ea2, eb, i;
  ea.InitClass(modeA);
  ea2.InitClass(modeA);
  eb.InitClass(modeB);
  i.InitInt();
  EXPECT_EQ(kvlTypeConversion(ea, ea2), 5);
  EXPECT_EQ(kvlTypeConversion(ea, eb), 1);  // different enums: explicit only
  EXPECT_EQ(kvlTypeConversion(i, ea), 5);
  EXPECT_EQ(kvlTypeConversion(ea, i), 1);
  modeA->Release();
  modeB->Release();

  // Arrays of different element types do not convert.
  kvlTYPE_INFO arrayType, f;
  arrayType.InitClass(sys->GetArrayClass());
  f.InitFloat();
  EXPECT_FALSE(kvlTypeIsExplicitlyConvertible(kvlTYPE_INFO::Instantiate(arrayType, i),
                                              kvlTYPE_INFO::Instantiate(arrayType, f)));
  EXPECT_TRUE(kvlTypeIsImplicitlyConvertible(kvlTYPE_INFO::Instantiate(arrayType, i),
                                             kvlTYPE_INFO::Instantiate(arrayType, i)));
}

TEST_F(KvlTypeCompat, VariableWritesFollowTheTable) {
  kvlCLASS *base = Commit(NewClass("Base"));
  kvlCLASS *other = Commit(NewClass("Other"));
  kvlCLASS *mode = NewClass("Mode");
  mode->SetFlags(kvlCLASS_ENUM);
  kvlCLASS *holder = NewClass("Holder");
  kvlTYPE_INFO baseType, stringType, modeType;
  baseType.InitClass(base);
  stringType.InitString();
  modeType.InitClass(mode);
  const int32_t target = holder->AddVar("target", baseType);
  const int32_t label = holder->AddVar("label", stringType);
  const int32_t m = holder->AddVar("mode", modeType);
  Commit(holder);
  kvlOBJ_REF obj, stranger;
  ASSERT_FALSE(sys->MakeObj(nullptr, holder, obj));
  ASSERT_FALSE(sys->MakeObj(nullptr, other, stranger));

  kvlVAL v;
  v.SetObjRef(stranger);
  EXPECT_TRUE(obj->SetVar(target, v));
  EXPECT_TRUE(WasLogged("kvl/errors", "can't convert value of type 'Other' to 'Base'"));
  v.SetNullObj();
  EXPECT_FALSE(obj->SetVar(target, v));  // null fits any class
  EXPECT_FALSE(obj->SetVar(label, v));   // and converts to the text "null"
  kvlVAL out;
  EXPECT_FALSE(obj->GetVar(label, out));
  EXPECT_STREQ(out.GetString().CStr(), "null");
  v.SetInt(3);
  EXPECT_FALSE(obj->SetVar(m, v));  // an int goes into an enum variable
  mode->Release();
}

}  // namespace

namespace {

// One descriptor of each of the sixteen kinds; the rule cells are settled by
// these particular types (Base from Base derives, Base from a delegate does
// not, equal delegate and function signatures, one enum with itself).
struct EVERY_KIND {
  kvlTYPE_INFO t[16];
  kvlSIGNATURE sig;
};

}  // namespace

TEST_F(KvlTypeCompat, EveryCellOfTheTable) {
  kvlCLASS *base = Commit(NewClass("Base"));
  kvlCLASS *mode = NewClass("Mode");
  mode->SetFlags(kvlCLASS_ENUM);
  EVERY_KIND k;
  kvlTYPE_INFO intType;
  intType.InitInt();
  k.sig.AddParam(intType);
  k.sig.Resolve(sys);
  k.t[0].Init();
  k.t[1].InitVoid();
  k.t[2].InitNull();
  k.t[3].InitInt();
  k.t[4].InitBool();
  k.t[5].InitFloat();
  k.t[6].InitString();
  k.t[7].InitClass(base);
  k.t[8].InitDelegate(&k.sig, "Handler");
  k.t[9].InitGenericParam("T");
  k.t[10].InitClass(mode);
  k.t[11].InitCaptureInfo();
  k.t[12].InitUndef();
  k.t[13].InitVariant();
  k.t[14].InitClassName(kvlCLASS_HANDLE::FromClass(base));
  k.t[15].InitSignature(&k.sig);
  for (int32_t i = 0; i < 16; ++i) ASSERT_EQ(k.t[i].GetKind(), i);

  // Row: target kind; column: source kind.
  static const uint8_t expected[16][16] = {
      /* unknown   */ {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      /* void      */ {0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      /* null      */ {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      /* int       */ {0, 0, 0, 5, 1, 1, 0, 0, 0, 0, 5, 0, 7, 1, 0, 0},
      /* bool      */ {0, 0, 0, 1, 5, 0, 0, 0, 0, 0, 1, 0, 7, 1, 0, 0},
      /* float     */ {0, 0, 0, 7, 1, 5, 0, 0, 0, 0, 1, 0, 7, 1, 0, 0},
      /* string    */ {0, 0, 7, 1, 1, 1, 5, 1, 0, 0, 1, 0, 7, 1, 0, 0},
      /* class     */ {0, 0, 5, 0, 0, 0, 0, 5, 0, 0, 0, 0, 7, 1, 0, 0},
      /* delegate  */ {0, 0, 5, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 7},
      /* generic   */ {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      /* enum      */ {0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 5, 0, 7, 1, 0, 0},
      /* capture   */ {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0},
      /* undef     */ {0, 0, 5, 5, 5, 5, 5, 5, 0, 0, 5, 0, 5, 5, 0, 0},
      /* variant   */ {0, 0, 5, 5, 5, 5, 5, 5, 5, 0, 5, 0, 5, 5, 0, 0},
      /* classname */ {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      /* signature */ {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (int32_t target = 0; target < 16; ++target)
    for (int32_t source = 0; source < 16; ++source)
      EXPECT_EQ(kvlTypeConversion(k.t[target], k.t[source]), expected[target][source])
          << "target kind " << target << ", source kind " << source;
  mode->Release();
}

TEST_F(KvlTypeCompat, CommonTypes) {
  kvlCLASS *base = Commit(NewClass("Base"));
  kvlCLASS *left = Commit(NewClass("Left", base));
  kvlCLASS *right = Commit(NewClass("Right", base));
  kvlCLASS *mode = NewClass("Mode");
  mode->SetFlags(kvlCLASS_ENUM);
  kvlTYPE_INFO i, f, s, n, e, tl, tr, tb;
  i.InitInt();
  f.InitFloat();
  s.InitString();
  n.InitNull();
  e.InitClass(mode);
  tl.InitClass(left);
  tr.InitClass(right);
  tb.InitClass(base);
  struct {
    const kvlTYPE_INFO *a, *b;
    const char *common;
  } cases[] = {
      {&i, &f, "float"}, {&e, &i, "int"}, {&tl, &tr, "Base"}, {&i, &s, "void"}, {&tl, &n, "Left"}, {&n, &tb, "Base"},
  };
  for (const auto &c : cases)
    EXPECT_STREQ(kvlTypeCommon(*c.a, *c.b).ToString().CStr(), c.common) << c.a->ToString().CStr() << ", "
                                                                        << c.b->ToString().CStr();
  mode->Release();
}

TEST_F(KvlTypeCompat, CommonTypeOfDeepHierarchies) {
  // Two chains of 150 classes under one root: a fixed list of 100 ancestors
  // would lose the root and answer void.
  kvlCLASS *root = Commit(NewClass("Root"));
  kvlCLASS *tips[2] = {root, root};
  for (int32_t side = 0; side < 2; ++side) {
    for (int32_t depth = 0; depth < 150; ++depth) {
      const std::string name = (side ? "R" : "L") + std::to_string(depth);
      tips[side] = Commit(NewClass(name.c_str(), tips[side]));
    }
  }
  kvlTYPE_INFO a, b;
  a.InitClass(tips[0]);
  b.InitClass(tips[1]);
  const kvlTYPE_INFO common = kvlTypeCommon(a, b);
  EXPECT_EQ(common.GetKind(), kvlTYPE_CLASS);
  EXPECT_EQ(common.GetClass(), root);
  EXPECT_TRUE(common.IsResolved());
}

TEST_F(KvlTypeCompat, Specialisation) {
  kvlTYPE_INFO t, i, arrayType;
  t.InitGenericParam("T");
  i.InitInt();
  kvlTYPE_REF arg = kvlTYPE_REF::Create(i);
  // A generic parameter becomes the argument itself.
  EXPECT_EQ(kvlTypeSpecialiseFirst(t, arg).Get(), arg.Get());

  arrayType.InitClass(sys->GetArrayClass());
  EXPECT_FALSE(arrayType.IsClosed());  // array<T>: the argument is present, not bound
  kvlTYPE_REF arrayOfInt = kvlTypeSpecialiseFirst(arrayType, arg);
  ASSERT_FALSE(arrayOfInt.IsNull());
  EXPECT_TRUE(arrayOfInt.Get()->IsClosed());
  EXPECT_STREQ(arrayOfInt.Get()->ToString().CStr(), "array<int>");
  EXPECT_EQ(kvlTYPE_INFO::Compare(*arrayOfInt.Get(), kvlTYPE_INFO::Instantiate(arrayType, i)), 0);

  // array<array<T>> specialised with int binds the inner parameter too.
  kvlTYPE_REF innerOpen = kvlTYPE_REF::Create(arrayType);
  kvlTYPE_REF nested = kvlTypeSpecialiseFirst(arrayType, innerOpen);
  EXPECT_FALSE(nested.Get()->GetArg1().Get()->IsClosed());
  kvlTYPE_REF closed = kvlTypeSpecialiseFirst(*nested.Get(), arg);
  EXPECT_STREQ(closed.Get()->ToString().CStr(), "array<array<int>>");
}

TEST_F(KvlTypeCompat, HandlesOverCompilerRecords) {
  // A class declared by the compiler answers through its record until the
  // run-time class exists; derivation and equality mix the forms.
  struct DECL : kvlCLASS_RECORD {
    dsSTRID name;
    kvlCLASS_HANDLE parent;
    kvlCLASS *runtime = nullptr;
    uint32_t flags = 0;
    dsSTRID GetRecordName() const override { return name; }
    dsSTRID GetRecordModuleName() const override { return dsStrIdFromCStr("game.units"); }
    kvlCLASS *GetRecordRuntimeClass() const override { return runtime; }
    kvlCLASS_HANDLE GetRecordParent() const override { return parent; }
    uint32_t GetRecordClassFlags() const override { return flags; }
  };
  kvlCLASS *base = Commit(NewClass("Unit"));
  DECL soldier;
  soldier.name = dsStrIdFromCStr("Soldier");
  soldier.parent = kvlCLASS_HANDLE::FromClass(base);
  soldier.flags = kvlClassFlagsFromLinkFlags(0x10 | 0x1);
  const kvlCLASS_HANDLE h = kvlCLASS_HANDLE::FromDeclaration(&soldier);
  EXPECT_TRUE(h.IsAbstract());
  EXPECT_TRUE(h.IsNative());
  EXPECT_FALSE(h.IsEnum());
  EXPECT_TRUE(kvlCLASS_HANDLE::DerivesFrom(h, kvlCLASS_HANDLE::FromClass(base)));
  EXPECT_FALSE(kvlCLASS_HANDLE::DerivesFrom(kvlCLASS_HANDLE::FromClass(base), h));
  kvlTYPE_INFO declared, unit;
  declared.InitClassHandle(h);
  unit.InitClass(base);
  EXPECT_STREQ(declared.ToString().CStr(), "Soldier");
  EXPECT_TRUE(kvlTypeIsImplicitlyConvertible(unit, declared));
  EXPECT_TRUE(kvlTypeIsAbstractClass(declared));
  EXPECT_FALSE(kvlTypeIsAbstractClass(unit));

  // Resolution turns the handle into the run-time class it produced.
  kvlCLASS *made = Commit(NewClass("Soldier", base));
  soldier.runtime = made;
  declared.Resolve(sys);
  EXPECT_EQ(declared.GetClassHandle().kind, kvlCLASS_HANDLE::RUNTIME);
  EXPECT_EQ(declared.GetClass(), made);
}
