// Reflection of types and fields: field counts and lookups, the field walk,
// reads and writes by name hash, and the info objects the loaded reflection
// classes carry.
#include <string>
#include <vector>

#include "kvl_test_util.h"

namespace {

class KvlReflection : public KvlFixture {
protected:
  void SetUp() override {
    KvlFixture::SetUp();
    intType.InitInt();
    floatType.InitFloat();
    // The script library's three classes, as a module commit brings them.
    for (const char *name : {"TypeInfo", "FieldInfo", "FieldIterator"}) Commit(NewClass(name));
    // A class with variables a, b and functions f, g between them.
    item = NewClass("Item");
    item->AddVar("a", intType);
    item->AddScriptFunction("f");
    item->AddVar("b", floatType);
    item->AddScriptFunction("g");
    Commit(item);
    itemType.InitClass(item);
    itemRef = kvlTYPE_REF::Create(itemType);
  }
  template <typename RECORD>
  RECORD *Record(const kvlOBJ_REF &ref) {
    return ref.IsNull() ? nullptr : kvlGetNative<RECORD>(ref.Get());
  }

  kvlTYPE_INFO intType, floatType, itemType;
  kvlTYPE_REF itemRef;
  kvlCLASS *item = nullptr;
};

TEST_F(KvlReflection, FieldsOfAClass) {
  EXPECT_EQ(kvlReflFieldCount(itemType), 2);
  EXPECT_EQ(kvlReflFieldCount(intType), 0);

  struct {
    int32_t n;
    const char *name;
  } const byIndex[] = {{0, "a"}, {1, "b"}, {2, nullptr}, {-1, nullptr}};
  for (const auto &c : byIndex) {
    kvlOBJ_REF field = kvlReflFieldByIndex(itemRef, c.n);
    if (!c.name) {
      EXPECT_TRUE(field.IsNull()) << c.n;
      continue;
    }
    kvlFIELD_INFO *f = Record<kvlFIELD_INFO>(field);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->name.CStr(), c.name);
    EXPECT_EQ(f->nameHash, kvlNameHash(c.name));
    EXPECT_EQ(f->type.Get()->GetClass(), item);  // the type it was asked with
  }
  EXPECT_FALSE(kvlReflFieldByName(itemRef, "b").IsNull());
  EXPECT_TRUE(kvlReflFieldByName(itemRef, "f").IsNull());  // a function is no field
  EXPECT_TRUE(kvlReflFieldByName(itemRef, "zz").IsNull());

  // The walk: a, then b, then done; the field infos carry the fields' types.
  kvlOBJ_REF walk = kvlReflFieldsOf(itemType);
  kvlFIELD_ITERATOR *it = Record<kvlFIELD_ITERATOR>(walk);
  ASSERT_NE(it, nullptr);
  std::vector<std::string> names;
  std::vector<int32_t> kinds;
  while (!kvlFieldIteratorIsDone(*it)) {
    kvlOBJ_REF info = kvlReflFieldInfoAt(*it);
    names.push_back(Record<kvlFIELD_INFO>(info)->name.CStr());
    kinds.push_back(Record<kvlFIELD_INFO>(info)->type.Get()->GetKind());
    kvlFieldIteratorNext(*it);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(kinds, (std::vector<int32_t>{kvlTYPE_INT, kvlTYPE_FLOAT}));
  EXPECT_EQ(it->index, item->GetMemberCount());
  kvlOBJ_REF none = kvlReflFieldsOf(intType);
  ASSERT_NE(Record<kvlFIELD_ITERATOR>(none), nullptr);
  EXPECT_TRUE(kvlFieldIteratorIsDone(*Record<kvlFIELD_ITERATOR>(none)));

  // Exact length and -1 hash alike.
  kvlFIELD_INFO exact, measured;
  kvlReflMakeFieldRecord(exact, itemRef, "bxyz", 1);
  kvlReflMakeFieldRecord(measured, itemRef, "b", -1);
  EXPECT_EQ(exact.nameHash, measured.nameHash);
  EXPECT_EQ(exact.name, measured.name);
}

TEST_F(KvlReflection, ValuesByFieldAndTypeInfoByName) {
  kvlOBJ_REF obj;
  ASSERT_FALSE(sys->MakeObj(nullptr, item, obj));
  kvlOBJ_REF fieldRef = kvlReflFieldByName(itemRef, "a");
  kvlFIELD_INFO *field = Record<kvlFIELD_INFO>(fieldRef);
  ASSERT_NE(field, nullptr);
  kvlVAL v;
  v.SetInt(42);
  ASSERT_FALSE(kvlFieldSetValue(*field, obj, v));
  kvlVAL back;
  ASSERT_FALSE(kvlFieldGetValue(*field, obj, back));
  EXPECT_EQ(back.GetInt(), 42);
  EXPECT_TRUE(kvlFieldGetValue(*field, kvlOBJ_REF(), back));

  kvlOBJ_REF byClass = kvlTypeInfoObjectByName(nullptr, "Item");
  ASSERT_NE(Record<kvlREFL_TYPE_INFO>(byClass), nullptr);
  EXPECT_EQ(Record<kvlREFL_TYPE_INFO>(byClass)->type.Get()->GetClass(), item);
  kvlOBJ_REF byType = kvlTypeInfoObjectByName(nullptr, "floatxx", 5);
  ASSERT_NE(Record<kvlREFL_TYPE_INFO>(byType), nullptr);
  EXPECT_EQ(Record<kvlREFL_TYPE_INFO>(byType)->type.Get()->GetKind(), kvlTYPE_FLOAT);
  kvlClearNativeError();
  EXPECT_TRUE(kvlTypeInfoObjectByName(nullptr, "NoSuchThing").IsNull());
  EXPECT_EQ(kvlGetNativeError().code, 0);
}

TEST(KvlReflectionUnloaded, NothingIsMadeWithoutTheLibraryClasses) {
  ASSERT_TRUE(kvlSystemInit(64));
  kvlTYPE_INFO intType;
  intType.InitInt();
  EXPECT_TRUE(kvlReflTypeInfoOf(kvlTYPE_REF::Create(intType)).IsNull());
  kvlSystemDone();
}

}  // namespace
