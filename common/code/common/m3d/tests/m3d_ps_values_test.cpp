// Math values in property sheets: vectors, colours, boxes and curves read from
// arrays and legacy text, writers that read back, and the section accessors.
#include <gtest/gtest.h>

#include "common/ap/ps/ap_value_builders.h"
#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_section.h"
#include "common/m3d/bv/m3d_box.h"
#include "common/m3d/curve/m3d_curve.h"
#include "common/m3d/curve/m3d_curve_table.h"
#include "common/m3d/m3d_matrix.h"
#include "common/m3d/m3d_quat.h"
#include "common/m3d/m3d_v.h"
#include "testing/test_ps_sheet.h"

namespace {

using qdmtest::ParseSheet;

TEST(PsTypedValues, VectorsColoursAndBoxes) {
  psSECTION r = ParseSheet(
      "c4 = [255, 10, 20, 30]\nc3 = [10, 20, 30]\nc2 = [10, 20]\n"
      "v2 = [1, 2, 3]\nv3short = [1, 2]\nq = [1, 2, 3, 4]\ni3 = [1.9, -2, 3]\n"
      "box5 = [1,2,3,4,5]\nbox6 = [1,2,3,4,5,6]\nbox7 = [1,2,3,4,5,6,7]\nbad = [1, x, 3]\n");
  m3dV4 c{};
  EXPECT_TRUE(r.ReadColor("c4", c));
  EXPECT_EQ(c.x, 10);
  EXPECT_EQ(c.y, 20);
  EXPECT_EQ(c.z, 30);
  EXPECT_EQ(c.w, 255);
  EXPECT_TRUE(r.ReadColor("c3", c));
  EXPECT_EQ(c.w, 255);
  EXPECT_FALSE(r.ReadColor("c2", c));
  m3dV2 v2{};
  EXPECT_TRUE(r.ReadVec2("v2", v2));
  EXPECT_EQ(v2.y, 2);
  m3dV v3{7, 7, 7};
  EXPECT_FALSE(r.ReadVec3("v3short", v3));
  EXPECT_FALSE(r.ReadVec3("bad", v3));
  EXPECT_EQ(v3.x, 7);
  m3dQUAT q{};
  EXPECT_TRUE(r.ReadQuat("q", q));
  EXPECT_EQ(q.x, 1);
  EXPECT_EQ(q.w, 4);
  m3dBOX box{};
  EXPECT_FALSE(r.Find("box5").ReadBox(box));
  EXPECT_FALSE(r.Find("box7").ReadBox(box));
  EXPECT_TRUE(r.Find("box6").ReadBox(box));
  EXPECT_EQ(box.bll.z, 3);
  EXPECT_EQ(box.fur.x, 4);

  // Legacy text: numbers separated by commas, not blanks.
  EXPECT_TRUE(psMakeOldValue("1.5, 2,3").ReadVec3(v3));
  EXPECT_EQ(v3.x, 1.5f);
  EXPECT_EQ(v3.z, 3.0f);
  EXPECT_FALSE(psMakeOldValue("1.5 2 3").ReadVec3(v3));
  EXPECT_TRUE(psMakeOldValue("128,1,2,3").ReadColor(c));
  EXPECT_EQ(c.w, 128);
  EXPECT_EQ(c.x, 1);
}

TEST(PsTypedValues, WritersReadBack) {
  m3dV4 rgba{10, 20, 30, 128};
  psVALUE cv = psMakeColorValue(rgba);
  EXPECT_EQ(cv.As<psARRAY>().GetFloat(0, 0), 128);
  m3dV4 back{};
  EXPECT_TRUE(cv.ReadColor(back));
  EXPECT_EQ(back.x, 10);
  EXPECT_EQ(back.w, 128);
  m3dMATRIX m{};
  for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = static_cast<float>(i);
  m3dMATRIX mb{};
  EXPECT_TRUE(psMakeMatrixValue(m).ReadMatrix(mb));
  EXPECT_EQ(mb.m[3][2], 14.0f);
  m3dQUAT q{0.5f, 1, 2, 3};
  m3dQUAT qb{};
  EXPECT_TRUE(psMakeQuatValue(q).ReadQuat(qb));
  EXPECT_EQ(qb.w, 0.5f);
  EXPECT_EQ(qb.z, 3.0f);
  m3dV v{1, 2, 3};
  m3dV vb{};
  EXPECT_TRUE(psMakeVec3Value(v).ReadVec3(vb));
  EXPECT_EQ(vb.y, 2.0f);
}

TEST(PsTypedValues, Curves) {
  struct Row {
    const char *text;
    bool ok;
    std::vector<float> keys;  // position, value per key
  } rows[] = {
      {"c = [0, 1, 0.5, 3]", true, {0, 1, 0.5f, 3}},
      {"c = [2]", true, {0, 2}},
      {"c = 7", true, {0, 7}},
      {"c = [0, 1, 2]", false, {}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.text);
    m3dCURVE_LINEAR curve;
    EXPECT_EQ(ParseSheet(row.text).Find("c").ReadCurve(curve), row.ok);
    if (!row.ok) continue;
    ASSERT_EQ(curve.keyCount * 2, static_cast<int32_t>(row.keys.size()));
    for (int32_t k = 0; k < curve.keyCount; ++k) {
      EXPECT_EQ(curve.GetX(k), row.keys[2 * k]);
      EXPECT_EQ(curve.GetScalar(k), row.keys[2 * k + 1]);
    }
  }

  psSECTION s = ParseSheet(
      "col = [0, 255, 1, 2, 3, 1, 128, 4, 5, 6]\nconst = [1, 2, 3]\nbad = [1, 2, 3, 4, 5, 6]\n"
      "path = [0, 1, 2, 3, 1, 4, 5, 6]\nrot = [0, 0, 0, 0, 1]\n");
  m3dCURVE_SHARED<m3dCURVE_LINEAR4> *colour = nullptr;
  ASSERT_TRUE(s.ReadColorCurve("col", colour));
  ASSERT_EQ(colour->keyCount, 2);
  float value[4];
  colour->GetValue(0, value);
  EXPECT_EQ(value[0], 1);
  EXPECT_EQ(value[3], 255);
  colour->GetValue(1, value);
  EXPECT_EQ(colour->GetX(1), 1);
  EXPECT_EQ(value[2], 6);
  EXPECT_EQ(value[3], 128);
  m3dCURVE_SHARED<m3dCURVE_LINEAR4> *kept = colour;
  EXPECT_FALSE(s.ReadColorCurve("missing", colour));
  EXPECT_FALSE(s.ReadColorCurve("bad", colour));
  EXPECT_EQ(colour, kept);  // failures leave the caller's curve
  EXPECT_TRUE(s.ReadColorCurve("const", colour));
  EXPECT_EQ(colour->keyCount, 1);
  colour->Release();

  m3dCURVE_SHARED<m3dCURVE_LINEAR3> *path = nullptr;
  ASSERT_TRUE(s.ReadVec3Curve("path", path));
  EXPECT_EQ(path->keyCount, 2);
  path->GetValue(1, value);
  EXPECT_EQ(value[0], 4);
  path->Release();
  m3dCURVE_SHARED<m3dCURVE_QUAT> *rot = nullptr;
  ASSERT_TRUE(s.ReadQuatCurve("rot", rot));
  rot->GetValue(0, value);
  EXPECT_EQ(value[0], 1);  // w first in the curve
  rot->Release();

  m3dCURVE_LINEAR written;
  ASSERT_TRUE(ParseSheet("c = [0, 1, 0.5, 3]").Find("c").ReadCurve(written));
  m3dCURVE_LINEAR again;
  EXPECT_TRUE(psMakeScalarCurveValue(written).ReadCurve(again));
  EXPECT_EQ(again.keyCount, 2);
  EXPECT_EQ(again.GetScalar(1), 3);
}

TEST(PsTypedValues, TablesAndSplinesFromNumberLists) {
  psSECTION s = ParseSheet(
      "ramp = [0, 4, 1, \"z\"]\nodd = [0, 1, 2]\nplain = 3\n"
      "flat = [10.7, 20, 30]\nshort = [1, 2]\n"
      "line = [0, 0, 0, 0, 0.25, 0.25, 1, 1, 0.75, 0.75, 1, 1]\n");

  m3dCURVE_TABLE table;
  ASSERT_TRUE(s.Find("ramp").ReadFloatTable(table));
  EXPECT_EQ(table.range, 1.0f);
  EXPECT_EQ(table.values[0], 4.0f);
  EXPECT_EQ(table.values[63], 0.0f);  // the text element counts as 0
  EXPECT_FALSE(s.Find("odd").ReadFloatTable(table));
  m3dCURVE_TABLE untouched;
  EXPECT_TRUE(s.Find("plain").ReadFloatTable(untouched));
  EXPECT_EQ(untouched.values[0], 0.0f);
  EXPECT_EQ(untouched.range, 1.0f);

  m3dCOLOR_TABLE colours;
  ASSERT_TRUE(s.Find("flat").ReadIntTable(colours));
  EXPECT_EQ(colours.colors[0][0], 10.0f);  // read as an int
  EXPECT_EQ(colours.colors[255][2], 30.0f);
  EXPECT_EQ(colours.colors[128][3], 255.0f);
  EXPECT_FALSE(s.Find("short").ReadIntTable(colours));
  EXPECT_TRUE(s.Find("plain").ReadIntTable(colours));

  m3dCURVE_LINEAR spline;
  ASSERT_TRUE(s.Find("line").ReadFloatSpline(spline));
  ASSERT_GE(spline.keyCount, 2);
  EXPECT_FLOAT_EQ(spline.GetX(0), 0.0f);
  EXPECT_FLOAT_EQ(spline.GetX(spline.keyCount - 1), 1.0f);
  for (int32_t k = 0; k < spline.keyCount; ++k) EXPECT_NEAR(spline.GetScalar(k), spline.GetX(k), 1e-4f);
  m3dCURVE_LINEAR other;
  EXPECT_FALSE(s.Find("odd").ReadFloatSpline(other));
  EXPECT_FALSE(s.Find("plain").ReadFloatSpline(other));
}

TEST(PsTypedValues, Vec3BuilderAppendsThreeNumbers) {
  psARRAY array;
  psArrayAppendVec3(array, m3dV{1.0f, 2.0f, 3.0f});
  psArrayAppendVec3(array, m3dV{1.0f, 2.0f, 3.0f});
  ASSERT_EQ(array.GetCount(), 6);
  const float expect[] = {1, 2, 3, 1, 2, 3};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(array.GetFloat(i, -1.0f), expect[i]);
}

}  // namespace
