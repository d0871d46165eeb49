// Script arrays: arrays of a class element type built from native code with
// PushBack and Append, read with kvlArrayAt and the checked Get, and the
// element references released with the array.
#include "kvl_test_util.h"

namespace {

class KvlArray : public KvlFixture {};

TEST_F(KvlArray, ArraysOfObjectsHoldAndReleaseTheirElements) {
  kvlCLASS *cls = Commit(NewClass("Item"));
  kvlTYPE_INFO itemType;
  itemType.InitClass(cls);
  kvlOBJ_REF arrayRef = kvlArrayCreateOfType(itemType);
  itemType.Destroy();
  ASSERT_FALSE(arrayRef.IsNull());
  kvlARRAY *array = kvlArrayFromRef(arrayRef);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->Count(), 0);
  EXPECT_STREQ(arrayRef->GetTypeName().CStr(), "array<Item>");
  ASSERT_NE(array->GetElementType().Get(), nullptr);
  EXPECT_EQ(array->GetElementType().Get()->GetClass(), cls);

  kvlOBJ_REF a, b;
  ASSERT_FALSE(sys->MakeObj(nullptr, cls, a));
  ASSERT_FALSE(sys->MakeObj(nullptr, cls, b));
  kvlVAL va;
  va.SetObjRef(a);
  array->PushBack(va);  // moved: the count stays, the source is emptied
  EXPECT_EQ(va.GetTag(), kvlVAL_INVALID);
  EXPECT_EQ(a->GetRefCount(), 2u);
  kvlVAL vb;
  vb.SetObjRef(b);
  array->Append(vb);  // copied: one more reference
  EXPECT_EQ(b->GetRefCount(), 3u);
  array->Append(*kvlArrayAt(array, 0));  // an element of the array itself
  for (int32_t i = 0; i < 13; ++i) array->Append(vb);
  ASSERT_EQ(array->Count(), array->Capacity());  // full: the next push moves the storage
  array->PushBack(*kvlArrayAt(array, 0));        // moved out of the array onto its own end
  EXPECT_EQ(kvlArrayAt(array, 0)->GetTag(), kvlVAL_INVALID);
  EXPECT_EQ(kvlArrayAt(array, 16)->GetObject(), a.Get());
  array->RemoveRange(3, 14);
  array->SetAt(0, va);  // va was moved out earlier: invalid
  kvlVAL restore;
  restore.SetObjRef(a);
  array->SetAt(0, restore);
  restore.Release();
  EXPECT_EQ(array->Count(), 3);
  EXPECT_EQ(kvlArrayAt(array, 1)->GetObject(), b.Get());
  EXPECT_EQ(kvlArrayAt(array, 2)->GetObject(), a.Get());
  EXPECT_EQ(a->GetRefCount(), 3u);

  kvlVAL out;
  EXPECT_FALSE(array->Get(1, out));
  EXPECT_EQ(out.GetObject(), b.Get());
  out.Release();
  for (int32_t bad : {-1, 3}) {
    EXPECT_TRUE(array->Get(bad, out));
    EXPECT_TRUE(WasLogged("kvl/errors", dsSTRING::Format("index %d is out of range, array length 3", bad).CStr()));
  }
  vb.Release();
  arrayRef.Reset();  // the array goes, and with it its references
  EXPECT_EQ(a->GetRefCount(), 1u);
  EXPECT_EQ(b->GetRefCount(), 1u);
}

TEST_F(KvlArray, GrowthAndStrings) {
  kvlTYPE_INFO stringType;
  stringType.InitString();
  kvlOBJ_REF ref = kvlArrayCreateOfType(stringType);
  kvlARRAY *array = kvlArrayFromRef(ref);
  ASSERT_NE(array, nullptr);
  // The first append takes exactly one slot, the second grows to 16, the
  // seventeenth to 24.
  std::vector<int32_t> capacities;
  kvlVAL s;
  for (int32_t i = 1; i <= 17; ++i) {
    s.SetString(dsSTRING::Format("a string of some length, number %d", i));
    array->PushBack(s);
    capacities.push_back(array->Capacity());
  }
  EXPECT_EQ(capacities[0], 1);
  EXPECT_EQ(capacities[1], 16);
  EXPECT_EQ(capacities[15], 16);
  EXPECT_EQ(capacities[16], 24);
  EXPECT_STREQ(kvlArrayAt(array, 16)->GetString().CStr(), "a string of some length, number 17");
  EXPECT_GT(array->GetExtraMemory(), 24 * int32_t(sizeof(kvlVAL)));

  kvlVAL probe;
  probe.SetString("a string of some length, number 5");
  EXPECT_EQ(array->IndexOf(probe), 4);
  array->iterators = 1;
  EXPECT_TRUE(array->CheckNotIterating());
  EXPECT_TRUE(WasLogged("kvl/errors", "can't modify collection while iterating"));
  array->iterators = 0;
  EXPECT_FALSE(array->CheckNotIterating());

  // Not an array: no record.
  kvlCLASS *cls = Commit(NewClass("Item"));
  kvlOBJ_REF other;
  ASSERT_FALSE(sys->MakeObj(nullptr, cls, other));
  EXPECT_EQ(kvlArrayFromRef(other), nullptr);
  EXPECT_EQ(kvlArrayFromRef(kvlOBJ_REF()), nullptr);
}

TEST_F(KvlArray, RemovalsOutsideTheArrayChangeNothing) {
  kvlTYPE_INFO intType;
  intType.InitInt();
  kvlOBJ_REF ref = kvlArrayCreateOfType(intType);
  kvlARRAY *array = kvlArrayFromRef(ref);
  ASSERT_NE(array, nullptr);
  array->PopBack();  // empty: nothing to pop
  EXPECT_EQ(array->Count(), 0);
  kvlVAL v;
  for (int32_t i = 0; i < 4; ++i) {
    v.SetInt(i);
    array->Append(v);
  }
  array->RemoveRange(5, 1);
  array->RemoveRange(-1, 2);
  EXPECT_EQ(array->Count(), 4);
  array->RemoveRange(2, 99);  // the tail only
  EXPECT_EQ(array->Count(), 2);
  array->PopBack();
  EXPECT_EQ(array->Count(), 1);
  EXPECT_EQ(kvlArrayAt(array, 0)->GetInt(), 0);
}

}  // namespace
