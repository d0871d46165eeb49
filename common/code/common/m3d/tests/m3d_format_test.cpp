// The math types' text forms: vectors, matrices, boxes and frames.
#include "common/m3d/m3d_format.h"

#include <gtest/gtest.h>

#include "common/m3d/m3d_matrix.h"
#include "common/m3d/m3d_v.h"

namespace {

TEST(M3dFormat, VectorsMatricesBoxesAndFrames) {
  EXPECT_EQ(dsToStringBox(m3dV{0, 0, 0}, m3dV{1, 2, 3}), "{ bll = (0.000, 0.000, 0.000), fur = (1.000, 2.000, 3.000) }");
  EXPECT_EQ(dsToStringVec2(m3dV2{1.5f, -2}), "(1.500, -2.000)");
  m3dMATRIX m = {};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  EXPECT_EQ(dsToStringMatrix(m),
            "[0] = {    1.00;    0.00;    0.00;    0.00; }\n[1] = {    0.00;    1.00;    0.00;    0.00; }\n"
            "[2] = {    0.00;    0.00;    1.00;    0.00; }\n[3] = {    0.00;    0.00;    0.00;    1.00; }\n");
  m3dV z{0, 0, 0}, one{1, 1, 1};
  EXPECT_EQ(dsToStringFrame(z, one, z, z, one).Find("vx = 1.000000; 1.000000; 1.000000;\n"), 36);
}

}  // namespace
