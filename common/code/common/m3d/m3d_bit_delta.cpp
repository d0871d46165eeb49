// Decimal-grid quantisation, delta packing of floats and vectors, and the
// polar vector codec over the labelled bit stream.
#include "common/m3d/m3d_bit_delta.h"

#include <atomic>
#include <cmath>

#include "common/ds/ds_bit_serialization/ds_bit_serialization.h"

namespace {

constexpr const char *kSource = "common/code/common/m3d/m3d_bit_delta.cpp";
constexpr float kHalfTurnDegToRad = 3.1415927f * 0.0055555557f;

std::atomic<bool> g_deltaCompression{false};

constexpr dsBIT_STREAM_LABEL kIsDelta{dsHASHED_STRING_BUILDER_CT{kvlNameHash("is-delta")}};
constexpr dsBIT_STREAM_LABEL kAxis[3] = {dsBIT_STREAM_LABEL{dsHASHED_STRING_BUILDER_CT{kvlNameHash("x")}},
                                         dsBIT_STREAM_LABEL{dsHASHED_STRING_BUILDER_CT{kvlNameHash("y")}},
                                         dsBIT_STREAM_LABEL{dsHASHED_STRING_BUILDER_CT{kvlNameHash("z")}}};

// The integer grid of one (min, max, step): everything in units of 1 / scale.
// Products are formed in float like the grids on the wire: 100 x 0.01f is
// exactly 1 in float but 0.99999998 in double, which would truncate to 0.
struct GRID {
  float scale;
  int32_t iMin, iMax, iStep;
  float s;  // scale x step before truncation
};

// Truncation into int32 without the undefined conversion of out-of-range
// values: they saturate, NaN becomes 0.
int32_t TruncI32(double x) {
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(x);
}

bool MakeGrid(float min, float max, float step, GRID &g) {
  if (!(step >= 0.00001f) || !(min <= max)) return false;
  g.scale = dsGridDecimalScale(step);
  g.iMin = TruncI32(static_cast<float>(g.scale * min));
  g.iMax = TruncI32(static_cast<float>(g.scale * max));
  g.s = g.scale * step;
  g.iStep = TruncI32(g.s);
  return g.iStep > 0;
}

// The number of grid steps from min nearest to value x scale, clamped into
// the range. Counting from iMin rather than from zero keeps a grid whose min
// is not a multiple of the step consistent: a value already on the grid
// comes back to the same step, so what the writer keeps is what the reader
// rebuilds. Halves go away from zero as the value's sign says (up for
// positive values, down for negative ones), which for a min on a multiple of
// the step is rounding to the nearest multiple of the step. NaN counts as 0.
int64_t QuantizeSteps(const GRID &g, float value) {
  float x = g.scale * value;
  if (!(x == x)) x = 0;
  const int64_t top = (int64_t(g.iMax) - g.iMin) / g.iStep;
  const double rel = (double(x) - g.iMin) / g.iStep;
  if (!(rel > 0)) return 0;
  if (rel >= double(top)) return top;
  double k = x >= 0 ? std::floor(rel + 0.5) : std::ceil(rel - 0.5);
  return k < 0 ? 0 : (k > double(top) ? top : int64_t(k));
}

int32_t GridBits(const GRID &g) {
  return dsGetBitCount(0, static_cast<int32_t>((int64_t(g.iMax) - g.iMin) / g.iStep));
}

bool WriteLabelOnly(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream) {
  if (impl::WriteLabel(label, stream)) return true;
  stream.FailWriteCheck("impl::WriteLabel(label, stream)", kSource, __LINE__);
  return false;
}

bool InsideDelta(float d, float lo, float hi) { return d >= lo - 0.000001f && d <= hi + 0.000001f; }

void ToPolar(const m3dV &v, float &len, float &theta, float &phi) {
  len = m3dLength(v);
  if (len > 1e-6f) {
    theta = std::acos(v.z / len) * M3D_RAD2DEG;
    phi = std::atan2(v.y, v.x) * M3D_RAD2DEG;
  } else {
    theta = phi = 0.0f;
  }
}

m3dV FromPolar(float len, float thetaRad, float phiRad) {
  return {std::cos(phiRad) * std::sin(thetaRad) * len, std::sin(phiRad) * std::sin(thetaRad) * len,
          std::cos(thetaRad) * len};
}

}  // namespace

// ---------------------------------------------------------------------------
// Decimal grids
// ---------------------------------------------------------------------------
float dsGridDecimalScale(float step) {
  // The product is formed in float, as the grids on the wire were (0.01f
  // times 100000 is exactly 1000 in float, 999.99998 in double). Counted in 64
  // bits so a large step cannot overflow; a zero count would never stop
  // dividing, so steps without a fifth decimal place give 1.
  const float scaled = std::trunc(step * 100000.0f);
  if (!(scaled >= 1.0f) || scaled > 9.0e18f) return 1.0f;
  int64_t n = static_cast<int64_t>(scaled);
  float r = 100000.0f;
  while (n % 10 == 0) {
    n /= 10;
    r /= 10.0f;
  }
  return r;
}

bool dsWriteQuantizedToGrid(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, float min, float max, float step,
                            float value) {
  GRID g;
  if (!MakeGrid(min, max, step, g)) {
    stream.FailWriteCheck("step >= 0.00001 && min <= max", kSource, __LINE__);
    return false;
  }
  const uint32_t k = static_cast<uint32_t>(QuantizeSteps(g, value));
  return dsWriteNumber<uint32_t>(label, stream, GridBits(g), k);
}

bool dsReadQuantizedToGrid(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, float min, float max, float step,
                           float &out) {
  GRID g;
  if (!MakeGrid(min, max, step, g)) {
    stream.FailReadCheck("step >= 0.00001 && min <= max", kSource, __LINE__);
    return false;
  }
  uint32_t k = 0;
  if (!dsReadNumber<uint32_t>(label, stream, GridBits(g), k)) {
    stream.FailReadCheck("dsReadNumber<int>(label, stream, dsGetBitCount(iMin, iMax, iStep), iRes)", kSource,
                         __LINE__);
    return false;
  }
  int64_t v = int64_t(g.iMin) + int64_t(k) * g.iStep;
  if (v > g.iMax) v = g.iMax;
  if (v < g.iMin) v = g.iMin;
  out = static_cast<float>(static_cast<double>(v) / g.scale);
  return true;
}

float m3dSnapToGrid(float min, float max, float step, float value) {
  GRID g;
  if (!MakeGrid(min, max, step, g)) return value < min ? min : (value > max ? max : value);
  // Min plus a whole number of steps: exactly the value the reader rebuilds.
  int64_t v = int64_t(g.iMin) + QuantizeSteps(g, value) * g.iStep;
  if (v > g.iMax) v = g.iMax;
  if (v < g.iMin) v = g.iMin;
  return static_cast<float>(static_cast<double>(v) / g.scale);
}

// ---------------------------------------------------------------------------
// Delta packing of floats
// ---------------------------------------------------------------------------
void m3dSetDeltaCompressionEnabled(bool enabled) { g_deltaCompression.store(enabled, std::memory_order_relaxed); }
bool m3dIsDeltaCompressionEnabled() { return g_deltaCompression.load(std::memory_order_relaxed); }

bool m3dWriteDelta(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, const m3dDELTA_CTX &ctx, float base, float value,
                   float *snappedOut, bool *isDeltaOut) {
  if (!WriteLabelOnly(label, stream)) return false;
  const float b = ctx.baseOnGrid ? base : m3dSnapToGrid(ctx.valueMin, ctx.valueMax, ctx.step, base);
  const float v = m3dSnapToGrid(ctx.valueMin, ctx.valueMax, ctx.step, value);
  const float grow = 100.0f * ctx.step;
  const float delta = m3dSnapToGrid(ctx.deltaMin - grow, ctx.deltaMax + grow, ctx.step, v - b);
  const bool isDelta = InsideDelta(delta, ctx.deltaMin, ctx.deltaMax) && m3dIsDeltaCompressionEnabled();
  if (snappedOut) *snappedOut = v;
  if (isDeltaOut) *isDeltaOut = isDelta;
  if (!dsWriteBool(kIsDelta, stream, isDelta)) return false;
  if (isDelta) return dsWriteQuantizedToGrid(label, stream, ctx.deltaMin, ctx.deltaMax, ctx.step, delta);
  return dsWriteQuantizedToGrid(label, stream, ctx.valueMin, ctx.valueMax, ctx.step, v);
}

bool m3dReadDelta(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, const m3dDELTA_CTX &ctx, float base, float &out) {
  if (!impl::ReadLabel(label, stream)) return false;
  bool isDelta = false;
  if (!dsReadBool(kIsDelta, stream, isDelta)) return false;
  float r;
  if (isDelta) {
    if (!dsReadQuantizedToGrid(label, stream, ctx.deltaMin, ctx.deltaMax, ctx.step, r)) return false;
    out = m3dSnapToGrid(ctx.valueMin, ctx.valueMax, ctx.step, base + r);
    return true;
  }
  if (!dsReadQuantizedToGrid(label, stream, ctx.valueMin, ctx.valueMax, ctx.step, r)) return false;
  out = r;
  return true;
}

// ---------------------------------------------------------------------------
// Vectors
// ---------------------------------------------------------------------------
bool m3dWriteVecToGrid(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, const m3dBOX &box, float step,
                       const m3dV &v) {
  if (!WriteLabelOnly(label, stream)) return false;
  for (int i = 0; i < 3; ++i)
    if (!dsWriteQuantizedToGrid(kAxis[i], stream, box.bll[i], box.fur[i], step, v[i])) return false;
  return true;
}

bool m3dReadVecToGrid(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, const m3dBOX &box, float step, m3dV &out) {
  if (!impl::ReadLabel(label, stream)) return false;
  for (int i = 0; i < 3; ++i)
    if (!dsReadQuantizedToGrid(kAxis[i], stream, box.bll[i], box.fur[i], step, out[i])) return false;
  return true;
}

bool m3dWriteVecDelta(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, const m3dVEC_DELTA_CTX &ctx, m3dV &base,
                      m3dV &value, m3dV *snappedOut, bool *isDeltaOut) {
  if (!WriteLabelOnly(label, stream)) return false;
  const float grow = 100.0f * ctx.step;
  m3dV delta;
  bool inside = true;
  for (int i = 0; i < 3; ++i) {
    const float lo = ctx.valueBox.bll[i], hi = ctx.valueBox.fur[i];
    if (!ctx.baseOnGrid) base[i] = m3dSnapToGrid(lo, hi, ctx.step, base[i]);
    value[i] = m3dSnapToGrid(lo, hi, ctx.step, value[i]);
    const float dlo = ctx.deltaBox.bll[i], dhi = ctx.deltaBox.fur[i];
    delta[i] = m3dSnapToGrid(dlo - grow, dhi + grow, ctx.step, value[i] - base[i]);
    inside = inside && InsideDelta(delta[i], dlo, dhi);
  }
  const bool isDelta = inside && m3dIsDeltaCompressionEnabled();
  if (snappedOut) *snappedOut = value;
  if (isDeltaOut) *isDeltaOut = isDelta;
  if (!dsWriteBool(kIsDelta, stream, isDelta)) return false;
  if (isDelta) return m3dWriteVecToGrid(label, stream, ctx.deltaBox, ctx.step, delta);
  return m3dWriteVecToGrid(label, stream, ctx.valueBox, ctx.step, value);
}

bool m3dReadVecDelta(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, const m3dVEC_DELTA_CTX &ctx, const m3dV &base,
                     m3dV &out) {
  if (!impl::ReadLabel(label, stream)) return false;
  bool isDelta = false;
  if (!dsReadBool(kIsDelta, stream, isDelta)) return false;
  m3dV r;
  if (!isDelta) {
    if (!m3dReadVecToGrid(label, stream, ctx.valueBox, ctx.step, r)) return false;
    out = r;
    return true;
  }
  if (!m3dReadVecToGrid(label, stream, ctx.deltaBox, ctx.step, r)) return false;
  for (int i = 0; i < 3; ++i) out[i] = m3dSnapToGrid(ctx.valueBox.bll[i], ctx.valueBox.fur[i], ctx.step, base[i] + r[i]);
  return true;
}

bool m3dWriteVecPolarQuantizedDelta(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, const m3dDELTA_CTX &lengthCtx,
                                    const m3dDELTA_CTX &angleCtx, const m3dV &base, const m3dV &value,
                                    bool *isDeltaOut) {
  if (!WriteLabelOnly(label, stream)) return false;
  float bl, bt, bp, vl, vt, vp;
  ToPolar(base, bl, bt, bp);
  ToPolar(value, vl, vt, vp);
  bool d0 = false, d1 = false, d2 = false;
  const bool ok = m3dWriteDelta(label, stream, lengthCtx, bl, vl, nullptr, &d0) &&
                  m3dWriteDelta(label, stream, angleCtx, bt, vt, nullptr, &d1) &&
                  m3dWriteDelta(label, stream, angleCtx, bp, vp, nullptr, &d2);
  if (isDeltaOut) *isDeltaOut = d0 && d1 && d2;
  return ok;
}

bool m3dReadVecPolarQuantizedDelta(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, const m3dDELTA_CTX &lengthCtx,
                                   const m3dDELTA_CTX &angleCtx, const m3dV &base, m3dV &out) {
  if (!impl::ReadLabel(label, stream)) return false;
  float bl, bt, bp;
  ToPolar(base, bl, bt, bp);
  float l, t, p;
  if (!m3dReadDelta(label, stream, lengthCtx, bl, l) || !m3dReadDelta(label, stream, angleCtx, bt, t) ||
      !m3dReadDelta(label, stream, angleCtx, bp, p))
    return false;
  out = FromPolar(l, t * kHalfTurnDegToRad, p * kHalfTurnDegToRad);
  return true;
}

m3dV m3dSnapVecPolarToGrid(float lengthMax, float lengthStep, float angleStep, const m3dV &v) {
  float len, theta, phi;
  ToPolar(v, len, theta, phi);
  if (len < 1e-6f) return {0, 0, 0};
  len = m3dSnapToGrid(0.0f, lengthMax, lengthStep, len);
  theta = m3dSnapToGrid(0.0f, 180.0f, angleStep, theta);
  phi = m3dSnapToGrid(-180.0f, 180.0f, angleStep, phi);
  return FromPolar(len, theta * M3D_DEG2RAD, phi * M3D_DEG2RAD);
}
