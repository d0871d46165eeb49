// Grid quantisation and delta packing on the bit stream: decimal scales,
// widths and rounding, refusals of unusable grids, and writer/reader round
// trips of floats, vectors and polar vectors in both label modes.
#include "common/m3d/m3d_bit_delta.h"

#include <cstring>

#include "m3d_test_util.h"

namespace {
constexpr dsBIT_STREAM_LABEL kLabel{dsHASHED_STRING_BUILDER_CT{kvlNameHash("pos")}};
constexpr dsBIT_STREAM_LABEL kOther{dsHASHED_STRING_BUILDER_CT{kvlNameHash("vel")}};

// Turns delta packing on for one test and restores the previous setting.
struct DELTA_ON {
  bool was = m3dIsDeltaCompressionEnabled();
  DELTA_ON() { m3dSetDeltaCompressionEnabled(true); }
  ~DELTA_ON() { m3dSetDeltaCompressionEnabled(was); }
};
}  // namespace

TEST(M3dBitDelta, DecimalScaleAndSnap) {
  const struct {
    float step, scale;
  } scales[] = {{0.01f, 100}, {0.5f, 10}, {1, 1}, {0.25f, 100}, {0.00001f, 100000}, {20, 0.1f}, {0, 1}, {-1, 1}};
  for (const auto &c : scales) EXPECT_EQ(dsGridDecimalScale(c.step), c.scale) << c.step;
  EXPECT_EQ(dsGridDecimalScale(NAN), 1);

  const struct {
    float min, max, step, value, want;
  } snaps[] = {
      {-10, 10, 0.5f, 0.25f, 0.5f},   // halves away from zero
      {-10, 10, 0.5f, -0.25f, -0.5f},
      {-10, 10, 0.5f, 0.2f, 0},
      {0.2f, 10, 0.5f, 1.0f, 1.2f},   // the grid starts at min: 0.7, 1.2, ...
      {0.2f, 10, 0.5f, 0.9f, 0.7f},
      {0.2f, 10, 0.5f, 50, 9.7f},     // clamped to the last step inside max
      {-10, 10, 0.01f, 50, 10},       // clamped
      {-10, 10, 0, 50, 10},           // unusable step: only clamped
  };
  for (const auto &c : snaps) EXPECT_NEAR(m3dSnapToGrid(c.min, c.max, c.step, c.value), c.want, 1e-6f) << c.value;
}

TEST(M3dBitDelta, QuantizedToGridWidthRoundingAndRefusals) {
  uint8_t buf[64] = {};
  dsBIT_STREAM w(buf, sizeof buf, 0);
  ASSERT_TRUE(dsWriteQuantizedToGrid(kLabel, w, -10, 10, 0.01f, 3.14159f));
  EXPECT_EQ(w.BitLength(), 11);  // 2,000 steps
  ASSERT_TRUE(dsWriteQuantizedToGrid(kLabel, w, 0, 1, 0.25f, 0.125f));  // rounds up to 0.25
  EXPECT_EQ(w.BitLength(), 11 + 3);
  ASSERT_TRUE(dsWriteQuantizedToGrid(kLabel, w, 0, 1, 0.25f, 7));  // clamped to 1
  dsBIT_STREAM r(buf, sizeof buf, 0);
  float v;
  ASSERT_TRUE(dsReadQuantizedToGrid(kLabel, r, -10, 10, 0.01f, v));
  EXPECT_NEAR(v, 3.14f, 1e-6f);
  ASSERT_TRUE(dsReadQuantizedToGrid(kLabel, r, 0, 1, 0.25f, v));
  EXPECT_EQ(v, 0.25f);
  ASSERT_TRUE(dsReadQuantizedToGrid(kLabel, r, 0, 1, 0.25f, v));
  EXPECT_EQ(v, 1.0f);

  // A zero step or an inverted range is refused with a check text, writing
  // and reading nothing (a zero step would otherwise divide by zero).
  dsBIT_STREAM::ClearWriteErrorText();
  dsBIT_STREAM bad(buf, sizeof buf, 0);
  EXPECT_FALSE(dsWriteQuantizedToGrid(kLabel, bad, 0, 1, 0, 0.5f));
  EXPECT_TRUE(bad.IsError());
  EXPECT_EQ(bad.BitLength(), 0);
  EXPECT_NE(std::strstr(dsBIT_STREAM::WriteErrorText(), "step >= 0.00001"), nullptr);
  dsBIT_STREAM::ClearWriteErrorText();
  dsBIT_STREAM bad2(buf, sizeof buf, 0);
  EXPECT_FALSE(dsReadQuantizedToGrid(kLabel, bad2, 5, 1, 0.5f, v));
  EXPECT_TRUE(bad2.IsError());
  dsBIT_STREAM::ClearReadErrorText();

  // Running out of room fails the read and names the check.
  uint8_t one = 0;
  dsBIT_STREAM tiny(&one, 1, 0);
  EXPECT_FALSE(dsReadQuantizedToGrid(kLabel, tiny, -10, 10, 0.01f, v));
  EXPECT_NE(std::strstr(dsBIT_STREAM::ReadErrorText(), "dsReadNumber<int>"), nullptr);
  dsBIT_STREAM::ClearReadErrorText();
}

TEST(M3dBitDelta, FloatDeltaRoundTrips) {
  const m3dDELTA_CTX ctx(-100, 100, -1, 1, 0.01f, false);
  struct Case {
    bool enabled;
    float base, value;
    bool wantDelta;
  } cases[] = {
      {true, 10.004f, 10.5f, true},
      {true, 10, 50, false},   // the difference is outside the delta range
      {false, 10, 10.5f, false},  // delta packing switched off
      {true, 0, -0.999f, true},
  };
  for (const Case &c : cases) {
    const bool was = m3dIsDeltaCompressionEnabled();
    m3dSetDeltaCompressionEnabled(c.enabled);
    for (int mode : {0, 1}) {
      uint8_t buf[32] = {};
      dsBIT_STREAM w(buf, sizeof buf, uint8_t(mode));
      float snapped = 0;
      bool isDelta = !c.wantDelta;
      ASSERT_TRUE(m3dWriteDelta(kLabel, w, ctx, c.base, c.value, &snapped, &isDelta));
      EXPECT_EQ(isDelta, c.wantDelta) << c.value;
      // Both sides hold the snapped base.
      const float base = m3dSnapToGrid(-100, 100, 0.01f, c.base);
      dsBIT_STREAM r(buf, sizeof buf, uint8_t(mode));
      float out = 0;
      ASSERT_TRUE(m3dReadDelta(kLabel, r, ctx, base, out));
      EXPECT_NEAR(out, snapped, 1e-5f) << c.value;
      EXPECT_NEAR(out, c.value, 0.0051f);
      EXPECT_EQ(r.BitLength(), w.BitLength());
    }
    m3dSetDeltaCompressionEnabled(was);
  }
}

// A grid whose min is not a multiple of the step: a value already on the grid
// must stay where it is, and the value a writer keeps must be the value the
// reader rebuilds. Rounding from zero and then stepping down to the grid
// moved 9.7 to 9.2 on every pass, so the two sides drifted apart.
TEST(M3dBitDelta, GridFromAnOffsetMinKeepsItsValues) {
  const m3dDELTA_CTX ctx(0.2f, 10, -1, 1, 0.5f, false);
  for (float v = 0.2f; v <= 9.75f; v += 0.5f) {
    const float snapped = m3dSnapToGrid(0.2f, 10, 0.5f, v);
    EXPECT_NEAR(snapped, v, 1e-5f);
    EXPECT_EQ(m3dSnapToGrid(0.2f, 10, 0.5f, snapped), snapped) << v;
  }
  for (float value : {2.844e22f, 9.7f, 1.0f, 4.45f}) {
    uint8_t buf[16] = {};
    dsBIT_STREAM w(buf, sizeof buf, 0);
    float sent = 0;
    ASSERT_TRUE(m3dWriteDelta(kLabel, w, ctx, 0, value, &sent));
    dsBIT_STREAM r(buf, sizeof buf, 0);
    float got = 0;
    ASSERT_TRUE(m3dReadDelta(kLabel, r, ctx, 0, got));
    EXPECT_EQ(got, sent) << value;
  }
}

TEST(M3dBitDelta, VectorsOnGridAndAsDeltas) {
  DELTA_ON on;
  const m3dVEC_DELTA_CTX ctx = {{{-100, -10, -100}, {100, 10, 100}}, {{-2, -2, -2}, {2, 2, 2}}, 0.05f, 0};
  for (int mode : {0, 1}) {
    uint8_t buf[64] = {};
    dsBIT_STREAM w(buf, sizeof buf, uint8_t(mode));
    m3dV base{1.01f, 2.02f, -3.03f}, value{1.52f, 1.49f, -4.01f}, snapped;
    bool isDelta = false;
    ASSERT_TRUE(m3dWriteVecDelta(kLabel, w, ctx, base, value, &snapped, &isDelta));
    EXPECT_TRUE(isDelta);
    EXPECT_TRUE(VecNear(base, {1.0f, 2.0f, -3.05f}, 1e-5f));  // snapped and stored back
    EXPECT_TRUE(VecNear(value, snapped, 0));
    const int deltaBits = w.BitLength();

    m3dV far = {90, 0, 0};
    ASSERT_TRUE(m3dWriteVecDelta(kLabel, w, ctx, base, far, nullptr, &isDelta));
    EXPECT_FALSE(isDelta);
    EXPECT_GT(w.BitLength() - deltaBits, deltaBits);  // the value form is wider

    dsBIT_STREAM r(buf, sizeof buf, uint8_t(mode));
    m3dV out;
    ASSERT_TRUE(m3dReadVecDelta(kLabel, r, ctx, base, out));
    EXPECT_TRUE(VecNear(out, snapped, 1e-5f));
    ASSERT_TRUE(m3dReadVecDelta(kLabel, r, ctx, base, out));
    EXPECT_TRUE(VecNear(out, {90, 0, 0}, 1e-5f));
    EXPECT_FALSE(r.IsError());
  }
}

TEST(M3dBitDelta, LabelMismatchFailsInLabelMode) {
  DELTA_ON on;
  const m3dBOX box = {{-1, -1, -1}, {1, 1, 1}};
  uint8_t buf[32] = {};
  dsBIT_STREAM w(buf, sizeof buf, 1);
  ASSERT_TRUE(m3dWriteVecToGrid(kLabel, w, box, 0.1f, {0.5f, -0.5f, 0.2f}));
  dsBIT_STREAM r(buf, sizeof buf, 1);
  m3dV out{7, 7, 7};
  EXPECT_FALSE(m3dReadVecToGrid(kOther, r, box, 0.1f, out));
  EXPECT_TRUE(r.IsError());
  dsBIT_STREAM::ClearReadErrorText();
  dsBIT_STREAM r2(buf, sizeof buf, 1);
  ASSERT_TRUE(m3dReadVecToGrid(kLabel, r2, box, 0.1f, out));
  EXPECT_TRUE(VecNear(out, {0.5f, -0.5f, 0.2f}, 1e-6f));
}

TEST(M3dBitDelta, PolarVectors) {
  DELTA_ON on;
  const m3dDELTA_CTX lenCtx(0, 50, -5, 5, 0.01f, false);
  const m3dDELTA_CTX angCtx(-180, 180, -10, 10, 0.5f, false);
  const m3dV base{3, 4, 1}, value{3.2f, 4.1f, 0.9f};
  uint8_t buf[64] = {};
  dsBIT_STREAM w(buf, sizeof buf, 1);
  bool isDelta = false;
  ASSERT_TRUE(m3dWriteVecPolarQuantizedDelta(kLabel, w, lenCtx, angCtx, base, value, &isDelta));
  EXPECT_TRUE(isDelta);
  dsBIT_STREAM r(buf, sizeof buf, 1);
  m3dV out;
  ASSERT_TRUE(m3dReadVecPolarQuantizedDelta(kLabel, r, lenCtx, angCtx, base, out));
  EXPECT_TRUE(VecNear(out, value, 0.06f));
  EXPECT_TRUE(VecNear(m3dSnapVecPolarToGrid(50, 0.01f, 0.5f, value), out, 0.06f));

  EXPECT_TRUE(VecNear(m3dSnapVecPolarToGrid(50, 0.01f, 0.5f, {0, 0, 1e-7f}), {0, 0, 0}, 0));
  const m3dV snapped = m3dSnapVecPolarToGrid(50, 1, 90, {0, 2.2f, 0});  // +Y: theta 90, phi 90
  EXPECT_TRUE(VecNear(snapped, {0, 2, 0}, 1e-5f));
}
