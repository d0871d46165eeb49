// Matrix checks: test order, the uniform-scale rule, result text,
// orthonormal-basis and handedness tests, comparisons and conditioning.
#include "common/m3d/m3d_matrix_check.h"

#include <cstring>

#include "common/m3d/m3d_matrix.h"
#include "m3d_test_util.h"

using R = m3dMATRIX_CHECK_RESULT;

namespace {
m3dMATRIX AxesApart(float deg) {
  const float r = deg * M3D_DEG2RAD;
  return MakeRows({1, 0, 0}, {std::cos(r), std::sin(r), 0}, {0, 0, 1});
}
}  // namespace

TEST(M3dMatrixCheck, CheckCodesInOrder) {
  m3dMATRIX rot;
  rot.SetRotationEulerDeg(10, 20, 30);
  m3dMATRIX nanAndColumn = rot;
  nanAndColumn.m[3][2] = NAN;
  nanAndColumn.m[0][3] = 1;
  m3dMATRIX column = rot;
  column.m[3][3] = 2;
  m3dMATRIX skewed = AxesApart(60);
  skewed.Scale(1, 1, 2, 1);  // non-uniform: perpendicularity is not judged
  m3dMATRIX uniform = rot;
  uniform.Scale(3, 3, 3, 1);
  struct Case {
    const char *name;
    m3dMATRIX m;
    float tol;
    R want;
  } cases[] = {
      {"nan before column", nanAndColumn, 2, R::ELEMENT_IS_INVALID},
      {"last column", column, 2, R::LAST_COLUMN_IS_INVALID},
      {"skew under non-uniform scale", skewed, 2, R::NO_ERRORS},
      {"uniform scale", uniform, 0.1f, R::NO_ERRORS},
      {"88 degrees, tol 2", AxesApart(88), 2, R::NOT_ORTHONORMAL},
      {"88 degrees, tol 2.5", AxesApart(88), 2.5f, R::NO_ERRORS},
      {"all rows zero", MakeRows({0, 0, 0}, {0, 0, 0}, {0, 0, 0}), 90, R::NOT_ORTHONORMAL},
      {"one zero row", MakeRows({1, 0, 0}, {0, 0, 0}, {0, 0, 1}), 2, R::ROW_IS_ZERO_VECTOR},
      {"equal rows", MakeRows({1, 0, 0}, {1, 0, 0}, {0, 0, 1}), 2, R::NOT_ORTHONORMAL},
      {"zero column", MakeRows({1, 0, 0}, {2, 0, 0}, {0, 0, 1}), 2, R::COLUMN_IS_ZERO_VECTOR},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.m.Check(c.tol), c.want) << c.name;
    EXPECT_EQ(c.m.IsValid(c.tol), c.want == R::NO_ERRORS) << c.name;
  }
}

TEST(M3dMatrixCheck, ResultText) {
  m3dMATRIX id = m3dIdentityMatrix();
  dsSTRING t = m3dMatrixCheckResultText(id.Data(), 3);
  EXPECT_STREQ(t.CStr(),
               "Matrix check result: 3: NOT_ORTHONORMAL; elements: 1.000000;0.000000;0.000000;0.000000;0.000000;"
               "1.000000;0.000000;0.000000;0.000000;0.000000;1.000000;0.000000;0.000000;0.000000;0.000000;1.000000;");
  for (int code : {7, -1}) {
    dsSTRING u = m3dMatrixCheckResultText(id.Data(), code);
    EXPECT_NE(std::strstr(u.CStr(), ": UNKNOWN_CHECK_RESULT; elements: "), nullptr) << code;
  }
}

TEST(M3dMatrixCheck, BasisAndHandedness) {
  m3dMATRIX mirror;
  mirror.SetScaleMatrix(1, 1, -1);
  const m3dMATRIX id = m3dIdentityMatrix();
  EXPECT_TRUE(mirror.IsOrthonormalBasis(0.01f, false));
  EXPECT_FALSE(id.IsOrthonormalBasis(0.01f, false));
  EXPECT_FALSE(mirror.IsOrthonormalBasis(0.01f, true));
  EXPECT_TRUE(id.IsOrthonormalBasis(0.01f, true));

  m3dMATRIX rot;
  rot.SetRotationEulerDeg(15, -50, 100);
  m3dMATRIX big = rot;
  big.Scale(1.001f, 1.001f, 1.001f, 1);
  EXPECT_TRUE(mirror.IsImproperRotation());
  EXPECT_TRUE(big.IsImproperRotation());
  EXPECT_FALSE(rot.IsImproperRotation());
  EXPECT_TRUE(rot.IsRightHanded());
  EXPECT_FALSE(mirror.IsRightHanded());
  EXPECT_TRUE(id.IsIdentity());
  EXPECT_FALSE(rot.IsIdentity());
  EXPECT_TRUE(AxesApart(89.5f).AreAxesPerpendicular(1));
  EXPECT_FALSE(AxesApart(88).AreAxesPerpendicular(1));
}

TEST(M3dMatrixCheck, Comparisons) {
  m3dMATRIX rot;
  rot.SetRotationEulerDeg(15, -50, 100);
  EXPECT_FALSE(m3dMATRIX::DiffersFrom(rot, rot, 0, 0));
  m3dMATRIX half = rot;
  half.Scale(0.5f, 0.5f, 0.5f, 1);
  EXPECT_TRUE(m3dMATRIX::DiffersFrom(half, half, 0.7f, 1));
  EXPECT_FALSE(m3dMATRIX::DiffersFrom(half, half, 0.8f, 1));
  m3dMATRIX moved = rot;
  moved.Translate(0.5f, 0, 0, 2);
  EXPECT_TRUE(m3dMATRIX::DiffersFrom(rot, moved, 0, 0.4f));
  EXPECT_FALSE(m3dMATRIX::DiffersFrom(rot, moved, 0, 0.6f));

  EXPECT_TRUE(m3dMATRIX::NearlyEqual(rot, moved, 0, 0.5f));
  EXPECT_FALSE(m3dMATRIX::NearlyEqual(rot, moved, 1, 0.4f));
  m3dMATRIX tilted = rot;
  tilted.m[1][3] = 0.2f;  // the fourth column of an axis row counts as axis
  EXPECT_FALSE(m3dMATRIX::NearlyEqual(rot, tilted, 0.1f, 10));
}

TEST(M3dMatrixCheck, Conditioning) {
  EXPECT_FLOAT_EQ(m3dIdentityMatrix().GetConditionNumber(), 1);
  m3dMATRIX d;
  d.SetScaleMatrix(1, 1, 1000);
  EXPECT_FLOAT_EQ(d.GetConditionNumber(), 1000);
  EXPECT_EQ(MakeRows({1, 0, 0}, {1, 0, 0}, {0, 0, 1}).GetConditionNumber(), 2000000.0f);
  m3dMATRIX zero = MakeRows({0, 0, 0}, {0, 0, 0}, {0, 0, 0});
  EXPECT_EQ(zero.GetNormInf(), 0);
  EXPECT_FLOAT_EQ(MakeRows({1, -2, 3}, {0, 0, 1}, {-7, 0, 0}).GetNormInf(), 7);
}
