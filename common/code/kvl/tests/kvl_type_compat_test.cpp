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
