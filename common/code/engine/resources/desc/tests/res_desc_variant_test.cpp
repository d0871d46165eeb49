// Plain generated structs and variant fields in their three forms.
#include <gtest/gtest.h>

#include "common/ap/streams/ap_mem_stream.h"
#include "engine/resources/desc/convert/ds_desc_fields.h"
#include "engine/resources/desc/generated/ds_desc_variant.h"
#include "engine/resources/desc/generated/res_desc_base.h"
#include "testing/log_capture.h"
#include "testing/test_ps_sheet.h"

namespace {

struct SHAPE_BOX : dsDESC_PLAIN_STRUCT<SHAPE_BOX> {
  static constexpr uint32_t TypeTag = dsDescLevelConstant("m3dVsize");
  m3dV size{1, 1, 1};
  bool ReadBinFields(apSTREAM &s) {
    s.Read(&size, 12, 4);
    return !s.HasError();
  }
  void WriteBinFields(apSTREAM &s) const { s.Write(&size, 12, 4); }
  void LoadPs(const psSECTION &section) { psReadTypedField(size, section.Find("size")); }
  void SavePs(psSECTION &out) const {
    out.Create();
    out.SetKeyValue("size", psMakeVec3Value(size));
  }
  void LoadJsonFields(const dsJSON &v) { dsJsonToVec3(v.Get("size"), size); }
  void SaveJsonFields(dsJSON &v) const {
    dsJSON a;
    dsJsonFromVec3(size, a);
    v.Set("size", a);
  }
};

struct SHAPE_SPHERE : dsDESC_PLAIN_STRUCT<SHAPE_SPHERE> {
  static constexpr uint32_t TypeTag = dsDescLevelConstant("floatradius");
  float radius = 0.5f;
  bool ReadBinFields(apSTREAM &s) {
    apStreamRead(radius, &s);
    return !s.HasError();
  }
  void WriteBinFields(apSTREAM &s) const { apStreamWrite(radius, &s); }
  void LoadPs(const psSECTION &section) { psReadFloatField(radius, section.Find("radius")); }
  void SavePs(psSECTION &out) const {
    out.Create();
    out.SetKeyValue("radius", psMakeFloatValue(radius));
  }
  void LoadJsonFields(const dsJSON &v) {
    dsJSON r = v.Get("radius");
    if (!r.IsNull() && r.GetKind() != dsJSON_NULL) radius = r.GetFloat();
  }
  void SaveJsonFields(dsJSON &v) const { v.Set("radius", dsJSON::MakeFloat(radius)); }
};

// An alternative without fields: tag 0.
struct SHAPE_NONE : dsDESC_PLAIN_STRUCT<SHAPE_NONE> {
  static constexpr uint32_t TypeTag = dsDescLevelConstant("");
  bool ReadBinFields(apSTREAM &) { return true; }
  void WriteBinFields(apSTREAM &) const {}
  void LoadPs(const psSECTION &) {}
  void SavePs(psSECTION &out) const { out.Create(); }
  void LoadJsonFields(const dsJSON &) {}
  void SaveJsonFields(dsJSON &) const {}
};

const char *const kShapeNames[] = {"box", "sphere", "none"};
constexpr uint32_t kShapeTag = 0x5EA0B001u;
typedef dsDESC_VARIANT<SHAPE_BOX, SHAPE_SPHERE, SHAPE_NONE> SHAPE;

TEST(DescVariant, TextFormsSelectByLocalTypeAndReadBack) {
  psSECTION s = qdmtest::ParseSheet(
      "a { __type = \"local__sphere\"; sphere { radius = 2 } }\n"
      "b { sphere { radius = 9 } }\n"
      "c { __type = \"local__cone\"; sphere { radius = 7 } }\n"
      "d { __type = \"sphere\" }\n");
  SHAPE shape(kShapeNames, kShapeTag);
  EXPECT_EQ(shape.GetSelected(), -1);
  psSECTION a, b, c, d;
  s.Find("a").GetSection(a);
  s.Find("b").GetSection(b);
  s.Find("c").GetSection(c);
  s.Find("d").GetSection(d);
  shape.LoadPs(a);
  ASSERT_EQ(shape.GetSelected(), 1);
  EXPECT_EQ(shape.Get<1>().radius, 2.0f);
  shape.LoadPs(b);  // no "__type": the selection stays
  EXPECT_EQ(shape.Get<1>().radius, 9.0f);
  shape.LoadPs(c);  // names no alternative: reading ends
  shape.LoadPs(d);  // without the local__ prefix neither
  EXPECT_EQ(shape.Get<1>().radius, 9.0f);
  EXPECT_EQ(shape.GetSelected(), 1);

  psSECTION saved;
  shape.SavePs(saved);
  SHAPE back(kShapeNames, kShapeTag);
  back.LoadPs(saved);
  EXPECT_EQ(back.GetSelected(), 1);
  EXPECT_EQ(back.Get<1>().radius, 9.0f);

  shape.Select(0);
  shape.Get<0>().size = {1, 2, 3};
  dsJSON json;
  shape.SaveJson(json);
  EXPECT_EQ(json.Get("__type").GetString(), "local__box");
  SHAPE fromJson(kShapeNames, kShapeTag);
  fromJson.LoadJson(json);
  ASSERT_EQ(fromJson.GetSelected(), 0);
  EXPECT_EQ(fromJson.Get<0>().size.z, 3.0f);
  fromJson.LoadJson(dsJSON::Parse(R"({"__type": "local__cone", "box": {"size": [9, 9, 9]}})", nullptr));
  EXPECT_EQ(fromJson.Get<0>().size.z, 3.0f);
}

TEST(DescVariant, BinaryFormTagsTheVariantAndTheAlternative) {
  struct CASE {
    int32_t select;
    int64_t bytes;  // tag, index, then the alternative's tag and fields
  } cases[] = {{0, 4 + 4 + 4 + 12}, {1, 4 + 4 + 4 + 4}, {2, 4 + 4 + 4}, {-1, 4 + 4}};
  for (const CASE &c : cases) {
    SHAPE shape(kShapeNames, kShapeTag);
    shape.Select(c.select);
    shape.Get<1>().radius = 4.0f;
    apMEM_STREAM out;
    out.Create(0, apSTREAM_WRITE);
    shape.WriteBin(out);
    ASSERT_EQ(out.GetSize(), c.bytes) << c.select;
    uint32_t words[3] = {};
    std::memcpy(words, out.GetBuffer(), static_cast<size_t>(c.bytes < 12 ? c.bytes : 12));
    EXPECT_EQ(words[0], kShapeTag);
    if (c.select == 2) {
      EXPECT_EQ(words[2], 0u);  // no fields: tag 0
    }

    SHAPE back(kShapeNames, kShapeTag);
    back.Select(1);
    apMEM_STREAM in(out.GetBuffer(), static_cast<int32_t>(out.GetSize()), apSTREAM_READ);
    ASSERT_TRUE(back.ReadBin(in)) << c.select;
    EXPECT_EQ(back.GetSelected(), c.select);
    if (c.select == 1) {
      EXPECT_EQ(back.Get<1>().radius, 4.0f);
    }
  }
}

class DescVariantErrors : public StartedLogFixture {};

TEST_F(DescVariantErrors, BadTagsAndIndicesFailTheRead) {
  struct CASE {
    uint32_t words[3];
    const char *what;
  } cases[] = {
      {{0xBADu, 0, SHAPE_BOX::TypeTag}, "variant tag"},
      {{kShapeTag, 3, 0}, "index past the alternatives"},
      {{kShapeTag, 0xFFFFFFFEu, 0}, "negative index"},
      {{kShapeTag, 1, SHAPE_BOX::TypeTag}, "alternative tag"},
  };
  for (const CASE &c : cases) {
    SHAPE shape(kShapeNames, kShapeTag);
    shape.Select(2);
    uint32_t bytes[4] = {c.words[0], c.words[1], c.words[2], 0};
    apMEM_STREAM in(bytes, sizeof bytes, apSTREAM_READ);
    EXPECT_FALSE(shape.ReadBin(in)) << c.what;
    EXPECT_EQ(shape.GetSelected(), 2) << c.what;
  }
  EXPECT_EQ(CountAt(apLOG_LEVEL_ERROR, "game/desc"), 2);
}

}  // namespace
