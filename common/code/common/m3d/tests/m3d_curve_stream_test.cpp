#include "common/m3d/curve/m3d_curve_stream.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "common/ap/streams/ap_mem_stream.h"
#include "common/m3d/curve/m3d_curve_table.h"
#include "common/m3d/tests/m3d_geom_test_util.h"

namespace {

// A three-channel track of 40 keys at unit spacing, compressed.
std::unique_ptr<m3dCURVE> CompressedTrack(uint32_t extraOptions = 0) {
  std::unique_ptr<m3dCURVE> c(m3dCreateCurve(2, 40));
  for (int i = 0; i < 40; ++i)
    c->SetKey(i, static_cast<float>(i), m3dV{std::sin(i * 0.3f) * 5, 2.0f, i * 0.25f});
  m3dCURVE_COMPRESS_PARAMS p;
  p.options = M3D_CURVE_OPT_COMPRESS | extraOptions;
  p.minBlockKeys = 4;
  p.maxBlockKeys = 16;
  p.tolerance = 0.0001f;
  p.byteTolerance = 0.01f;
  c->Optimize(p);
  return c;
}

// Closing patches the chunks' end offsets; the buffer stays readable.
std::unique_ptr<apMEM_STREAM> Reader(apMEM_STREAM &w, int32_t flags = apSTREAM_READ) {
  w.Close();
  return std::make_unique<apMEM_STREAM>(w.GetBuffer(), static_cast<int32_t>(w.GetSize()), flags);
}

}  // namespace

TEST(M3dCurveCompress, CompressedKeysDecodeCloseToTheOriginals) {
  auto c = CompressedTrack();
  ASSERT_TRUE(c->IsCompressed());
  EXPECT_TRUE(c->IsCompressedStorageValid());
  EXPECT_LT(c->dataBytes, 40 * 16);
  float v[3];
  for (int i = 0; i < 40; ++i) {
    c->GetStored(i, v);
    EXPECT_NEAR(v[0], std::sin(i * 0.3f) * 5, 0.05f) << i;
    EXPECT_NEAR(v[1], 2.0f, 1e-6f);  // a constant channel
    EXPECT_NEAR(v[2], i * 0.25f, 0.01f);
    EXPECT_EQ(c->GetX(i), static_cast<float>(i));
  }
  float before = c->GetScalar(3);
  float nv = 99;
  c->SetValue(3, &nv);  // compressed keys are read-only
  EXPECT_EQ(c->GetScalar(3), before);
  c->Evaluate(2.5f, v);
  EXPECT_NEAR(v[2], 0.625f, 0.01f);

  m3dCOUNTERS stats;
  c->CompressionStats(stats);
  EXPECT_EQ(stats.c0, c->dataBytes);
  EXPECT_EQ(stats.c6, 1);  // the constant y channel
  EXPECT_GT(stats.c2, 0);
  EXPECT_EQ(stats.c1 + stats.c9, stats.c2 * 2);  // two varying channels per block
  EXPECT_EQ(stats.c7 + stats.c8, stats.c1);
  EXPECT_GE(m3dCurveCompressionTotals().c0, stats.c0);
}

TEST(M3dCurveCompress, CollapseFlatRunsAndDroppedPositions) {
  std::unique_ptr<m3dCURVE> flat(m3dCreateCurve(0, 5));
  for (int i = 0; i < 5; ++i) flat->SetKey(i, static_cast<float>(i * 3), 7.0f + i * 1e-6f);
  m3dCURVE_COMPRESS_PARAMS p;
  p.options = M3D_CURVE_OPT_COMPRESS;
  p.tolerance = 0.001f;
  flat->Optimize(p);
  EXPECT_EQ(flat->keyCount, 1);
  EXPECT_FALSE(flat->IsCompressed());
  EXPECT_EQ(flat->GetX(0), 0.0f);

  std::unique_ptr<m3dCURVE> runs(m3dCreateCurve(0, 6));
  const float vals[6] = {0, 0, 0, 5, 5, 5};
  for (int i = 0; i < 6; ++i) runs->SetKey(i, static_cast<float>(i), vals[i]);
  runs->RemoveFlatRuns(0.01f);
  ASSERT_EQ(runs->keyCount, 3);
  EXPECT_EQ(runs->GetX(1), 3.0f);
  EXPECT_EQ(runs->GetX(2), 5.0f);

  std::unique_ptr<m3dCURVE> d(m3dCreateCurve(0, 3));
  for (int i = 0; i < 3; ++i) d->SetKey(i, static_cast<float>(i), static_cast<float>(i * i));
  p.options = M3D_CURVE_OPT_DROP_POSITIONS;
  d->Optimize(p);
  EXPECT_TRUE(d->flags & m3dCURVE_IMPLICIT);
  EXPECT_EQ(d->dataBytes, 12);
  EXPECT_EQ(d->GetScalar(2), 4.0f);
  EXPECT_EQ(d->GetX(2), 2.0f);
}

TEST(M3dCurveStream, ChunkedRoundTripsPlainAndSwapped) {
  auto c = CompressedTrack();
  std::unique_ptr<m3dCURVE> plain(m3dCreateCurve(0, 2));
  plain->SetKey(0, 0, 1);
  plain->SetKey(1, 2, 5);
  for (int32_t swap : {0, static_cast<int32_t>(apSTREAM_SWAP_BYTES)}) {
    apMEM_STREAM w;
    ASSERT_TRUE(w.Create(0, apSTREAM_WRITE | swap));
    std::vector<uint8_t> before(static_cast<const uint8_t *>(c->data), static_cast<const uint8_t *>(c->data) + c->dataBytes);
    m3dWriteCurveChunked(*c, w);
    m3dWriteCurveChunked(*plain, w);
    EXPECT_EQ(0, std::memcmp(before.data(), c->data, before.size()));  // the writer's curve is unchanged
    auto r = Reader(w, apSTREAM_READ | swap);
    std::unique_ptr<m3dCURVE> back(m3dReadCurveChunked(*r));
    std::unique_ptr<m3dCURVE> back2(m3dReadCurveChunked(*r));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back2, nullptr);
    float a[3], b[3];
    for (int i = 0; i < 40; ++i) {
      c->GetStored(i, a);
      back->GetStored(i, b);
      EXPECT_EQ(a[0], b[0]);
      EXPECT_EQ(a[2], b[2]);
    }
    EXPECT_FLOAT_EQ(back2->EvaluateScalar(1), 3.0f);
  }
  // No keys: no data chunk.
  std::unique_ptr<m3dCURVE> empty(m3dCreateCurve(0, 0));
  apMEM_STREAM w;
  ASSERT_TRUE(w.Create(0, apSTREAM_WRITE));
  m3dWriteCurveChunked(*empty, w);
  EXPECT_EQ(w.GetSize(), 6 * 6 + 1 + 1 + 1 + 1 + 4 + 4 + 6);
  auto r = Reader(w);
  std::unique_ptr<m3dCURVE> back(m3dReadCurveChunked(*r));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->keyCount, 0);
}

TEST(M3dCurveStream, DamagedChunkedFormsAreRefused) {
  std::unique_ptr<m3dCURVE> c(m3dCreateCurve(0, 2));
  c->SetKey(0, 0, 1);
  c->SetKey(1, 2, 5);
  auto write = [&](auto patch) {
    apMEM_STREAM w;
    w.Create(0, apSTREAM_WRITE);
    apSTREAM_CHUNK ch;
    auto chunk = [&](uint16_t id, const void *p, int32_t n) {
      w.BeginChunk(id, &ch);
      if (n) w.Write(p, n, n >= 4 ? 4 : 1);
      w.EndChunk(&ch);
    };
    uint8_t kind = 0, flags = 0, vc = 1, sc = 1;
    int32_t keys = 2, bytes = 16;
    patch(kind, flags, vc, sc, keys, bytes);
    chunk(240, &kind, 1);
    chunk(241, &flags, 1);
    chunk(242, &vc, 1);
    chunk(243, &sc, 1);
    chunk(244, &keys, 4);
    chunk(245, &bytes, 4);
    if (bytes > 0 && bytes <= 16) chunk(246, c->data, bytes);
    chunk(1, nullptr, 0);
    auto r = Reader(w);
    return std::unique_ptr<m3dCURVE>(m3dReadCurveChunked(*r));
  };
  EXPECT_NE(write([](uint8_t &, uint8_t &, uint8_t &, uint8_t &, int32_t &, int32_t &) {}), nullptr);
  EXPECT_EQ(write([](uint8_t &k, uint8_t &, uint8_t &, uint8_t &, int32_t &, int32_t &) { k = 5; }), nullptr);
  EXPECT_EQ(write([](uint8_t &, uint8_t &f, uint8_t &, uint8_t &, int32_t &, int32_t &) { f = 0x80; }), nullptr);
  EXPECT_EQ(write([](uint8_t &, uint8_t &, uint8_t &, uint8_t &s, int32_t &, int32_t &) { s = 200; }), nullptr);
  EXPECT_EQ(write([](uint8_t &, uint8_t &, uint8_t &, uint8_t &, int32_t &k, int32_t &) { k = -3; }), nullptr);
  EXPECT_EQ(write([](uint8_t &, uint8_t &, uint8_t &, uint8_t &, int32_t &k, int32_t &) { k = 1000; }), nullptr);
  EXPECT_EQ(write([](uint8_t &, uint8_t &, uint8_t &, uint8_t &, int32_t &, int32_t &b) { b = 12; }), nullptr);
  EXPECT_EQ(write([](uint8_t &, uint8_t &, uint8_t &, uint8_t &, int32_t &, int32_t &b) { b = 0x7FFFFFFF; }),
            nullptr);
  // Compressed storage whose block offsets point past its end.
  EXPECT_EQ(write([](uint8_t &, uint8_t &f, uint8_t &, uint8_t &, int32_t &, int32_t &) { f = m3dCURVE_COMPRESSED; }),
            nullptr);

  // Truncated streams end in a refusal, not in a half-filled curve.
  auto good = CompressedTrack();
  apMEM_STREAM w;
  w.Create(0, apSTREAM_WRITE);
  m3dWriteCurveChunked(*good, w);
  w.Close();
  for (int32_t cut : {3, 20, 60, static_cast<int32_t>(w.GetSize()) - 10}) {
    apMEM_STREAM r(w.GetBuffer(), cut, apSTREAM_READ);
    EXPECT_EQ(m3dReadCurveChunked(r), nullptr) << cut;
  }
}

TEST(M3dCurveStream, PairRawAndTaggedForms) {
  auto *h = new m3dSHARED_SCALAR_CURVE();
  h->Resize(2);
  h->SetKey(0, 0, 1);
  h->SetKey(1, 2, 5);
  apMEM_STREAM w;
  ASSERT_TRUE(w.Create(0, apSTREAM_WRITE));
  m3dWriteCurve(h, w);
  ASSERT_EQ(w.GetSize(), 20);
  float raw[5];
  std::memcpy(raw, w.GetBuffer(), 20);
  EXPECT_EQ(raw[1], 0.0f);
  EXPECT_EQ(raw[4], 5.0f);
  m3dWriteCurve(nullptr, w);  // an empty holder writes the count 0
  EXPECT_EQ(w.GetSize(), 24);

  auto r = Reader(w);
  m3dSHARED_SCALAR_CURVE *back = nullptr;
  ASSERT_TRUE(m3dReadCurve(back, *r));
  ASSERT_NE(back, nullptr);
  EXPECT_FLOAT_EQ(back->EvaluateScalar(1), 3.0f);
  m3dSHARED_SCALAR_CURVE *kept = back;
  EXPECT_TRUE(m3dReadCurve(back, *r));  // count 0 keeps the held curve
  EXPECT_EQ(back, kept);
  back->Release();
  h->Release();

  auto *col = new m3dSHARED_COLOR_CURVE();
  col->Resize(1);
  col->SetKey(0, 0, m3dV4{0.1f, 0.2f, 0.3f, 0.4f});
  apMEM_STREAM wc;
  wc.Create(0, apSTREAM_WRITE);
  m3dWriteColorCurve(col, wc);
  float cw[6];
  std::memcpy(cw, wc.GetBuffer(), 24);
  EXPECT_EQ(cw[2], 0.4f);
  EXPECT_EQ(cw[3], 0.1f);
  auto rc = Reader(wc);
  m3dSHARED_COLOR_CURVE *colBack = nullptr;
  ASSERT_TRUE(m3dReadColorCurve(colBack, *rc));
  float v[4];
  colBack->GetValue(0, v);
  EXPECT_EQ(v[0], 0.1f);
  EXPECT_EQ(v[3], 0.4f);
  colBack->Release();
  col->Release();

  // A negative or truncated count leaves the holder untouched.
  apMEM_STREAM wb;
  wb.Create(0, apSTREAM_WRITE);
  int32_t bad = -5;
  wb.Write(&bad, 4, 4);
  int32_t many = 3;
  wb.Write(&many, 4, 4);
  float half[2] = {0, 1};
  wb.Write(half, 8, 4);
  auto rb = Reader(wb);
  m3dSHARED_CUBIC_CURVE *cubic = nullptr;
  EXPECT_FALSE(m3dReadCubicCurve(cubic, *rb));
  EXPECT_FALSE(m3dReadCubicCurve(cubic, *rb));
  EXPECT_EQ(cubic, nullptr);

  // Tagged: 0 then a raw kind-0 curve, -1 then the chunked form.
  apMEM_STREAM wt;
  wt.Create(0, apSTREAM_WRITE);
  int32_t tag = 0, n = 2;
  float keys[4] = {0, 1, 2, 5};
  wt.Write(&tag, 4, 4);
  wt.Write(&n, 4, 4);
  wt.Write(keys, 16, 4);
  std::unique_ptr<m3dCURVE> lin(m3dCreateCurve(0, 2));
  lin->SetKey(0, 0, 2);
  lin->SetKey(1, 1, 4);
  m3dWriteCurveTagged(*lin, wt);
  auto rt = Reader(wt);
  std::unique_ptr<m3dCURVE> t0(m3dReadCurveTagged(*rt));
  std::unique_ptr<m3dCURVE> t1(m3dReadCurveTagged(*rt));
  ASSERT_NE(t0, nullptr);
  ASSERT_NE(t1, nullptr);
  EXPECT_FLOAT_EQ(t0->EvaluateScalar(1), 3.0f);
  EXPECT_FLOAT_EQ(t1->EvaluateScalar(0.5f), 3.0f);
}

TEST(M3dCurveStream, FloatListFields) {
  apMEM_STREAM w;
  ASSERT_TRUE(w.Create(0, apSTREAM_WRITE));
  const float scalar[4] = {0, 0, 1, 1};
  int32_t n = 4;
  w.Write(&n, 4, 4);
  w.Write(scalar, 16, 4);
  int32_t zero = 0;
  w.Write(&zero, 4, 4);
  const float colour[5] = {0.3f, 255, 10, 20, 30};
  int32_t five = 5;
  w.Write(&five, 4, 4);
  w.Write(colour, 20, 4);
  int32_t bad = -4;
  w.Write(&bad, 4, 4);
  m3dWriteFloatListField(w);  // writes nothing
  ASSERT_EQ(w.GetSize(), 4 + 16 + 4 + 4 + 20 + 4);
  auto r = Reader(w);
  m3dCURVE_TABLE *table = nullptr;
  ASSERT_TRUE(m3dReadCurveTableField(table, *r));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->values[63], 1.0f);
  m3dCURVE_TABLE *held = table;
  EXPECT_TRUE(m3dReadCurveTableField(table, *r));  // count 0: unchanged
  EXPECT_EQ(table, held);
  m3dCOLOR_TABLE *colours = nullptr;
  ASSERT_TRUE(m3dReadColorTableField(colours, *r));
  EXPECT_EQ(colours->colors[7][2], 30.0f);
  EXPECT_FALSE(m3dReadCurveTableField(table, *r));  // negative count refused
  EXPECT_EQ(table, held);
  m3dReleaseCurveTable(table);
  m3dReleaseColorTable(colours);
}

TEST(M3dCurveStream, MutatedStreamsAreReadOrRefusedSafely) {
  // Every byte of a valid compressed curve stream flipped in turn: each read
  // either refuses the curve or yields one whose keys decode inside its storage.
  auto good = CompressedTrack();
  apMEM_STREAM w;
  ASSERT_TRUE(w.Create(0, apSTREAM_WRITE));
  m3dWriteCurveChunked(*good, w);
  w.Close();
  std::vector<uint8_t> bytes(w.GetBuffer(), w.GetBuffer() + w.GetSize());
  uint32_t seed = 7;
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::vector<uint8_t> bad = bytes;
    seed = seed * 1664525u + 1013904223u;
    bad[i] ^= static_cast<uint8_t>(1u << (seed >> 29));
    apMEM_STREAM r(bad.data(), static_cast<int32_t>(bad.size()), apSTREAM_READ);
    std::unique_ptr<m3dCURVE> c(m3dReadCurveChunked(r));
    if (!c) continue;
    float v[16];
    for (int32_t k = 0; k < c->keyCount; ++k) c->GetStored(k, v);
    c->Evaluate(3.5f, v);
  }
}
