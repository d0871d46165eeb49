// Bézier segment flattening by recursive subdivision with distance, angle
// and cusp tests.
#include "common/m3d/curve/m3d_curve_flatten.h"

#include <cmath>

#include "common/ds/ds_json.h"
#include "common/ap/ps/ps_array.h"
#include "common/m3d/curve/m3d_bezier.h"

namespace {

constexpr int32_t kDepthLimit = 32;
constexpr float kCollinearEpsilon = 1e-30f;
constexpr float kAngleToleranceEpsilon = 0.01f;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// Subdivision calls one segment may take. Curves the tolerances can serve
// need a few thousand at most; a stored path with huge coordinates would
// otherwise never meet the tolerance and recurse to the depth limit on every
// branch (2^33 calls). Past the budget the rest of the segment is closed with
// its end point.
constexpr int32_t kCallBudget = 1 << 14;
thread_local int32_t t_callsLeft = -1;  // below 0: no subdivision is running

m3dV2 Mid(const m3dV2 &a, const m3dV2 &b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }

float Wrap(float a) { return a >= kPi ? kTwoPi - a : a; }

float DistSq(const m3dV2 &a, const m3dV2 &b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// One control point (P3 when cornerIsP3, else P2) stands off the chord, at
// d times the chord's length; the other lies on it. The segment is flat
// enough when that offset and the turn at the corner are within the
// tolerances: then the points standing for it are emitted and the answer is
// true. False means subdivide.
bool FlatAtOneCorner(const dsBEZIER_SEGMENT &s, bool cornerIsP3, float d, const m3dBEZIER_APPROX &approx,
                     const m3dV2 &p23, dsARRAY<m3dV2> &out) {
  const float dx = s.p4.x - s.p1.x, dy = s.p4.y - s.p1.y;
  if (!(d * d <= approx.distanceToleranceSq * (dx * dx + dy * dy))) return false;
  if (approx.angleTolerance < kAngleToleranceEpsilon) {
    out.Add(p23);
    return true;
  }
  const m3dV2 &prev = cornerIsP3 ? s.p2 : s.p1;
  const m3dV2 &corner = cornerIsP3 ? s.p3 : s.p2;
  const m3dV2 &next = cornerIsP3 ? s.p4 : s.p3;
  const float a = Wrap(std::fabs(std::atan2(next.y - corner.y, next.x - corner.x) -
                                 std::atan2(corner.y - prev.y, corner.x - prev.x)));
  if (a < approx.angleTolerance) {
    out.Add(s.p2);
    out.Add(s.p3);
    return true;
  }
  if (approx.cuspLimit != 0 && a > approx.cuspLimit) {
    out.Add(corner);
    return true;
  }
  return false;
}

}  // namespace

// The math library measures planar segments; one arc-length rule for both.
float m3dBezierLength(const dsBEZIER_SEGMENT &segment, float t1) {
  return m3dBEZIER2{{segment.p1, segment.p2, segment.p3, segment.p4}}.Length(t1);
}

void m3dBezierFlatten(const dsBEZIER_SEGMENT &segment, float scale, float distanceTolerance, float angleTolerance,
                      float cuspAngle, dsARRAY<m3dV2> &out) {
  const float t = distanceTolerance / scale;
  const m3dBEZIER_APPROX approx = {scale, t * t, cuspAngle != 0 ? kPi - cuspAngle : 0.0f, angleTolerance};
  out.Add(segment.p1);
  m3dBezierSubdivide(segment, approx, out, 0);
  out.Add(segment.p4);
}

void m3dBezierSubdivide(const dsBEZIER_SEGMENT &s, const m3dBEZIER_APPROX &approx, dsARRAY<m3dV2> &out,
                        int32_t depth) {
  if (t_callsLeft < 0) {
    // The outermost call owns the budget, whoever makes it.
    t_callsLeft = kCallBudget;
    m3dBezierSubdivide(s, approx, out, depth);
    t_callsLeft = -1;
    return;
  }
  if (depth > kDepthLimit || t_callsLeft == 0) return;
  --t_callsLeft;
  const m3dV2 &p1 = s.p1, &p2 = s.p2, &p3 = s.p3, &p4 = s.p4;
  const m3dV2 p12 = Mid(p1, p2), p23 = Mid(p2, p3), p34 = Mid(p3, p4);
  const m3dV2 p123 = Mid(p12, p23), p234 = Mid(p23, p34), p1234 = Mid(p123, p234);
  const float tolSq = approx.distanceToleranceSq;

  const float dx = p4.x - p1.x, dy = p4.y - p1.y;
  float d2 = std::fabs((p2.x - p4.x) * dy - (p2.y - p4.y) * dx);
  float d3 = std::fabs((p3.x - p4.x) * dy - (p3.y - p4.y) * dx);
  const bool sig2 = d2 > kCollinearEpsilon, sig3 = d3 > kCollinearEpsilon;

  if (!sig2 && !sig3) {
    // All collinear, or P1 = P4.
    const float k = dx * dx + dy * dy;
    if (k == 0) {
      d2 = DistSq(p1, p2);
      d3 = DistSq(p4, p3);
    } else {
      const float u2 = (dx * (p2.x - p1.x) + dy * (p2.y - p1.y)) / k;
      const float u3 = (dx * (p3.x - p1.x) + dy * (p3.y - p1.y)) / k;
      if (u2 > 0 && u2 < 1 && u3 > 0 && u3 < 1) return;
      auto distTo = [&](const m3dV2 &p, float u) {
        if (u <= 0) return DistSq(p, p1);
        if (u >= 1) return DistSq(p, p4);
        return DistSq(p, m3dV2{p1.x + u * dx, p1.y + u * dy});
      };
      d2 = distTo(p2, u2);
      d3 = distTo(p3, u3);
    }
    if (d2 > d3) {
      if (d2 < tolSq) {
        out.Add(p2);
        return;
      }
    } else if (d3 < tolSq) {
      out.Add(p3);
      return;
    }
  } else if (!sig2 && sig3) {
    if (FlatAtOneCorner(s, true, d3, approx, p23, out)) return;
  } else if (sig2 && !sig3) {
    if (FlatAtOneCorner(s, false, d2, approx, p23, out)) return;
  } else {
    if ((d2 + d3) * (d2 + d3) <= tolSq * (dx * dx + dy * dy)) {
      if (approx.angleTolerance < kAngleToleranceEpsilon) {
        out.Add(p23);
        return;
      }
      const float k2 = std::atan2(p3.y - p2.y, p3.x - p2.x);
      const float a1 = Wrap(std::fabs(k2 - std::atan2(p2.y - p1.y, p2.x - p1.x)));
      const float a2 = Wrap(std::fabs(std::atan2(p4.y - p3.y, p4.x - p3.x) - k2));
      if (a1 + a2 < approx.angleTolerance) {
        out.Add(p23);
        return;
      }
      if (approx.cuspLimit != 0) {
        if (a1 > approx.cuspLimit) {
          out.Add(p2);
          return;
        }
        if (a2 > approx.cuspLimit) {
          out.Add(p3);
          return;
        }
      }
    }
  }

  m3dBezierSubdivide({p1, p12, p123, p1234}, approx, out, depth + 1);
  m3dBezierSubdivide({p1234, p234, p34, p4}, approx, out, depth + 1);
}

namespace {

// The eight coordinates of segment i from a number source.
template <typename GET>
void ReadSegment(int32_t index, GET get, dsBEZIER_SEGMENT &out) {
  const int32_t base = 6 * index;
  out.p1 = {get(base), get(base + 1)};
  out.p2 = {get(base + 4), get(base + 5)};
  out.p3 = {get(base + 8), get(base + 9)};
  out.p4 = {get(base + 6), get(base + 7)};
}

}  // namespace

void m3dBezierSegmentFromJson(const dsJSON &array, int32_t index, dsBEZIER_SEGMENT &out) {
  if (array.GetKind() != dsJSON_ARRAY) return;
  ReadSegment(
      index,
      [&](int32_t i) {
        const dsJSON v = array.At(i);
        const dsJSON_KIND k = v.GetKind();
        return (k == dsJSON_INT || k == dsJSON_FLOAT) ? v.GetFloat() : 0.0f;
      },
      out);
}

void m3dBezierSegmentFromPs(const psARRAY &array, int32_t index, dsBEZIER_SEGMENT &out) {
  ReadSegment(index, [&](int32_t i) { return array.GetFloat(i, 0.0f); }, out);
}
