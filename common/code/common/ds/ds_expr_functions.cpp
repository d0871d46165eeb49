// The expression function table and its callbacks.
#include "common/ds/ds_expr_functions.h"

#include <cmath>
#include <cstring>
#include <iterator>

namespace {

struct V4 {
  float x, y, z, w;
};

template <typename T>
const T &Arg(const void *const *args, int i) {
  return *static_cast<const T *>(args[i]);
}

// Wraps a typed body into the table's callback form, with the null-result
// rule in one place.
#define EXPR_FN(fnName, R, ...)                                   \
  void fnName(void *result, const void *const *args) {           \
    if (!result) return;                                         \
    (void)args;                                                  \
    *static_cast<R *>(result) = [&]() -> R { __VA_ARGS__ }();         \
  }

#define F(i) Arg<float>(args, i)
#define I(i) Arg<int32_t>(args, i)
#define U(i) Arg<uint32_t>(args, i)
#define V(i) Arg<V4>(args, i)

V4 QuatFromAngles(float x, float y, float z) {
  const float a = x * 0.5f, b = y * 0.5f, c = z * 0.5f;
  const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
              sc = std::sin(c);
  return {sc * sb * ca + cc * cb * sa, sc * cb * sa + sb * cc * ca, sc * cb * ca - sb * cc * sa,
          cb * ca * cc - sb * sa * sc};
}

V4 Rotate(const V4 &v, const V4 &q) {
  const float uv = q.x * v.x + q.y * v.y + q.z * v.z;
  const float k = 2 * q.w * q.w - 1;
  const float cx = q.y * v.z - q.z * v.y, cy = q.z * v.x - q.x * v.z, cz = q.x * v.y - q.y * v.x;
  return {v.x * k + q.x * 2 * uv + cx * 2 * q.w, v.y * k + q.y * 2 * uv + cy * 2 * q.w,
          v.z * k + q.z * 2 * uv + cz * 2 * q.w, 0};
}

V4 ToEuler(const V4 &q) {
  const float d = q.x * q.y + q.z * q.w;
  const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  const float ratio = 2 * d / (0.99f * n);
  if (ratio > 1 || ratio < -1) {
    const float sign = ratio > 0 ? 1.0f : -1.0f;
    return {0, sign * 2 * std::atan2(q.x, q.w), sign * 3.1415927f * 0.5f, 0};
  }
  return {std::atan2(2 * (q.x * q.w - q.z * q.y), q.w * q.w - q.x * q.x + q.y * q.y - q.z * q.z),
          std::atan2(2 * (q.y * q.w - q.z * q.x), q.x * q.x + q.w * q.w - q.y * q.y - q.z * q.z), std::asin(2 * d / n),
          0};
}

V4 Slerp(const V4 &a, V4 b, float t) {
  float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  if (c < 0) {
    c = -c;
    b = {-b.x, -b.y, -b.z, -b.w};
  }
  float wa = 1 - t, wb = t;
  if (1 - c > 0.05f) {
    const float theta = std::acos(c), s = std::sin(theta);
    wa = std::sin((1 - t) * theta) / s;
    wb = std::sin(t * theta) / s;
  }
  V4 r = {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
  const float len2 = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
  if (len2 < 1.1920929e-7f) return {0, 0, 0, 1};
  const float inv = 1 / std::sqrt(len2);
  return {r.x * inv, r.y * inv, r.z * inv, r.w * inv};
}

EXPR_FN(AbsF, float, return std::fabs(F(0));)
EXPR_FN(AbsI, int32_t, return I(0) < 0 ? int32_t(0u - uint32_t(I(0))) : I(0);)
EXPR_FN(AcosF, float, return std::acos(F(0));)
EXPR_FN(AsinF, float, return std::asin(F(0));)
EXPR_FN(AtanF, float, return std::atan(F(0));)
EXPR_FN(Atan2F, float, return std::atan2(F(0), F(1));)
EXPR_FN(CeilF, float, return std::ceil(F(0));)
EXPR_FN(Clamp01, float, return F(0) < 0 ? 0.0f : std::fmin(1.0f, F(0));)
EXPR_FN(Clamp3, float, return F(0) > F(2) ? F(0) : (F(1) < F(2) ? F(1) : F(2));)
EXPR_FN(CosF, float, return std::cos(F(0));)
EXPR_FN(CoshF, float, return std::cosh(F(0));)
EXPR_FN(Cross, V4, const V4 &a = V(0); const V4 &b = V(1);
        return V4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, a.w};)
EXPR_FN(Degrees, float, return F(0) * 57.295776f;)
EXPR_FN(DimF, float, return F(0) > F(1) ? F(0) - F(1) : 0.0f;)
EXPR_FN(DimI, int32_t, return I(0) > I(1) ? int32_t(uint32_t(I(0)) - uint32_t(I(1))) : 0;)
EXPR_FN(DimU, uint32_t, return U(0) > U(1) ? U(0) - U(1) : 0u;)
EXPR_FN(Dot, float, return V(0).x * V(1).x + V(0).y * V(1).y + V(0).z * V(1).z;)
EXPR_FN(ExpF, float, return std::exp(F(0));)
EXPR_FN(FloorF, float, return std::floor(F(0));)
EXPR_FN(FmodF, float, return std::fmod(F(0), F(1));)
EXPR_FN(Invert, V4, return V4{-V(0).x, -V(0).y, -V(0).z, V(0).w};)
EXPR_FN(Length, float, return std::sqrt(V(0).x * V(0).x + V(0).y * V(0).y + V(0).z * V(0).z);)
EXPR_FN(Length2, float, return V(0).x * V(0).x + V(0).y * V(0).y + V(0).z * V(0).z;)
EXPR_FN(LerpF, float, return (1 - F(2)) * F(0) + F(2) * F(1);)
EXPR_FN(LerpV, V4, const float t = F(2);
        return V4{(1 - t) * V(0).x + t * V(1).x, (1 - t) * V(0).y + t * V(1).y, (1 - t) * V(0).z + t * V(1).z, 0};)
EXPR_FN(LogF, float, return std::log(F(0));)
EXPR_FN(Log10F, float, return std::log10(F(0));)
EXPR_FN(MaxF, float, return F(1) > F(0) ? F(1) : F(0);)
EXPR_FN(MaxI, int32_t, return I(1) > I(0) ? I(1) : I(0);)
EXPR_FN(MaxU, uint32_t, return U(1) > U(0) ? U(1) : U(0);)
EXPR_FN(MinF, float, return F(1) < F(0) ? F(1) : F(0);)
EXPR_FN(MinI, int32_t, return I(1) < I(0) ? I(1) : I(0);)
EXPR_FN(MinU, uint32_t, return U(1) < U(0) ? U(1) : U(0);)
EXPR_FN(Normalise, V4, const V4 &v = V(0); const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        if (len < 1.1754944e-38f) return V4{1, 0, 0, 0}; return V4{v.x / len, v.y / len, v.z / len, v.w};)
EXPR_FN(PowF, float, return std::pow(F(0), F(1));)
EXPR_FN(QuatIdentity, V4, return V4{0, 0, 0, 1};)
EXPR_FN(QuatAngles, V4, return QuatFromAngles(F(0), F(1), F(2));)
EXPR_FN(QuatVector, V4, return QuatFromAngles(V(0).x, V(0).y, V(0).z);)
EXPR_FN(QuatAxisAngle, V4, const float h = F(1) * 0.5f; const float s = std::sin(h);
        return V4{V(0).x * s, V(0).y * s, V(0).z * s, std::cos(h)};)
EXPR_FN(Radians, float, return F(0) * 0.017453292f;)
EXPR_FN(Rerange, float, return (F(4) - F(0)) / (F(1) - F(0)) * (F(3) - F(2)) + F(2);)
EXPR_FN(RotateV, V4, return Rotate(V(0), V(1));)
EXPR_FN(SinF, float, return std::sin(F(0));)
EXPR_FN(SinhF, float, return std::sinh(F(0));)
EXPR_FN(SlerpQ, V4, return Slerp(V(0), V(1), F(2));)
EXPR_FN(Smoothstep, float, float t = (F(2) - F(0)) / (F(1) - F(0)); t = t < 0 ? 0 : (t > 1 ? 1 : t);
        return t * t * (3 - 2 * t);)
EXPR_FN(SqrtF, float, return std::sqrt(F(0));)
EXPR_FN(Step, float, return F(1) > F(0) ? 1.0f : 0.0f;)
EXPR_FN(TanF, float, return std::tan(F(0));)
EXPR_FN(ToEulerQ, V4, return ToEuler(V(0));)
EXPR_FN(Vector0, V4, return V4{0, 0, 0, 0};)
EXPR_FN(Vector1, V4, return V4{F(0), F(0), F(0), 0};)
EXPR_FN(Vector2, V4, return V4{F(0), F(1), 0, 0};)
EXPR_FN(Vector3, V4, return V4{F(0), F(1), F(2), 0};)

#undef F
#undef I
#undef U
#undef V
#undef EXPR_FN

constexpr int32_t f = EXPR_FLOAT, i = EXPR_INT, u = EXPR_UINT, v = EXPR_VECTOR, q = EXPR_QUAT;

const dsEXPR_FUNCTION kTable[] = {
    {"abs", f, {f}, 1, AbsF},
    {"abs", i, {i}, 1, AbsI},
    {"acos", f, {f}, 1, AcosF},
    {"asin", f, {f}, 1, AsinF},
    {"atan", f, {f}, 1, AtanF},
    {"atan2", f, {f, f}, 2, Atan2F},
    {"ceil", f, {f}, 1, CeilF},
    {"clamp", f, {f}, 1, Clamp01},
    {"clamp", f, {f, f, f}, 3, Clamp3},
    {"cos", f, {f}, 1, CosF},
    {"cosh", f, {f}, 1, CoshF},
    {"cross", v, {v, v}, 2, Cross},
    {"degrees", f, {f}, 1, Degrees},
    {"dim", f, {f, f}, 2, DimF},
    {"dim", i, {i, i}, 2, DimI},
    {"dim", u, {u, u}, 2, DimU},
    {"dot", f, {v, v}, 2, Dot},
    {"exp", f, {f}, 1, ExpF},
    {"floor", f, {f}, 1, FloorF},
    {"fmod", f, {f, f}, 2, FmodF},
    {"invert", q, {q}, 1, Invert},
    {"length", f, {v}, 1, Length},
    {"length2", f, {v}, 1, Length2},
    {"lerp", f, {f, f, f}, 3, LerpF},
    {"lerp", v, {v, v, f}, 3, LerpV},
    {"log", f, {f}, 1, LogF},
    {"log10", f, {f}, 1, Log10F},
    {"max", f, {f, f}, 2, MaxF},
    {"max", i, {i, i}, 2, MaxI},
    {"max", u, {u, u}, 2, MaxU},
    {"min", f, {f, f}, 2, MinF},
    {"min", i, {i, i}, 2, MinI},
    {"min", u, {u, u}, 2, MinU},
    {"normalise", v, {v}, 1, Normalise},
    {"pow", f, {f, f}, 2, PowF},
    {"quat", q, {}, 0, QuatIdentity},
    {"quat", q, {f, f, f}, 3, QuatAngles},
    {"quat", q, {v}, 1, QuatVector},
    {"quat", q, {v, f}, 2, QuatAxisAngle},
    {"radians", f, {f}, 1, Radians},
    {"rerange", f, {f, f, f, f, f}, 5, Rerange},
    {"rotate", v, {v, q}, 2, RotateV},
    {"sin", f, {f}, 1, SinF},
    {"sinh", f, {f}, 1, SinhF},
    {"slerp", q, {q, q, f}, 3, SlerpQ},
    {"smoothstep", f, {f, f, f}, 3, Smoothstep},
    {"sqrt", f, {f}, 1, SqrtF},
    {"step", f, {f, f}, 2, Step},
    {"tan", f, {f}, 1, TanF},
    {"toeuler", v, {q}, 1, ToEulerQ},
    {"vector3", v, {}, 0, Vector0},
    {"vector3", v, {f}, 1, Vector1},
    {"vector3", v, {f, f}, 2, Vector2},
    {"vector3", v, {f, f, f}, 3, Vector3},
};

constexpr int32_t kCount = int32_t(std::size(kTable));
static_assert(kCount == 54, "the table holds 54 functions");

}  // namespace

const dsEXPR_FUNCTION *dsExprFindFunctions(const char *name, int32_t *count) {
  if (count) *count = 0;
  if (!name) return nullptr;
  // Lower bound, then upper bound, by halving.
  int32_t lo = 0, hi = kCount;
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    if (std::strcmp(kTable[mid].name, name) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  int32_t end = lo, top = kCount;
  while (end < top) {
    const int32_t mid = (end + top) / 2;
    if (std::strcmp(kTable[mid].name, name) <= 0)
      end = mid + 1;
    else
      top = mid;
  }
  if (end == lo) return nullptr;
  if (count) *count = end - lo;
  return &kTable[lo];
}

int32_t dsExprFunctionIndex(const dsEXPR_FUNCTION *entry) { return int32_t(entry - kTable); }
int32_t dsExprFunctionCount() { return kCount; }
const dsEXPR_FUNCTION *dsExprFunctionAt(int32_t index) {
  return index >= 0 && index < kCount ? &kTable[index] : nullptr;
}
