// Stream forms: exact bytes, per-component swapping, arrays, counted vertex
// arrays and their refusal of counts the record cannot hold.
#include "common/m3d/m3d_stream.h"

#include <cstring>
#include <vector>

#include "common/ap/streams/ap_mem_stream.h"
#include "common/m3d/m3d_matrix.h"
#include "common/m3d/geometry/m3d_polygon.h"
#include "common/m3d/m3d_quat.h"
#include "m3d_test_util.h"

namespace {
std::vector<uint8_t> Bytes(apMEM_STREAM &s) { return {s.GetBuffer(), s.GetBuffer() + s.GetSize()}; }
}  // namespace

TEST(M3dStream, VectorBytesPlainAndSwapped) {
  apMEM_STREAM plain, swapped;
  ASSERT_TRUE(plain.Create(0, apSTREAM_WRITE));
  ASSERT_TRUE(swapped.Create(0, apSTREAM_WRITE | apSTREAM_SWAP_BYTES));
  const m3dV v{1, 2, 3};
  EXPECT_EQ(m3dStreamWriteV(v, &plain), 12);
  EXPECT_EQ(m3dStreamWriteV(v, &swapped), 12);
  EXPECT_EQ(Bytes(plain), (std::vector<uint8_t>{0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40}));
  EXPECT_EQ(Bytes(swapped), (std::vector<uint8_t>{0x3F, 0x80, 0, 0, 0x40, 0, 0, 0, 0x40, 0x40, 0, 0}));
  EXPECT_EQ(v, (m3dV{1, 2, 3}));  // the source is not swapped in place

  apMEM_STREAM r(swapped.GetBuffer(), 12, apSTREAM_READ | apSTREAM_SWAP_BYTES);
  m3dV back{};
  EXPECT_EQ(m3dStreamReadV(back, &r) & apSTREAM_ERR_EOF, 0);
  EXPECT_EQ(back, v);
}

TEST(M3dStream, MatricesAndQuaternionsRoundTripThroughSwappingStreams) {
  m3dMATRIX m[2];
  for (int i = 0; i < 32; ++i) (&m[0].m[0][0])[i] = 0.25f * i - 3.0f;
  const m3dQUAT q[2] = {{1, 2, 3, 4}, {-0.5f, 0.25f, 8, -16}};
  const m3dV2 v2{7, -8};
  const m3dV4 v4{1, 2, 3, 4};
  apMEM_STREAM w;
  ASSERT_TRUE(w.Create(0, apSTREAM_WRITE | apSTREAM_SWAP_BYTES));
  m3dStreamWriteMatrix(m[0], &w);
  m3dStreamWriteMatrices(m, 2, &w);
  m3dStreamWriteQuat(q[0], &w);
  m3dStreamWriteQuats(q, 2, &w);
  m3dStreamWriteV2(v2, &w);
  EXPECT_EQ(m3dStreamWriteV4(v4, &w), 64 * 3 + 16 * 3 + 8 + 16);
  // The w component of a quaternion comes first.
  const uint8_t *quatBytes = w.GetBuffer() + 64 * 3;
  float first;
  uint8_t rev[4] = {quatBytes[3], quatBytes[2], quatBytes[1], quatBytes[0]};
  std::memcpy(&first, rev, 4);
  EXPECT_EQ(first, 1.0f);

  apMEM_STREAM r(w.GetBuffer(), static_cast<int32_t>(w.GetSize()), apSTREAM_READ | apSTREAM_SWAP_BYTES);
  m3dMATRIX one, two[2];
  m3dQUAT q1, q2[2];
  m3dV2 b2;
  m3dV4 b4;
  m3dStreamReadMatrix(one, &r);
  m3dStreamReadMatrices(two, 2, &r);
  m3dStreamReadQuat(q1, &r);
  m3dStreamReadQuats(q2, 2, &r);
  m3dStreamReadV2(b2, &r);
  EXPECT_EQ(m3dStreamReadV4(b4, &r) & apSTREAM_ERR_EOF, 0);
  EXPECT_EQ(std::memcmp(&one, &m[0], 64), 0);
  EXPECT_EQ(std::memcmp(two, m, 128), 0);
  EXPECT_EQ(std::memcmp(&q1, &q[0], 16), 0);
  EXPECT_EQ(std::memcmp(q2, q, 32), 0);
  EXPECT_EQ(b2, v2);
  EXPECT_EQ(std::memcmp(&b4, &v4, 16), 0);
}

TEST(M3dStream, ArraysAndShortReads) {
  apMEM_STREAM w;
  ASSERT_TRUE(w.Create(0, apSTREAM_WRITE));
  const m3dV vs[2] = {{1, 2, 3}, {4, 5, 6}};
  EXPECT_EQ(m3dStreamWriteV3Array(vs, 0, &w), 0);  // nothing for an empty array
  EXPECT_EQ(m3dStreamWriteV3Array(vs, 2, &w), 24);
  m3dStreamWriteV3Array(vs, -1, &w);
  EXPECT_TRUE(w.HasFlags(apSTREAM_ERR_WRITE));
  EXPECT_EQ(w.GetSize(), 24);

  // A read past the end sets end-of-data.
  apMEM_STREAM r(w.GetBuffer(), 20, apSTREAM_READ);
  m3dV back[2] = {};
  EXPECT_NE(m3dStreamReadV3Array(back, 2, &r) & apSTREAM_ERR_EOF, 0);
  EXPECT_EQ(back[1], (m3dV{0, 0, 0}));  // the missing components stay as they were
  m3dV2 two[3];
  apMEM_STREAM r2(w.GetBuffer(), 24, apSTREAM_READ);
  EXPECT_EQ(m3dStreamReadV2Array(two, 3, &r2) & apSTREAM_ERR_EOF, 0);
  EXPECT_EQ(two[1], (m3dV2{3, 4}));
}

TEST(M3dStream, CountedVertexArrays) {
  const m3dV2 tri[3] = {{0, 0}, {1, 0}, {0, 1}};
  apMEM_STREAM w;
  ASSERT_TRUE(w.Create(0, apSTREAM_WRITE));
  EXPECT_EQ(m3dStreamWriteCountedV2(3, tri, &w), 4 + 24);
  const m3dV quad[4] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  m3dStreamWriteCountedV(4, quad, &w);
  EXPECT_EQ(w.GetSize(), 28 + 4 + 48);

  apMEM_STREAM r(w.GetBuffer(), static_cast<int32_t>(w.GetSize()), apSTREAM_READ);
  int32_t n = 0;
  m3dV2 got2[20];
  ASSERT_TRUE(m3dStreamReadCountedV2(n, got2, 20, &r));
  EXPECT_EQ(n, 3);
  EXPECT_EQ(got2[2], tri[2]);
  m3dV got3[20];
  ASSERT_TRUE(m3dStreamReadCountedV(n, got3, 20, &r));
  EXPECT_EQ(n, 4);
  EXPECT_EQ(got3[3], quad[3]);

  // Counts the record cannot hold are refused before any vertex is read.
  for (int32_t bad : {21, -1, 0x7FFFFFFF}) {
    uint8_t data[4 + 8 * 21] = {};
    std::memcpy(data, &bad, 4);
    apMEM_STREAM b(data, sizeof data, apSTREAM_READ);
    int32_t count = 5;
    m3dV2 verts[20];
    verts[0] = {42, 42};
    EXPECT_FALSE(m3dStreamReadCountedV2(count, verts, 20, &b)) << bad;
    EXPECT_EQ(count, 5);
    EXPECT_EQ(verts[0], (m3dV2{42, 42}));
    EXPECT_TRUE(b.HasError());
  }
}

TEST(M3dStream, PolygonRecords) {
  m3dPOLYGON2D tri{};
  tri.count = 3;
  tri.verts[0] = {0, 0};
  tri.verts[1] = {1, 0};
  tri.verts[2] = {0, 1};
  m3dPOLYGON3D quad{};
  quad.count = 4;
  for (int i = 0; i < 4; ++i) quad.verts[i] = {float(i), 2.0f * i, -1.0f * i};
  apMEM_STREAM w;
  ASSERT_TRUE(w.Create(0, apSTREAM_WRITE | apSTREAM_SWAP_BYTES));
  EXPECT_EQ(m3dStreamWritePolygon(tri, &w), 28);
  EXPECT_EQ(m3dStreamWritePolygon(quad, &w), 28 + 4 + 48);
  apMEM_STREAM r(w.GetBuffer(), static_cast<int32_t>(w.GetSize()), apSTREAM_READ | apSTREAM_SWAP_BYTES);
  m3dPOLYGON2D tri2{};
  m3dPOLYGON3D quad2{};
  ASSERT_TRUE(m3dStreamReadPolygon(tri2, &r));
  ASSERT_TRUE(m3dStreamReadPolygon(quad2, &r));
  EXPECT_EQ(std::memcmp(&tri2, &tri, sizeof tri), 0);
  EXPECT_EQ(std::memcmp(&quad2, &quad, sizeof quad), 0);
}
