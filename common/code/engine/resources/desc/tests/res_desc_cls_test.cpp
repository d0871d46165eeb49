// The generated-description pattern on res_desc_cls: tags, the three forms
// and what each form keeps.
#include <gtest/gtest.h>

#include <cstring>

#include "common/ap/ps/ps_array.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "engine/resources/desc/generated/res_desc_cls.h"
#include "engine/resources/desc/library/res_desc_library.h"

namespace {

TEST(DescTypeTag, LevelConstantsAreCrc32OfTheDeclaration) {
  static_assert(dsDescLevelConstant("") == 0u);
  EXPECT_EQ(dsDescLevelConstant("floatxfloaty"), 0xB0A88567u);
  EXPECT_EQ(dsDescLevelConstant("floatvalue"), 0xEAC87B49u);
  EXPECT_EQ(res_desc_cls::TypeTag, 0x26DE6912u);
  EXPECT_EQ(dsDescTypeTag(0xFFFFFFFFu, 5u), 5u);
  EXPECT_EQ(dsDescTypeTag(3u, 5u), 6u);
}

res_desc_cls Filled(dsNAMED_ITEM *family) {
  res_desc_cls d;
  d.data.name = "data_res";
  d.family = family;
  d.brand = "brand_a";
  d.isNative = true;
  d.subResources.Resize(2);
  d.subResources[0].name = "one";
  d.subResources[1].name = "two";
  return d;
}

TEST(ResDescCls, BinaryRoundTripAndTagMismatch) {
  resDESC_LIBRARY family("cls_family", ".clsfam", false, false);
  res_desc_cls d = Filled(&family);
  apMEM_STREAM out;
  out.Create(64, apSTREAM_WRITE);
  d.WriteBin(out);
  uint32_t first = 0;
  memcpy(&first, out.GetBuffer(), 4);
  EXPECT_EQ(first, 0x26DE6912u);

  apMEM_STREAM in;
  in.Attach(out.GetBuffer(), static_cast<int32_t>(out.GetSize()), apSTREAM_READ);
  res_desc_cls back;
  ASSERT_TRUE(back.ReadBin(in));
  EXPECT_EQ(back.data.name, "data_res");
  EXPECT_EQ(back.family, &family);
  EXPECT_EQ(back.brand, "brand_a");
  EXPECT_TRUE(back.isNative);
  ASSERT_EQ(back.subResources.Length(), 2);
  EXPECT_EQ(back.subResources[1].name, "two");

  out.GetBuffer()[0] ^= 1;
  apMEM_STREAM bad;
  bad.Attach(out.GetBuffer(), static_cast<int32_t>(out.GetSize()), apSTREAM_READ);
  res_desc_cls untouched;
  untouched.brand = "kept";
  EXPECT_FALSE(untouched.ReadBin(bad));
  EXPECT_EQ(untouched.brand, "kept");

  // A family no manager reports, and an empty one, both clear the field.
  res_desc_cls lost = Filled(&family);
  apMEM_STREAM other;
  other.Create(64, apSTREAM_WRITE);
  lost.family = nullptr;
  lost.WriteBin(other);
  apMEM_STREAM otherIn;
  otherIn.Attach(other.GetBuffer(), static_cast<int32_t>(other.GetSize()), apSTREAM_READ);
  back.family = &family;
  ASSERT_TRUE(back.ReadBin(otherIn));
  EXPECT_EQ(back.family, nullptr);

  // A count larger than the data is refused, and the object keeps its values.
  unsigned char damaged[64];
  int32_t n = static_cast<int32_t>(out.GetSize());
  memcpy(damaged, out.GetBuffer(), static_cast<size_t>(n));
  damaged[0] ^= 1;  // tag back to right
  const uint32_t huge = 0x40000000u;
  memcpy(damaged + n - 4 - 3 - 4 - 3 - 4, &huge, 4);  // the sub-resource count
  apMEM_STREAM hugeIn;
  hugeIn.Attach(damaged, n, apSTREAM_READ);
  res_desc_cls keep;
  keep.brand = "kept";
  EXPECT_FALSE(keep.ReadBin(hugeIn));
  EXPECT_EQ(keep.brand, "kept");
}

TEST(ResDescCls, JsonFormsAndTheirRules) {
  resDESC_LIBRARY family("cls_family", ".clsfam", false, false);
  res_desc_cls d = Filled(&family);
  dsJSON out;
  d.SaveJson(out);
  dsJSON_ITERATOR it(out);
  ASSERT_FALSE(it.IsEnd());
  EXPECT_STREQ(it.KeyCStr(), "__type");
  EXPECT_EQ(out.Get("__type").GetString(), "res_desc_cls");
  EXPECT_EQ(out.Get("family").GetString(), ".clsfam");

  res_desc_cls back;
  back.LoadJson(out);
  EXPECT_EQ(back.family, &family);
  EXPECT_EQ(back.subResources.Length(), 2);

  res_desc_cls same = Filled(&family);
  same.LoadJson(dsJSON());
  same.LoadJson(dsJSON::MakeNull());
  EXPECT_EQ(same.brand, "brand_a");

  struct CASE {
    const char *json;
    bool isNative;
  } natives[] = {{"{\"isNative\": \"yes\"}", false}, {"{\"isNative\": 2}", true}, {"{\"isNative\": false}", false}};
  for (const CASE &c : natives) {
    res_desc_cls x;
    x.isNative = !c.isNative;
    x.LoadJson(dsJSON::Parse(c.json, nullptr));
    EXPECT_EQ(x.isNative, c.isNative) << c.json;
  }

  res_desc_cls refs;
  refs.LoadJson(dsJSON::Parse("{\"subResources\": {\"a\": 1}}", nullptr));
  EXPECT_EQ(refs.subResources.Length(), 0);
  refs.LoadJson(dsJSON::Parse("{\"subResources\": [\"a\", null, \"c\"]}", nullptr));
  ASSERT_EQ(refs.subResources.Length(), 3);
  EXPECT_EQ(refs.subResources[0].name, "a");
  EXPECT_EQ(refs.subResources[1].name, "");
  EXPECT_EQ(refs.subResources[2].name, "c");
}

TEST(ResDescCls, PropertySheetKeepsOnlyItsReadableFields) {
  resDESC_LIBRARY family("cls_family", ".clsfam", false, false);
  res_desc_cls d = Filled(&family);
  psSECTION saved;
  d.SavePs(saved);
  ASSERT_FALSE(saved.IsNull());
  res_desc_cls back;
  back.LoadPs(saved);
  EXPECT_EQ(back.brand, "brand_a");
  EXPECT_TRUE(back.isNative);
  ASSERT_EQ(back.subResources.Length(), 2);
  EXPECT_EQ(back.subResources[0].name, "");
  EXPECT_EQ(back.data.name, "");
  EXPECT_EQ(back.family, nullptr);
}

TEST(ResDescCls, KindsAndVisitors) {
  res_desc_cls d = Filled(nullptr);
  EXPECT_TRUE(d.IsKindOf("res_desc"));
  EXPECT_TRUE(d.IsKindOf("res_desc_cls"));
  EXPECT_FALSE(d.IsKindOf("null"));
  EXPECT_TRUE(dsClassIdIsKindOf(d.GetClassId(), static_cast<const resDESC &>(d).resDESC::GetClassId()));
  int visited = 0;
  d.VisitRefs([](resDESC_REF &, void *c) { ++*static_cast<int *>(c); }, &visited);
  d.VisitRefArrays([](resDESC_REF &, void *c) { ++*static_cast<int *>(c); }, &visited);
  EXPECT_EQ(visited, 3);
}

}  // namespace
