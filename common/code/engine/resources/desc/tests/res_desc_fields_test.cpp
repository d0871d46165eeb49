// Field converters of the property-sheet and JSON forms.
#include <gtest/gtest.h>

#include "common/ap/ps/ps_array.h"
#include "engine/resources/desc/convert/ds_desc_fields.h"
#include "testing/test_ps_sheet.h"

namespace {

dsJSON Parse(const char *text) { return dsJSON::Parse(text, nullptr); }

TEST(DescJsonFields, QuaternionIsWrittenWFirst) {
  m3dQUAT q{0, 0, 0, 0};
  dsJsonToQuat(Parse("[1, 0, 0, 0]"), q);
  EXPECT_EQ(q.w, 1.0f);
  EXPECT_EQ(q.x, 0.0f);
  dsJSON out;
  dsJsonFromQuat(q, out);
  EXPECT_EQ(out.At(0).GetFloat(), 1.0f);
  EXPECT_EQ(out.Size(), 4);
  dsJsonToQuat(dsJSON::MakeNull(), q);  // null leaves the field
  EXPECT_EQ(q.w, 1.0f);
}

TEST(DescJsonFields, FloatCurveShapes) {
  struct CASE {
    const char *json;
    int32_t keys;  // -1: unchanged
    float lastTime, lastValue;
  } cases[] = {
      {"[5]", 1, 0.0f, 5.0f},
      {"[0, 1, 2, 3]", 2, 2.0f, 3.0f},
      {"[0, 1, 2]", -1, 0, 0},
      {"null", -1, 0, 0},
      {"[]", -1, 0, 0},
  };
  for (const CASE &c : cases) {
    dsDESC_FLOAT_CURVE_PTR curve = dsDESC_FLOAT_CURVE_PTR::Adopt(new dsDESC_FLOAT_CURVE());
    curve->Resize(3);
    dsDESC_FLOAT_CURVE *before = curve.Get();
    dsJsonToCurve(Parse(c.json), curve);
    if (c.keys < 0) {
      EXPECT_EQ(curve.Get(), before) << c.json;
      EXPECT_EQ(curve->keyCount, 3) << c.json;
      continue;
    }
    ASSERT_EQ(curve->keyCount, c.keys) << c.json;
    EXPECT_EQ(curve->GetX(c.keys - 1), c.lastTime) << c.json;
    EXPECT_EQ(curve->GetScalar(c.keys - 1), c.lastValue) << c.json;
    dsJSON back;
    dsJsonFromCurve(curve, back);
    EXPECT_EQ(back.Size(), c.keys * 2);
  }
}

TEST(DescJsonFields, ReadingACurveNeverEditsACurveSharedWithTheSource) {
  dsDESC_FLOAT_CURVE_PTR classDefault = dsDESC_FLOAT_CURVE_PTR::Adopt(new dsDESC_FLOAT_CURVE());
  classDefault->Resize(1);
  classDefault->SetKey(0, 0.0f, 1.0f);
  dsDESC_FLOAT_CURVE_PTR brand = classDefault;  // as a copy function shares it
  dsJsonToCurve(Parse("[0, 7, 1, 8]"), brand);
  EXPECT_EQ(classDefault->keyCount, 1);
  EXPECT_EQ(classDefault->GetScalar(0), 1.0f);
  EXPECT_EQ(brand->keyCount, 2);
}

TEST(DescJsonFields, ColourCurveShapes) {
  float rgba[4];
  dsDESC_COLOR_CURVE_PTR curve;
  dsJsonToColorCurve(Parse("[10, 20, 30]"), curve);
  ASSERT_TRUE(curve);
  curve->GetValue(0, rgba);
  EXPECT_EQ(rgba[0], 10.0f);
  EXPECT_EQ(rgba[3], 255.0f);
  dsJsonToColorCurve(Parse("[0, 255, 10, 20, 30]"), curve);
  curve->GetValue(0, rgba);
  EXPECT_EQ(rgba[3], 255.0f);
  EXPECT_EQ(rgba[2], 30.0f);
  dsJsonToColorCurve(Parse("[0, 1, 2, 3, 4, 5]"), curve);  // neither 3, 4 nor 5n: unchanged
  EXPECT_EQ(curve->keyCount, 1);
  dsJSON back;
  dsJsonFromColorCurve(curve, back);
  ASSERT_EQ(back.Size(), 5);
  EXPECT_EQ(back.At(1).GetFloat(), 255.0f);  // alpha first
}

TEST(DescJsonFields, MatrixTransformAndFixedSizes) {
  m3dMATRIX m{};
  dsJsonToMatrix(Parse("[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18]"), m);
  EXPECT_EQ(m.m[3][3], 16.0f);
  dsDESC_TRANSFORM t;
  t.rotation = {0.5f, 0.5f, 0.5f, 0.5f};
  dsJsonToTransform(Parse("{\"position\": [1, 2, 3]}"), t);
  EXPECT_EQ(t.position.z, 3.0f);
  EXPECT_EQ(t.rotation.w, 0.5f);  // no "rotation": kept
  dsJsonToTransform(Parse("{\"rotation\": [0, 90, 0]}"), t);
  dsJSON out;
  dsJsonFromTransform(t, out);
  EXPECT_NEAR(out.Get("rotation").At(1).GetFloat(), 90.0f, 1e-3f);
  m3dV2 two{7, 7};
  dsJsonToFirstTwo(Parse("[3]"), two);
  EXPECT_EQ(two.x, 3.0f);
  EXPECT_EQ(two.y, 7.0f);
}

TEST(DescPsFields, MissingValuesLeaveFieldsAndBadShapesAreIgnored) {
  psSECTION s = qdmtest::ParseSheet(
      "box = [1,2,3,4,5,6,7,8,9,10,11,12,13,14]\n"
      "pair = [1,2,3,4,5,6]\n"
      "name = \"lamp\"\n"
      "flag = true\n"
      "curve = \"0;1|1;2\"\n"
      "single = \"0;4\"\n"
      "table = [1, 2, 3]\n");
  dsDESC_BOX box{};
  box.v[0].x = 42;
  psReadBoxField(box, s.Find("box"));  // 14 numbers: untouched
  EXPECT_EQ(box.v[0].x, 42.0f);
  dsDESC_VEC3_PAIR pair{};
  psReadVec3PairField(pair, s.Find("pair"));
  EXPECT_EQ(pair.v[1].z, 6.0f);
  dsSTRING name("kept");
  psReadStringField(name, s.Find("missing"));
  EXPECT_EQ(name, "kept");
  psReadStringField(name, s.Find("name"));
  EXPECT_EQ(name, "lamp");
  bool flag = false;
  psReadBoolField(flag, s.Find("flag"));
  EXPECT_TRUE(flag);
  dsDESC_FLOAT_CURVE_PTR curve;
  psReadCurveField(curve, s.Find("missing"));
  EXPECT_FALSE(curve);
  psReadCurveField(curve, s.Find("curve"));
  ASSERT_TRUE(curve);
  EXPECT_EQ(curve->keyCount, 2);
  psReadCurveField(curve, s.Find("single"));  // one key is completed by a second
  ASSERT_EQ(curve->keyCount, 2);
  EXPECT_EQ(curve->GetX(1), 1.0f);
  EXPECT_EQ(curve->GetScalar(1), 4.0f);

  apREF_PTR<dsDESC_TABLE64> table;
  psVALUE saved;
  psValueFromTable64(table, saved);
  bool has = true;
  saved.GetBool(has);
  EXPECT_FALSE(has);
  psReadTable64Field(table, s.Find("table"));
  psValueFromTable64(table, saved);
  saved.GetBool(has);
  EXPECT_TRUE(has);
}

TEST(DescPsFields, MatrixFromSectionAndColourCurveRoundTrip) {
  psSECTION s = qdmtest::ParseSheet(
      "m { pos = [1, 2, 3]; dir = [0, 0, 2]; up = [0, 1, 0] }\n"
      "zero { dir = [0, 0, 0] }\n");
  m3dMATRIX m{};
  psReadMatrixField(m, s.Find("m"));
  EXPECT_EQ(m.m[2][2], 1.0f);  // dir normalised
  EXPECT_EQ(m.m[0][0], 1.0f);  // up x dir
  EXPECT_EQ(m.m[3][1], 2.0f);
  m3dMATRIX before = m;
  psReadMatrixField(m, s.Find("zero"));
  EXPECT_EQ(0, memcmp(&before, &m, sizeof m));

  dsDESC_COLOR_CURVE_PTR curve = dsDESC_COLOR_CURVE_PTR::Adopt(new dsDESC_COLOR_CURVE());
  curve->Resize(2);
  curve->SetKey(0, 0.0f, 10.0f, 20.0f, 30.0f, 40.0f);
  curve->SetKey(1, 1.0f, 50.0f, 60.0f, 70.0f, 80.0f);
  psVALUE value;
  psValueFromColorCurve(curve, value);
  dsDESC_COLOR_CURVE_PTR back;
  psReadColorCurveField(back, value);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->keyCount, 2);
  float rgba[4];
  back->GetValue(1, rgba);
  EXPECT_EQ(rgba[0], 50.0f);
  EXPECT_EQ(rgba[3], 80.0f);

  dsDESC_TRANSFORM t;
  t.position = {1, 2, 3};
  m3dQUAT::FromEulerDeg(t.rotation, m3dV{0, 45, 0});
  psVALUE tv;
  psValueFromTransform(t, tv);
  dsDESC_TRANSFORM t2;
  psReadTransformField(t2, tv);
  EXPECT_EQ(t2.position.y, 2.0f);
  EXPECT_NEAR(t2.rotation.w, t.rotation.w, 1e-5f);
}

TEST(DescJsonFields, PairCurveFillsInPlaceAndSplineFlattensTheKnots) {
  dsDESC_PAIR_CURVE curve;
  dsJsonToPairCurve(Parse("[0, 1, 2, 3]"), curve);
  ASSERT_EQ(curve.keyCount, 2);
  EXPECT_EQ(curve.GetX(1), 2.0f);
  EXPECT_EQ(curve.GetScalar(1), 3.0f);
  for (const char *unchanged : {"{\"a\": 1}", "[0, 1, 2]", "null"}) {
    dsJsonToPairCurve(Parse(unchanged), curve);
    EXPECT_EQ(curve.keyCount, 2) << unchanged;
  }

  // Two knots {handle in, anchor, handle out}: a straight run from (0, 0) to
  // (3, 3) with the handles on the line flattens to its two ends.
  dsJsonToSplineCurve(Parse("[0,0, 0,0, 1,1,  3,3, 2,2, 3,3]"), curve);
  ASSERT_GE(curve.keyCount, 2);
  EXPECT_EQ(curve.GetX(0), 0.0f);
  EXPECT_EQ(curve.GetX(curve.keyCount - 1), 3.0f);
  EXPECT_EQ(curve.GetScalar(curve.keyCount - 1), 3.0f);
  for (int32_t i = 0; i < curve.keyCount; ++i) EXPECT_NEAR(curve.GetX(i), curve.GetScalar(i), 1e-5f);
  // A bent path yields more keys than its knots, in time order.
  dsJsonToSplineCurve(Parse("[0,0, 0,0, 0,10,  10,0, 10,10, 10,0]"), curve);
  EXPECT_GT(curve.keyCount, 2);
  for (int32_t i = 1; i < curve.keyCount; ++i) EXPECT_GE(curve.GetX(i), curve.GetX(i - 1));
  int32_t keys = curve.keyCount;
  dsJsonToSplineCurve(Parse("{\"x\": 1}"), curve);
  EXPECT_EQ(curve.keyCount, keys);
}

TEST(DescPsFields, PairCurveListMapAndSectionForms) {
  psSECTION s = qdmtest::ParseSheet(
      "list = [3, 4, 5]\n"
      "empty = []\n"
      "map { a = 1; b = \"two\" }\n");

  dsDESC_PAIR_CURVE curve;
  curve.Resize(2);
  curve.SetKey(0, 0.0f, 1.0f);
  curve.SetKey(1, 2.0f, 5.0f);
  psVALUE cv;
  psValueFromPairCurve(curve, cv);
  dsDESC_PAIR_CURVE back;
  psReadPairCurveField(back, cv);
  ASSERT_EQ(back.keyCount, 2);
  EXPECT_EQ(back.GetX(1), 2.0f);
  EXPECT_EQ(back.GetScalar(1), 5.0f);
  psReadPairCurveField(back, s.Find("missing"));
  EXPECT_EQ(back.keyCount, 2);

  dsARRAY<int32_t> list;
  list.Add(9);
  psReadListField(list, s.Find("empty"));  // an empty array keeps the list
  ASSERT_EQ(list.Length(), 1);
  psReadListField(list, s.Find("list"));
  ASSERT_EQ(list.Length(), 3);
  EXPECT_EQ(list[2], 5);

  ParamList map;
  map.Set(dsStrIdFromCStr("b"), psMakeIntValue(0));
  psReadMapField(map, s.Find("map"));
  ASSERT_EQ(map.GetCount(), 2);
  dsSTRING text;
  for (const psPARAM &p : map.Params())
    if (p.name == dsStrIdFromCStr("b")) p.value.GetString(text);
  EXPECT_EQ(text, "two");

  psVALUE v4;
  psValueFromVec4Array(m3dV4{1, 2, 3, 4}, v4);
  psARRAY a;
  ASSERT_TRUE(v4.GetArray(a));
  ASSERT_EQ(a.GetCount(), 4);
  EXPECT_EQ(a.GetFloat(3, 0), 4.0f);

  psSECTION map2;
  psReadSectionField(map2, s.Find("map"));
  psVALUE sv;
  psValueFromSection(map2, sv);
  psSECTION again;
  ASSERT_TRUE(sv.GetSection(again));
  EXPECT_EQ(again.GetCount(), 2);
}

TEST(DescPsFields, LazySectionWithoutRecordIsEmptyAndLoadedOnce) {
  dsLAZY_SECTION lazy("no/such/record.ps");
  EXPECT_FALSE(lazy.IsLoaded());
  psSECTION first = lazy.Get();
  EXPECT_FALSE(first.IsNull());
  EXPECT_EQ(first.GetCount(), 0);
  first.SetKeyValue("k", psMakeIntValue(1));
  EXPECT_EQ(lazy.Get().GetCount(), 1);  // the same section, not loaded again
}

}  // namespace
