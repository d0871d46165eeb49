// Curve kinds and interpolation: linear, per-component linear, Hermite,
// polynomial, quaternion slerp and the interpolating B-spline, plus the
// whole-curve operations built on evaluation.
#include <cmath>
#include <cstring>

#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "common/m3d/curve/m3d_curve.h"
#include "common/m3d/m3d_quat.h"

namespace {

constexpr int kMaxStored = 256;  // storedCount is a byte
constexpr float kFar = 2000000.0f;

// The common frame: -1 / -2 give the first / last key's value; an interval
// fills the two keys (position, stored floats) and returns true.
bool Frame(const m3dCURVE &c, float x, float *out, float &xa, float *a, float &xb, float *b, int32_t &i) {
  if (c.keyCount <= 0) {
    for (int k = 0; k < c.valueCount; ++k) out[k] = 0.0f;  // an empty curve is zero everywhere
    return false;
  }
  i = c.FindKey(x);
  if (i == -1) {
    c.GetValue(0, out);
    return false;
  }
  if (i == -2) {
    c.GetValue(c.keyCount - 1, out);
    return false;
  }
  xa = c.GetX(i);
  xb = c.GetX(i + 1);
  c.GetStored(i, a);
  c.GetStored(i + 1, b);
  return true;
}

}  // namespace

void m3dCURVE::Blend(const float *a, const float *b, float t, float *out) const {
  for (int k = 0; k < storedCount; ++k) out[k] = (b[k] - a[k]) * t + a[k];
}

float m3dCURVE::ClosestPoint(const m3dV &, int32_t *, float *, m3dV *) const { return 0.0f; }

float m3dCURVE::EvaluateScalar(float x) const {
  float v[kMaxStored];
  Evaluate(x, v);
  return v[0];
}

// ---------------------------------------------------------------------------
// Kinds
// ---------------------------------------------------------------------------

void m3dCURVE_LINEAR::Evaluate(float x, float *out) const {
  float xa, xb, a[kMaxStored], b[kMaxStored];
  int32_t i;
  if (!Frame(*this, x, out, xa, a, xb, b, i)) return;
  if (x < xa) {
    out[0] = a[0];
    return;
  }
  if (x > xb) {
    out[0] = b[0];
    return;
  }
  bool aLow = xa <= xb;
  float lx = aLow ? xa : xb, lv = aLow ? a[0] : b[0], hv = aLow ? b[0] : a[0];
  float w = std::fabs(xb - xa);
  out[0] = w < 0.000001f ? lv : lv + (x - lx) * (hv - lv) / w;
}

void m3dCURVE_LINEARN::Evaluate(float x, float *out) const {
  float xa, xb, a[kMaxStored], b[kMaxStored];
  int32_t i;
  if (!Frame(*this, x, out, xa, a, xb, b, i)) return;
  bool aLow = xa <= xb;
  float w = std::fabs(xb - xa), lx = aLow ? xa : xb;
  for (int k = 0; k < valueCount; ++k) {
    float lv = aLow ? a[k] : b[k], hv = aLow ? b[k] : a[k];
    out[k] = w < 0.000001f ? (a[k] + b[k]) * 0.5f : lv + (x - lx) * (hv - lv) / w;
  }
}

namespace {

void Nearest(const m3dCURVE &c, float x, float *out) {
  float xa, xb, a[kMaxStored], b[kMaxStored];
  int32_t i;
  if (!Frame(c, x, out, xa, a, xb, b, i)) return;
  const float *k = (x - xa) >= (xb - x) ? b : a;  // a tie goes to the later key
  for (int j = 0; j < c.valueCount; ++j) out[j] = k[j];
}

}  // namespace

void m3dCURVE_LINEAR3::EvaluateNearest(float x, float *out) const { Nearest(*this, x, out); }

float m3dCURVE_LINEAR3::ClosestPoint(const m3dV &p, int32_t *outIndex, float *outT, m3dV *outPoint) const {
  float best = kFar, bestT = 0.0f;
  int32_t bestIndex = -1;
  m3dV bestPt = p;
  int32_t segs = keyCount - 1;
  int64_t g = 0;
  for (int32_t k = 1; k <= segs; ++k) {
    // Visit the segments in a scattered order (every one once).
    g = (g + 1299709) % segs;
    float ps[kMaxStored], qs[kMaxStored];
    GetStored(static_cast<int32_t>(g), ps);
    GetStored(static_cast<int32_t>(g) + 1, qs);
    m3dV P{ps[0], ps[1], ps[2]}, Q{qs[0], qs[1], qs[2]};
    m3dV D = Q - P;
    float dd = m3dDot(D, D), t = 0.0f;
    m3dV cand = P;
    float dist;
    if (dd >= 0.000000000001f) {
      t = m3dDot(p - P, D) / dd;
      t = t > 0.0f ? (t >= 1.0f ? 1.0f : t) : 0.0f;
      cand = P + D * t;
      dist = m3dDist(cand, p);
    } else {
      dist = m3dDist(Q, p);
    }
    if (dist < best) {
      best = dist;
      bestIndex = static_cast<int32_t>(g);
      bestT = t;
      bestPt = cand;
    }
  }
  if (outIndex) *outIndex = bestIndex;
  if (outT) *outT = bestT;
  if (outPoint) *outPoint = bestPt;
  return best;
}

void m3dCURVE_HERMITE::Evaluate(float x, float *out) const {
  float xa, xb, a[kMaxStored], b[kMaxStored];
  int32_t i;
  if (!Frame(*this, x, out, xa, a, xb, b, i)) return;
  if (std::fabs(xb - xa) < 0.000001f) {
    out[0] = (a[0] + b[0]) * 0.5f;
    return;
  }
  float d = xb - xa, s = (x - xa) / d, s2 = s * s, s3 = s2 * s;
  out[0] = (2 * s3 - 3 * s2 + 1) * a[0] + (3 * s2 - 2 * s3) * b[0] + (s3 - 2 * s2 + s) * d * a[2] +
           (s3 - s2) * d * b[1];
}

void m3dCURVE_POLY::Evaluate(float x, float *out) const {
  float xa, xb, a[kMaxStored], b[kMaxStored];
  int32_t i;
  if (!Frame(*this, x, out, xa, a, xb, b, i)) return;
  if (std::fabs(xa - x) < 0.000001f) {
    out[0] = a[0];
    return;
  }
  if (std::fabs(xb - x) < 0.000001f) {
    out[0] = b[0];
    return;
  }
  double sum = 0.0;
  for (int32_t k = 0; k < keyCount; ++k) {
    double prod = GetScalar(k);
    float xk = GetX(k);
    for (int32_t j = 0; j < keyCount; ++j) {
      if (j == k) continue;
      float xj = GetX(j);
      prod *= static_cast<double>(x - xj) / static_cast<double>(xk - xj);
    }
    sum += prod;
  }
  out[0] = static_cast<float>(sum);
}

void m3dCURVE_QUAT::Evaluate(float x, float *out) const {
  float xa, xb, a[kMaxStored], b[kMaxStored];
  int32_t i;
  if (!Frame(*this, x, out, xa, a, xb, b, i)) return;
  Blend(a, b, (x - xa) / (xb - xa), out);
}

void m3dCURVE_QUAT::EvaluateNearest(float x, float *out) const { Nearest(*this, x, out); }

void m3dCURVE_QUAT::Blend(const float *a, const float *b, float t, float *out) const {
  m3dQUAT qa{a[0], a[1], a[2], a[3]}, qb{b[0], b[1], b[2], b[3]}, r;
  m3dQUAT::Slerp(qa, qb, t, r);
  out[0] = r.w, out[1] = r.x, out[2] = r.y, out[3] = r.z;
}

void m3dCURVE_BSPLINE::Evaluate(float x, float *out) const {
  float xa, xb, a[kMaxStored], b[kMaxStored];
  int32_t i;
  if (!Frame(*this, x, out, xa, a, xb, b, i)) return;
  float s = (x - xa) / (xb - xa);
  int32_t n = keyCount;
  if (n == 2) {
    out[0] = (1.0f - s) * a[0] + s * b[0];
    return;
  }
  // Control values d: d[0] = v[0], d[n-1] = v[n-1], d[k-1] + 4 d[k] + d[k+1] = 6 v[k].
  // Key counts may come from data, so long curves solve in engine memory
  // rather than on the stack.
  constexpr int32_t kStackKeys = 256;
  float stackBuf[2 * kStackKeys];
  float *buf = n <= kStackKeys ? stackBuf : static_cast<float *>(apMalloc(sizeof(float) * 2 * static_cast<size_t>(n)));
  if (!buf) {
    out[0] = (1.0f - s) * a[0] + s * b[0];
    return;
  }
  float *d = buf, *cp = buf + n;
  d[0] = GetScalar(0);
  d[n - 1] = GetScalar(n - 1);
  if (n == 3) {
    d[1] = (6.0f * GetScalar(1) - d[0] - d[2]) * 0.25f;
  } else {
    // Forward elimination over the unknowns 1..n-2, then back substitution.
    int32_t m = n - 2;
    for (int32_t k = 0; k < m; ++k) {
      float rhs = 6.0f * GetScalar(k + 1);
      if (k == 0) rhs -= d[0];
      if (k == m - 1) rhs -= d[n - 1];
      float diag = 4.0f - (k > 0 ? cp[k - 1] : 0.0f);
      cp[k] = 1.0f / diag;
      d[k + 1] = (rhs - (k > 0 ? d[k] : 0.0f)) / diag;
    }
    for (int32_t k = m - 2; k >= 0; --k) d[k + 1] -= cp[k] * d[k + 2];
  }
  float da = d[i], db = d[i + 1];
  if (buf != stackBuf) apFree(buf);
  float u = 1.0f - s;
  float p1 = 0.6666667f * da + 0.33333334f * db, p2 = 0.33333334f * da + 0.6666667f * db;
  out[0] = u * u * u * a[0] + 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s * b[0];
}

// ---------------------------------------------------------------------------
// Whole-curve operations
// ---------------------------------------------------------------------------

bool m3dCURVE::GetBracketKeys(float x, float *outA, float *outB) const {
  if (keyCount <= 0) return false;
  int32_t i = FindKey(x);
  if (i == -1) {
    GetKey(0, outA);
    return false;
  }
  if (i == -2) {
    GetKey(keyCount - 1, outA);
    return false;
  }
  GetKey(i, outA);
  GetKey(i + 1, outB);
  return true;
}

bool m3dCURVE::HasUnitSpacing() const {
  if (HasImplicitPositions()) return true;
  float s = (flags & m3dCURVE_STEP2) ? 2.0f : 1.0f;
  for (int32_t i = 0; i < keyCount; ++i)
    if (!(std::fabs(GetX(i) - i * s) < 0.000001f)) return false;
  return true;
}

m3dCURVE *m3dCURVE::Resample(float start, float end, float step) const {
  float n = 1.0f - std::floor((start - end) / step);
  // A zero or wrong-signed step, or a huge range, has no sensible sampling.
  if (!(n >= 1.0f) || n > 1000000.0f) return nullptr;
  int32_t count = static_cast<int32_t>(n);
  m3dCURVE *c = m3dCreateCurve(kind, count);
  if (!c) return nullptr;
  float v[kMaxStored] = {};
  for (int32_t i = 0; i < count; ++i) {
    float x = start + i * step;
    Evaluate(x, v);
    float stored[kMaxStored] = {};
    for (int k = 0; k < valueCount; ++k) stored[k] = v[k];
    c->SetX(i, x);
    c->SetStored(i, stored);
  }
  return c;
}

void m3dCURVE::ValueBounds(float start, float end, float step, float *outMin, float *outMax) const {
  for (int k = 0; k < valueCount; ++k) outMin[k] = kFar, outMax[k] = -kFar;
  float n = 1.0f + std::ceil((end - start) / step);
  if (!(n >= 1.0f)) return;
  int32_t count = n > static_cast<float>(keyCount) ? keyCount : static_cast<int32_t>(n);
  float v[kMaxStored];
  for (int32_t i = 0; i < count; ++i) {
    Evaluate(start + i * step, v);
    for (int k = 0; k < valueCount; ++k) {
      if (v[k] < outMin[k]) outMin[k] = v[k];
      if (v[k] > outMax[k]) outMax[k] = v[k];
    }
  }
}
