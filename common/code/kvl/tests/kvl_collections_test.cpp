// The built-in collection and iterator classes driven through their natives
// the way scripts call them: published member indices, range checks on every
// index a script passes, the iteration guard, dictionary order, enum walks.
#include <initializer_list>
#include <string>
#include <vector>

#include "common/ds/ds_hash.h"
#include "kvl_test_util.h"

namespace {

class KvlCollections : public KvlFixture {
protected:
  void SetUp() override {
    KvlFixture::SetUp();
    intType.InitInt();
    stringType.InitString();
  }

  // Calls a member by name with the values; answers the error flag.
  bool Call(const kvlOBJ_REF &obj, const char *member, std::initializer_list<kvlVAL> args, kvlVAL *result = nullptr) {
    std::vector<kvlVAL> values(args);
    kvlClearNativeError();
    return obj->CallFunctionByHash(kvlNameHash(member), int32_t(values.size()), values.data(), result);
  }
  static kvlVAL Int(int32_t v) {
    kvlVAL out;
    out.SetInt(v);
    return out;
  }
  static kvlVAL Str(const char *v) {
    kvlVAL out;
    out.SetString(v);
    return out;
  }
  // The message of the last raised error, without the frame prefix.
  std::string LastError() {
    std::string m = kvlGetNativeError().message.CStr();
    const size_t cut = m.find("} : ");
    return m.size() && m[0] == '{' && cut != std::string::npos ? m.substr(cut + 4) : m;
  }
  std::vector<int32_t> Ints(const kvlOBJ_REF &array) {
    std::vector<int32_t> out;
    kvlARRAY *a = kvlArrayFromRef(array);
    for (int32_t i = 0; a && i < a->Count(); ++i) out.push_back(kvlArrayAt(a, i)->GetInt());
    return out;
  }
  kvlOBJ_REF IntArray(std::initializer_list<int32_t> items) {
    kvlOBJ_REF ref = kvlArrayCreateOfType(intType);
    for (int32_t v : items) kvlArrayFromRef(ref)->Append(Int(v));
    return ref;
  }

  kvlTYPE_INFO intType, stringType;
};

TEST_F(KvlCollections, BuiltinClassesAndPublishedIndices) {
  struct {
    int32_t which;
    const char *name;
    uint32_t flags;
  } const classes[] = {
      {kvlSYSTEM::BUILTIN_GLOBAL, "__global", kvlCLASS_GLOBAL},
      {kvlSYSTEM::BUILTIN_OBJECT, "object", 0},
      {kvlSYSTEM::BUILTIN_ARRAY, "array", kvlCLASS_GENERIC},
      {kvlSYSTEM::BUILTIN_ARRAY_ITERATOR, "ArrayIterator", kvlCLASS_GENERIC | kvlCLASS_NATIVE},
      {kvlSYSTEM::BUILTIN_DICT, "dict", kvlCLASS_GENERIC},
      {kvlSYSTEM::BUILTIN_DICT_ITERATOR, "DictIterator", kvlCLASS_GENERIC | kvlCLASS_NATIVE},
      {kvlSYSTEM::BUILTIN_DELEGATE, "delegate", kvlCLASS_DELEGATE},
      {kvlSYSTEM::BUILTIN_ENUM_ITERATOR, "EnumIterator", kvlCLASS_GENERIC | kvlCLASS_NATIVE},
  };
  for (const auto &c : classes) {
    kvlCLASS *cls = sys->GetBuiltinClass(c.which);
    ASSERT_NE(cls, nullptr) << c.name;
    EXPECT_STREQ(cls->GetName(), c.name);
    EXPECT_EQ(cls->GetFlags() & (c.flags | kvlCLASS_BUILTIN), c.flags | kvlCLASS_BUILTIN) << c.name;
    EXPECT_EQ(*sys->FindClassByName(c.name), cls) << c.name;
  }

  const kvlBUILTIN_INDICES &ix = kvlBuiltinIndices();
  struct {
    int32_t which;
    int32_t index;
    const char *member;
  } const published[] = {
      {kvlSYSTEM::BUILTIN_ARRAY, ix.arrayGet, "Get"},         {kvlSYSTEM::BUILTIN_ARRAY, ix.arraySet, "Set"},
      {kvlSYSTEM::BUILTIN_ARRAY, ix.arrayCount, "Count"},     {kvlSYSTEM::BUILTIN_ARRAY, ix.arrayAdd, "Add"},
      {kvlSYSTEM::BUILTIN_ARRAY, ix.arrayPushBack, "PushBack"}, {kvlSYSTEM::BUILTIN_ARRAY, ix.arrayPopBack, "PopBack"},
      {kvlSYSTEM::BUILTIN_DICT, ix.dictGet, "Get"},           {kvlSYSTEM::BUILTIN_DICT, ix.dictSet, "Set"},
      {kvlSYSTEM::BUILTIN_DICT, ix.dictAdd, "Add"},           {kvlSYSTEM::BUILTIN_DICT, ix.dictTryGet, "TryGet"},
      {kvlSYSTEM::BUILTIN_DELEGATE, ix.delegateCall, "__call__"},
      {kvlSYSTEM::BUILTIN_OBJECT, kvlObjectToStringIndex(), "ToString"},
      {kvlSYSTEM::BUILTIN_OBJECT, kvlObjectDisposeIndex(), "Dispose"},
  };
  for (const auto &p : published) {
    kvlCLASS *cls = sys->GetBuiltinClass(p.which);
    EXPECT_GE(p.index, 0) << p.member;
    EXPECT_EQ(cls->FindMemberByName(p.member), p.index) << p.member;
    EXPECT_TRUE(cls->IsNativeFunction(p.index)) << p.member;
  }
  // The inherited object members keep their index in the collections.
  EXPECT_EQ(sys->GetArrayClass()->FindMemberByName("ToString"), kvlObjectToStringIndex());
  // Both global natives are found as global functions of the built-in module.
  EXPECT_NE(sys->FindGlobalFunctionByHash(kvlNameHash("__break")), nullptr);
  EXPECT_NE(sys->FindGlobalFunctionByHash(kvlNameHash("__enumToString")), nullptr);
}

TEST_F(KvlCollections, EveryScriptIndexIsRangeChecked) {
  // Each call gets a fresh [10, 20, 30]; a failing call raises the message and
  // leaves the array as it was.
  struct CASE {
    const char *member;
    std::vector<int32_t> args;
    const char *error;  // null: succeeds
    std::vector<int32_t> after;
  } const cases[] = {
      {"Get", {-1}, "index -1 is out of range, array length 3", {10, 20, 30}},
      {"Get", {3}, "index 3 is out of range, array length 3", {10, 20, 30}},
      {"Set", {3, 0}, "index 3 is out of range, array length 3", {10, 20, 30}},
      {"Set", {0, 7}, nullptr, {7, 20, 30}},
      {"Insert", {4, 7}, "index 4 is out of range, array length 3", {10, 20, 30}},
      {"Insert", {-1, 7}, "index -1 is out of range, array length 3", {10, 20, 30}},
      {"Insert", {3, 7}, nullptr, {10, 20, 30, 7}},
      {"Insert", {0, 7}, nullptr, {7, 10, 20, 30}},
      {"RemoveAt", {3}, "index 3 is out of range, array length 3", {10, 20, 30}},
      {"RemoveAt", {1, 5}, "index 6 is out of range, array length 3", {10, 20, 30}},
      {"RemoveAt", {1, -1}, "index 0 is out of range, array length 3", {10, 20, 30}},
      {"RemoveAt", {1}, nullptr, {10, 30}},
      {"RemoveAt", {0, 2}, nullptr, {30}},
      {"Resize", {-1}, "index -1 is out of range, array length 3", {10, 20, 30}},
      {"Resize", {5}, nullptr, {10, 20, 30, 0, 0}},
      {"Resize", {1}, nullptr, {10}},
  };
  for (const CASE &c : cases) {
    kvlOBJ_REF array = IntArray({10, 20, 30});
    std::vector<kvlVAL> values;
    for (int32_t a : c.args) values.push_back(Int(a));
    kvlClearNativeError();
    kvlVAL result;
    const bool failed =
        array->CallFunctionByHash(kvlNameHash(c.member), int32_t(values.size()), values.data(), &result);
    EXPECT_EQ(failed, c.error != nullptr) << c.member << " " << (c.error ? c.error : "");
    if (c.error) {
      EXPECT_EQ(LastError(), c.error) << c.member;
    }
    EXPECT_EQ(Ints(array), c.after) << c.member;
  }

  kvlOBJ_REF empty = IntArray({});
  EXPECT_TRUE(Call(empty, "PopBack", {}));
  EXPECT_EQ(LastError(), "can't pop last element from empty array");
  EXPECT_TRUE(Call(empty, "PopFront", {}));
  EXPECT_EQ(LastError(), "can't pop first element from empty array");
  // A non-int index is refused rather than read as an int.
  kvlOBJ_REF one = IntArray({1});
  EXPECT_TRUE(Call(one, "Get", {Str("0")}));
}

TEST_F(KvlCollections, ArrayMembers) {
  kvlOBJ_REF array = IntArray({});
  kvlVAL r;
  for (int32_t v : {1, 2, 3}) ASSERT_FALSE(Call(array, "Add", {Int(v)}));
  ASSERT_FALSE(Call(array, "PushFront", {Int(0)}));
  ASSERT_FALSE(Call(array, "PushBack", {Int(2)}));
  EXPECT_EQ(Ints(array), (std::vector<int32_t>{0, 1, 2, 3, 2}));
  ASSERT_FALSE(Call(array, "IndexOf", {Int(2)}, &r));
  EXPECT_EQ(r.GetInt(), 2);
  ASSERT_FALSE(Call(array, "Contains", {Int(9)}, &r));
  EXPECT_FALSE(r.GetBool());
  ASSERT_FALSE(Call(array, "Remove", {Int(2)}));  // the first 2 only
  ASSERT_FALSE(Call(array, "Remove", {Int(9)}));  // absent: nothing, no error
  ASSERT_FALSE(Call(array, "PopFront", {}));
  ASSERT_FALSE(Call(array, "PopBack", {}));
  EXPECT_EQ(Ints(array), (std::vector<int32_t>{1, 3}));
  ASSERT_FALSE(Call(array, "Count", {}, &r));
  EXPECT_EQ(r.GetInt(), 2);

  // Clone: the same elements, its own length, capacity exactly the count.
  ASSERT_FALSE(Call(array, "Clone", {}, &r));
  kvlOBJ_REF clone = r.GetObjRef();
  ASSERT_NE(kvlArrayFromRef(clone), nullptr);
  EXPECT_EQ(kvlArrayFromRef(clone)->Capacity(), 2);
  EXPECT_EQ(kvlArrayFromRef(clone)->GetElementType().Get()->GetKind(), kvlTYPE_INT);
  ASSERT_FALSE(Call(clone, "Clear", {}));
  EXPECT_EQ(Ints(array), (std::vector<int32_t>{1, 3}));
  ASSERT_FALSE(Call(clone, "IsEmpty", {}, &r));
  EXPECT_TRUE(r.GetBool());

  // Resize fills with the element type's default: empty strings here.
  kvlOBJ_REF strings = kvlArrayCreateOfType(stringType);
  ASSERT_FALSE(Call(strings, "Resize", {Int(3)}));
  EXPECT_EQ(kvlArrayFromRef(strings)->Capacity(), 3);  // an empty array takes exactly what is asked
  EXPECT_EQ(kvlArrayAt(kvlArrayFromRef(strings), 2)->GetTag(), kvlVAL_STRING);
  EXPECT_STREQ(kvlArrayAt(kvlArrayFromRef(strings), 2)->GetString().CStr(), "");

  // IndexOf finds a NaN: unordered floats compare equal.
  kvlTYPE_INFO floatType;
  floatType.InitFloat();
  kvlOBJ_REF floats = kvlArrayCreateOfType(floatType);
  kvlVAL nan;
  nan.SetFloat(__builtin_nanf(""));
  kvlArrayFromRef(floats)->Append(nan);
  ASSERT_FALSE(Call(floats, "IndexOf", {nan}, &r));
  EXPECT_EQ(r.GetInt(), 0);
}

TEST_F(KvlCollections, ArrayIterationGuard) {
  kvlOBJ_REF array = IntArray({5, 6});
  kvlVAL r;
  ASSERT_FALSE(Call(array, "Iterator", {}, &r));
  kvlOBJ_REF it = r.GetObjRef();
  ASSERT_FALSE(it.IsNull());
  EXPECT_EQ(it->GetClass(), sys->GetBuiltinClass(kvlSYSTEM::BUILTIN_ARRAY_ITERATOR));
  EXPECT_EQ(kvlArrayFromRef(array)->iterators, 1);

  struct {
    const char *member;
    std::vector<kvlVAL> args;
  } const guarded[] = {{"Add", {Int(1)}},       {"PushBack", {Int(1)}}, {"PushFront", {Int(1)}},
                       {"PopBack", {}},         {"PopFront", {}},       {"Insert", {Int(0), Int(1)}},
                       {"RemoveAt", {Int(0)}},  {"Remove", {Int(5)}},   {"Clear", {}},
                       {"Resize", {Int(4)}}};
  for (const auto &g : guarded) {
    std::vector<kvlVAL> values = g.args;
    kvlClearNativeError();
    EXPECT_TRUE(array->CallFunctionByHash(kvlNameHash(g.member), int32_t(values.size()), values.data())) << g.member;
    EXPECT_EQ(LastError(), "can't modify collection while iterating") << g.member;
  }
  EXPECT_EQ(Ints(array), (std::vector<int32_t>{5, 6}));
  EXPECT_FALSE(Call(array, "Set", {Int(0), Int(7)}));  // not a change of length

  // Walk: Value, Key, IsDone, Next; Next past the end raises the index error.
  std::vector<int32_t> seen;
  for (;;) {
    ASSERT_FALSE(Call(it, "IsDone", {}, &r));
    if (r.GetBool()) break;
    ASSERT_FALSE(Call(it, "Value", {}, &r));
    seen.push_back(r.GetInt());
    ASSERT_FALSE(Call(it, "Next", {}));
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{7, 6}));
  ASSERT_FALSE(Call(it, "Key", {}, &r));
  EXPECT_EQ(r.GetInt(), 2);
  EXPECT_TRUE(Call(it, "Next", {}));
  EXPECT_EQ(LastError(), "index 2 is out of range, array length 2");
  EXPECT_TRUE(Call(it, "Value", {}));
  EXPECT_EQ(LastError(), "index 2 is out of range, array length 2");

  // A copy of the iterator counts once more and goes with its object.
  ASSERT_FALSE(Call(it, "Iterator", {}, &r));
  kvlOBJ_REF copy = r.GetObjRef();
  r.Release();
  EXPECT_EQ(kvlArrayFromRef(array)->iterators, 2);
  copy.Reset();
  EXPECT_EQ(kvlArrayFromRef(array)->iterators, 1);
  it.Reset();
  EXPECT_EQ(kvlArrayFromRef(array)->iterators, 0);
  EXPECT_FALSE(Call(array, "Add", {Int(8)}));
  EXPECT_EQ(Ints(array), (std::vector<int32_t>{7, 6, 8}));
}

// Two keys that fall into one bucket of a 17-bucket map.
void SameBucketKeys(std::string &a, std::string &b) {
  std::vector<std::string> byBucket[17];
  for (int i = 0;; ++i) {
    std::string k = "k" + std::to_string(i);
    auto &list = byBucket[dsHashString(dsSTRING(k.c_str())) % 17];
    list.push_back(k);
    if (list.size() == 2) {
      a = list[0];
      b = list[1];
      return;
    }
  }
}

TEST_F(KvlCollections, DictMembersAndOrder) {
  kvlOBJ_REF dict = kvlDictCreateOfType(intType);
  kvlDICT *d = kvlDictFromRef(dict);
  ASSERT_NE(d, nullptr);
  kvlVAL r;
  ASSERT_FALSE(Call(dict, "IsEmpty", {}, &r));
  EXPECT_TRUE(r.GetBool());
  ASSERT_FALSE(Call(dict, "Keys", {}, &r));
  EXPECT_EQ(kvlArrayFromRef(r.GetObjRef())->Count(), 0);

  EXPECT_TRUE(Call(dict, "Get", {Str("missing")}));
  EXPECT_EQ(LastError(), "key 'missing' is not found in dictionary");
  ASSERT_FALSE(Call(dict, "TryGet", {Str("missing"), Int(-4)}, &r));
  EXPECT_EQ(r.GetInt(), -4);
  ASSERT_FALSE(Call(dict, "Add", {Str("a"), Int(1)}));
  EXPECT_TRUE(Call(dict, "Add", {Str("a"), Int(2)}));
  EXPECT_EQ(LastError(), "value with key 'a' already exist in dictionary");
  ASSERT_FALSE(Call(dict, "Get", {Str("a")}, &r));
  EXPECT_EQ(r.GetInt(), 1);
  ASSERT_FALSE(Call(dict, "Set", {Str("a"), Int(3)}));
  ASSERT_FALSE(Call(dict, "Set", {Str("A"), Int(4)}));  // another key: case matters
  EXPECT_EQ(d->Count(), 2);
  ASSERT_FALSE(Call(dict, "Get", {Str("a")}, &r));
  EXPECT_EQ(r.GetInt(), 3);
  ASSERT_FALSE(Call(dict, "Remove", {Str("nothing")}));
  ASSERT_FALSE(Call(dict, "Remove", {Str("A")}));
  ASSERT_FALSE(Call(dict, "Contains", {Str("A")}, &r));
  EXPECT_FALSE(r.GetBool());

  // Chain order: Set links at the head, Add at the tail.
  std::string k1, k2;
  SameBucketKeys(k1, k2);
  auto keysAfter = [&](const char *member) {
    kvlOBJ_REF fresh = kvlDictCreateOfType(intType);
    Call(fresh, member, {Str(k1.c_str()), Int(1)});
    Call(fresh, member, {Str(k2.c_str()), Int(2)});
    kvlVAL keys;
    Call(fresh, "Keys", {}, &keys);
    std::vector<std::string> out;
    kvlARRAY *a = kvlArrayFromRef(keys.GetObjRef());
    for (int32_t i = 0; i < a->Count(); ++i) out.push_back(kvlArrayAt(a, i)->GetString().CStr());
    return out;
  };
  EXPECT_EQ(keysAfter("Set"), (std::vector<std::string>{k2, k1}));
  EXPECT_EQ(keysAfter("Add"), (std::vector<std::string>{k1, k2}));

  // Clone copies in order; Clear drops the buckets, the next Set makes 17.
  ASSERT_FALSE(Call(dict, "Clone", {}, &r));
  kvlDICT *clone = kvlDictFromRef(r.GetObjRef());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->Count(), 1);
  EXPECT_EQ(clone->BucketCount(), d->BucketCount());
  ASSERT_FALSE(Call(dict, "Clear", {}));
  EXPECT_EQ(d->BucketCount(), 0);
  ASSERT_FALSE(Call(dict, "Set", {Str("b"), Int(1)}));
  EXPECT_EQ(d->BucketCount(), 17);
  EXPECT_EQ(clone->Count(), 1);
}

TEST_F(KvlCollections, DictIterationGuard) {
  kvlOBJ_REF dict = kvlDictCreateOfType(intType);
  kvlVAL r;
  // A fresh iterator over an empty dictionary is done at once.
  ASSERT_FALSE(Call(dict, "Iterator", {}, &r));
  kvlOBJ_REF empty = r.GetObjRef();
  ASSERT_FALSE(Call(empty, "IsDone", {}, &r));
  EXPECT_TRUE(r.GetBool());
  struct {
    const char *member, *error;
  } const invalid[] = {{"Value", "trying to take value from invalid iterator"},
                       {"Key", "trying to take key from invalid iterator"},
                       {"Next", "trying to go on from invalid iterator"}};
  for (const auto &c : invalid) {
    EXPECT_TRUE(Call(empty, c.member, {}));
    EXPECT_EQ(LastError(), c.error);
  }
  empty.Reset();

  for (int32_t i = 0; i < 40; ++i) ASSERT_FALSE(Call(dict, "Add", {Str(("key" + std::to_string(i)).c_str()), Int(i)}));
  ASSERT_FALSE(Call(dict, "Iterator", {}, &r));
  kvlOBJ_REF it = r.GetObjRef();
  for (const char *member : {"Set", "Add"}) {
    EXPECT_TRUE(Call(dict, member, {Str("key1"), Int(0)})) << member;
    EXPECT_EQ(LastError(), "can't modify collection while iterating");
  }
  EXPECT_TRUE(Call(dict, "Remove", {Str("key1")}));
  EXPECT_TRUE(Call(dict, "Clear", {}));
  EXPECT_FALSE(Call(dict, "Get", {Str("key1")}, &r));
  EXPECT_FALSE(Call(dict, "TryGet", {Str("key1"), Int(0)}, &r));
  EXPECT_FALSE(Call(dict, "Keys", {}, &r));

  // The iterator walks every entry once, in the order Keys gives.
  const kvlOBJ_REF keysRef = r.GetObjRef();
  kvlARRAY *keys = kvlArrayFromRef(keysRef);
  int32_t n = 0, sum = 0;
  for (;; ++n) {
    ASSERT_FALSE(Call(it, "IsDone", {}, &r));
    if (r.GetBool()) break;
    ASSERT_FALSE(Call(it, "Key", {}, &r));
    EXPECT_STREQ(r.GetString().CStr(), kvlArrayAt(keys, n)->GetString().CStr());
    ASSERT_FALSE(Call(it, "Value", {}, &r));
    sum += r.GetInt();
    ASSERT_FALSE(Call(it, "Next", {}));
  }
  EXPECT_EQ(n, 40);
  EXPECT_EQ(sum, 40 * 39 / 2);
  it.Reset();
  EXPECT_FALSE(Call(dict, "Remove", {Str("key1")}));
  EXPECT_EQ(kvlDictFromRef(dict)->Count(), 39);
}

TEST_F(KvlCollections, EnumIteratorWalksAnEnum) {
  kvlCLASS *color = NewClass("Color");
  color->SetFlags(kvlCLASS_ENUM);
  kvlTYPE_INFO enumType;
  color->AddConst("Red", intType, Int(0));
  color->AddConst("Green", intType, Int(5));
  color->AddConst("Blue", intType, Int(5));
  Commit(color);
  enumType.InitClass(color);
  ASSERT_EQ(enumType.GetKind(), kvlTYPE_ENUM);

  auto makeIterator = [&](const kvlTYPE_INFO &t) {
    kvlOBJ_REF it;
    EXPECT_FALSE(sys->MakeObj(nullptr, sys->GetBuiltinClass(kvlSYSTEM::BUILTIN_ENUM_ITERATOR), it));
    it->SetElementType(t);
    kvlVAL r;
    EXPECT_FALSE(Call(it, "Init", {}, &r));
    EXPECT_EQ(r.GetObject(), it.Get());
    return it;
  };
  kvlOBJ_REF it = makeIterator(enumType);
  std::vector<std::string> names;
  std::vector<int32_t> values;
  kvlVAL r;
  kvlOBJ_REF second;
  for (;;) {
    ASSERT_FALSE(Call(it, "IsDone", {}, &r));
    if (r.GetBool()) break;
    ASSERT_FALSE(Call(it, "Key", {}, &r));
    names.push_back(r.GetString().CStr());
    ASSERT_FALSE(Call(it, "Value", {}, &r));
    values.push_back(r.GetInt());
    if (names.size() == 1) {
      ASSERT_FALSE(Call(it, "Iterator", {}, &r));  // an independent copy at "Red"
      second = r.GetObjRef();
    }
    ASSERT_FALSE(Call(it, "Next", {}));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Red", "Green", "Blue"}));
  EXPECT_EQ(values, (std::vector<int32_t>{0, 5, 5}));
  ASSERT_FALSE(Call(second, "Key", {}, &r));
  EXPECT_STREQ(r.GetString().CStr(), "Red");

  // An enum without constants is done at once, and its members say so.
  kvlCLASS *none = NewClass("Nothing");
  none->SetFlags(kvlCLASS_ENUM);
  Commit(none);
  kvlTYPE_INFO noneType;
  noneType.InitClass(none);
  kvlOBJ_REF done = makeIterator(noneType);
  ASSERT_FALSE(Call(done, "IsDone", {}, &r));
  EXPECT_TRUE(r.GetBool());
  EXPECT_TRUE(Call(done, "Value", {}));
  EXPECT_EQ(LastError(), "trying to take value from invalid iterator");
  EXPECT_TRUE(Call(done, "Next", {}));
  EXPECT_EQ(LastError(), "trying to go on from invalid iterator");

  // __enumToString: the first constant's name, else the decimal value.
  kvlCLASS *global = sys->GetGlobalClass();
  kvlOBJ_REF globalObject;
  ASSERT_FALSE(sys->MakeObj(nullptr, global, globalObject));
  kvlVAL typeValue;
  typeValue.SetTypeInfo(kvlTYPE_REF::Create(enumType));
  struct {
    int32_t value;
    const char *text;
  } const texts[] = {{5, "Green"}, {0, "Red"}, {-7, "-7"}};
  for (const auto &t : texts) {
    ASSERT_FALSE(Call(globalObject, "__enumToString", {typeValue, Int(t.value)}, &r));
    EXPECT_STREQ(r.GetString().CStr(), t.text);
  }
  kvlVAL intTypeValue;
  intTypeValue.SetTypeInfo(kvlTYPE_REF::Create(intType));
  EXPECT_TRUE(Call(globalObject, "__enumToString", {intTypeValue, Int(1)}));
  EXPECT_EQ(LastError(), "Attempt to format incorrect enum type 'int'");
}

}  // namespace
