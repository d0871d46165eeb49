#include "render/model/gs_shape_target.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "render/texture/pct_picture.h"

namespace {
// Vertex positions per target from a function; the base shape is all zeros.
class FnSource : public gsSHAPE_TARGET_SOURCE {
public:
  int32_t targets, vertices;
  std::function<m3dV(int32_t, int32_t)> pos;
  FnSource(int32_t t, int32_t v, std::function<m3dV(int32_t, int32_t)> f) : targets(t), vertices(v), pos(std::move(f)) {}
  int32_t TargetCount(float, gsSHAPE_TARGET_TEXTURES &, void *) override { return targets; }
  int32_t VertexCount() override { return vertices; }
  m3dV Position(int32_t v, int32_t t) override { return t < 0 ? m3dV{0, 0, 0} : pos(v, t); }
  m3dV Vector(int32_t, int32_t) override { return {0, 1, 0}; }
};

bool AllZero(pctPICTURE *p) {
  const int32_t n = p->RowBytes() * p->height;
  for (int32_t i = 0; i < n; ++i)
    if (p->face[0][i]) return false;
  return true;
}

const int16_t *Entry(pctPICTURE *p, int32_t x, int32_t y) {
  return reinterpret_cast<const int16_t *>(p->GetTexelAddress(x, y, 0, 0));
}
}  // namespace

TEST(GsShapeTarget, NothingMovesGivesOneEmptyRecord) {
  FnSource src(3, 4, [](int32_t, int32_t) { return m3dV{0.05f, 0, 0}; });
  gsSHAPE_TARGET_TEXTURES out;
  ASSERT_TRUE(src.BakeTextures(0.1f, out, nullptr));
  ASSERT_EQ(out.lookup.Length(), 4);
  EXPECT_EQ(out.offsets->height, 1);
  EXPECT_EQ(out.offsets->width, 1024);
  EXPECT_TRUE(AllZero(out.offsets));
  EXPECT_TRUE(AllZero(out.targets));
  for (const gsSHAPE_TARGET_LOOKUP &l : out.lookup) {
    EXPECT_FLOAT_EQ(l.u, 1.0f / 2048.0f);
    EXPECT_FLOAT_EQ(l.v, 0.5f);
    EXPECT_FLOAT_EQ(l.count, 0.0f);
    EXPECT_FLOAT_EQ(l.scale, 0.01f);
  }
}

TEST(GsShapeTarget, SharedRecordsScalesAndQuantisation) {
  // Vertices 0 and 2 move alike (target 1 only); vertex 1 moves by 2.5 in target 0.
  FnSource src(2, 3, [](int32_t v, int32_t t) {
    if (v == 1 && t == 0) return m3dV{1.5f, 2.0f, 0.0f};
    if (v != 1 && t == 1) return m3dV{0.0f, 0.0f, 0.6f};
    return m3dV{0, 0, 0};
  });
  gsSHAPE_TARGET_TEXTURES out;
  ASSERT_TRUE(src.BakeTextures(0.01f, out, nullptr));
  EXPECT_EQ(out.lookup[0].u, out.lookup[2].u);
  EXPECT_EQ(out.lookup[0].v, out.lookup[2].v);
  EXPECT_FLOAT_EQ(out.lookup[0].scale, 0.01f);  // scale 1
  EXPECT_FLOAT_EQ(out.lookup[1].scale, 0.03f);  // length 2.5: scale 3
  EXPECT_FLOAT_EQ(out.lookup[1].count, 1.0f / 256.0f);
  // Sorted by scale: the shared record (scale 1) takes column 0, vertex 1's column 1.
  EXPECT_FLOAT_EQ(out.lookup[0].u, 1.0f / 2048.0f);
  EXPECT_FLOAT_EQ(out.lookup[1].u, 1.0f / 1024.0f + 1.0f / 2048.0f);
  const int16_t *e = Entry(out.offsets, 1, 0);
  EXPECT_EQ(e[0], static_cast<int16_t>(std::round(1.5f * 32500.0f / 3.0f)));
  EXPECT_EQ(e[1], static_cast<int16_t>(std::round(2.0f * 32500.0f / 3.0f)));
  EXPECT_EQ(e[2], 0);
  const int16_t *shared = Entry(out.offsets, 0, 0);
  EXPECT_EQ(shared[2], static_cast<int16_t>(std::round(0.6f * 32500.0f)));
  EXPECT_EQ(*out.targets->GetTexelAddress(0, 0, 0, 0), 1);
  EXPECT_EQ(*out.targets->GetTexelAddress(1, 0, 0, 0), 0);
  EXPECT_EQ(*out.targets->GetTexelAddress(2, 0, 0, 0), 0);  // nothing past the two records
}

TEST(GsShapeTarget, RowsWrapAndHeightIsAPowerOfTwo) {
  // Six vertices, each moved by all 200 targets with its own scale: records
  // of 200 entries; five fill 1000 columns, the sixth starts row 1.
  FnSource src(200, 6, [](int32_t v, int32_t) { return m3dV{static_cast<float>(v + 1), 0, 0}; });
  gsSHAPE_TARGET_TEXTURES out;
  ASSERT_TRUE(src.BakeTextures(0.5f, out, nullptr));
  EXPECT_EQ(out.offsets->height, 2);
  EXPECT_EQ(out.targets->height, 2);
  EXPECT_FLOAT_EQ(out.lookup[4].u, 800.0f / 1024.0f + 1.0f / 2048.0f);
  EXPECT_FLOAT_EQ(out.lookup[4].v, 0.25f);
  EXPECT_FLOAT_EQ(out.lookup[5].u, 1.0f / 2048.0f);
  EXPECT_FLOAT_EQ(out.lookup[5].v, 0.75f);
  EXPECT_EQ(*out.targets->GetTexelAddress(199, 1, 0, 0), 199);
}

TEST(GsShapeTarget, OutOfRangeSourcesAreRefused) {
  FnSource src(300, 2, [](int32_t, int32_t) { return m3dV{1, 0, 0}; });
  gsSHAPE_TARGET_TEXTURES out;
  EXPECT_FALSE(src.BakeTextures(0.1f, out, nullptr));
  EXPECT_EQ(out.offsets, nullptr);
  EXPECT_EQ(out.lookup.Length(), 0);
  FnSource negative(-1, 2, [](int32_t, int32_t) { return m3dV{1, 0, 0}; });
  EXPECT_FALSE(negative.BakeTextures(0.1f, out, nullptr));
}
