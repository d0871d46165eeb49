// dsRANDOM and the generators and position hashes built on it.
#include "common/m3d/m3d_random.h"

#include "common/ds/ds_string.h"

#include <cmath>
#include <cstdio>
#include <cstring>

dsRANDOM dsGlobalRandom = {0};

namespace {

// One step, and the combined steps that jump two to five draws ahead.
constexpr uint32_t kMul1 = 214013u, kAdd1 = 2531011u;
constexpr uint32_t kMul2 = 2851891209u, kAdd2 = 505908858u;
constexpr uint32_t kMul3 = 1170746341u, kAdd3 = 3539360597u;
constexpr uint32_t kMul4 = 3724496977u, kAdd4 = 159719620u;
constexpr uint32_t kMul5 = 675975949u, kAdd5 = 2727824503u;

constexpr uint32_t Step(uint32_t s, uint32_t mul, uint32_t add) { return s * mul + add; }

// The combined constants must be the single step applied again and again.
constexpr bool CombinedStepsAgree() {
  uint32_t s = 12345u, one = s;
  const uint32_t muls[] = {kMul2, kMul3, kMul4, kMul5};
  const uint32_t adds[] = {kAdd2, kAdd3, kAdd4, kAdd5};
  one = Step(one, kMul1, kAdd1);
  for (int k = 0; k < 4; ++k) {
    one = Step(one, kMul1, kAdd1);
    if (Step(s, muls[k], adds[k]) != one) return false;
  }
  return true;
}
static_assert(CombinedStepsAgree());

int32_t Draw15(uint32_t s) { return int32_t((s >> 16) & 0x7FFF); }
float FloatDraw(uint32_t s) { return float(double(s) * dsRANDOM_UNIT); }

// min(limit, draw * (n) / 32,767) with the product and quotient unsigned 32-bit.
uint32_t Scaled(int32_t draw, uint32_t n, uint32_t limit) {
  const uint32_t q = uint32_t(draw) * n / 32767u;
  return q < limit ? q : limit;
}

// (0, -n.z, n.y) or (-n.y, n.x, 0): a perpendicular of a unit vector, not normalised.
m3dV FixedPerpendicular(const m3dV &n) {
  if (std::fabs(n.x) < 0.8f) return {0.0f, -n.z, n.y};
  return {-n.y, n.x, 0.0f};
}

m3dV CentredDirection(float a, float b, float c) {
  m3dV r{a - 0.5f, b - 0.5f, c - 0.5f};
  m3dNormalize(r);
  return r;
}

// Steps 4 to 6 of the cone sampling, shared by the stateful and position-keyed
// forms. Returns false when the random direction ran parallel to the axis.
bool ConeFromDirection(const m3dV &n, const m3dV &r, m3dV &p) {
  p = r - n * m3dDot(n, r);
  const float sq = m3dLengthSq(p);
  const float length = std::sqrt(sq);
  if (sq >= M3D_EPS_SQ)
    p = p * (1.0f / length);
  else
    p = {0.0f, 1.0f, 0.0f};
  return length > 1e-6f;
}

m3dV TiltTowards(const m3dV &n, const m3dV &p, float angleRad) {
  m3dV v = n * std::cos(angleRad) + p * std::sin(angleRad);
  m3dNormalize(v);
  return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Integers
// ---------------------------------------------------------------------------

int32_t dsRANDOM::Next() {
  state = Step(state, kMul1, kAdd1);
  return Draw15(state);
}

int32_t dsRANDOM::NextInt(int32_t max) {
  return int32_t(Scaled(Next(), uint32_t(max) + 1u, uint32_t(max)));
}

int32_t dsRANDOM::NextRange(int32_t lo, int32_t hi) {
  const uint32_t span = uint32_t(hi) - uint32_t(lo);
  return int32_t(uint32_t(lo) + Scaled(Next(), span + 1u, span));
}

int32_t dsRANDOM::NextExcept(int32_t v) {
  // Every 15-bit value turns up within the generator's period, so this ends
  // unless v is the only one ever drawn, which a full-period LCG rules out.
  int32_t r;
  do r = Next();
  while (r == v);
  return r;
}

int32_t dsRANDOM::NextIntRange(int32_t min, int32_t max) {
  const uint64_t draw = uint64_t(Next());
  const int64_t span = int64_t(max) - int64_t(min);
  if (span < 0) return max;
  // In 32 bits the product wraps once the span passes 131,075 and the draws
  // bunch up near min; for smaller spans both forms agree.
  uint64_t q = draw * uint64_t(span + 1) / 32767u;
  if (q > uint64_t(span)) q = uint64_t(span);
  return int32_t(int64_t(min) + int64_t(q));
}

void dsRANDOM::Advance(uint32_t steps) {
  // Square-and-multiply on the affine step s -> s * mul + add.
  uint32_t mul = kMul1, add = kAdd1;
  uint32_t accMul = 1u, accAdd = 0u;
  while (steps) {
    if (steps & 1u) {
      accMul *= mul;
      accAdd = accAdd * mul + add;
    }
    add = add * mul + add;
    mul *= mul;
    steps >>= 1;
  }
  state = state * accMul + accAdd;
}

uint32_t dsRANDOM::NextRaw() {
  state = Step(state, kMul1, kAdd1);
  return state;
}

// ---------------------------------------------------------------------------
// Floats
// ---------------------------------------------------------------------------

float dsRANDOM::NextFloat() { return FloatDraw(NextRaw()); }

float dsRANDOM::NextFloatMax(float x) { return float(double(NextRaw()) * double(x) * dsRANDOM_UNIT); }

float dsRANDOM::NextSigned(float x) { return float(double(NextRaw()) * double(x) * dsRANDOM_UNIT) * 2.0f - x; }

float dsRANDOM::NextFloatRange(float a, float b) {
  const float span = b - a;
  return float(double(span) * double(NextRaw()) * dsRANDOM_UNIT) + a;
}

bool dsRANDOM::Chance(float percent) { return percent > NextFloat() * 100.0f; }

// ---------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------

void dsRANDOM::NextBarycentric(float &u, float &v) {
  const uint32_t s = state;
  const float d = FloatDraw(Step(s, kMul1, kAdd1));
  const float c = FloatDraw(state = Step(s, kMul2, kAdd2));
  if (c + d > 1.0f) {
    u = 1.0f - c;
    v = 1.0f - d;
  } else {
    u = d;
    v = c;
  }
}

void dsRANDOM::NextDirection(m3dV &out) {
  const uint32_t s = state;
  const float x = FloatDraw(Step(s, kMul1, kAdd1));
  const float y = FloatDraw(Step(s, kMul2, kAdd2));
  const float z = FloatDraw(state = Step(s, kMul3, kAdd3));
  out = CentredDirection(x, y, z);
}

void dsRANDOM::NextPerpendicular(const m3dV &axis, m3dV &out) {
  m3dV n = axis;
  m3dNormalize(n);  // a degenerate axis becomes (0, 1, 0)
  m3dV v;
  NextDirection(v);
  v = v - n * m3dDot(v, n);
  if (!m3dVecNormalizeSafe(v)) v = FixedPerpendicular(n);
  out = v;
}

void dsRANDOM::NextInCone(const m3dV &axis, float maxAngleDeg, m3dV &out) {
  if (m3dLengthSq(axis) < M3D_EPS_SQ) {
    out = {0.0f, 0.0f, 0.0f};
    return;
  }
  m3dV n = axis;
  m3dNormalize(n);
  m3dV r;
  NextDirection(r);
  m3dV p;
  if (!ConeFromDirection(n, r, p)) {
    out = n;
    return;
  }
  const float t = float(double(NextRaw()) * double(maxAngleDeg) * dsRANDOM_UNIT) * M3D_DEG2RAD;
  out = TiltTowards(n, p, t);
}

void dsRANDOM::NextScatter(const m3dV &axis, float across, float along, m3dV &out) {
  if (m3dLength(axis) < 1e-6f) {
    out = {0.0f, 0.0f, 0.0f};
    return;
  }
  const uint32_t s = state;
  const m3dV r = CentredDirection(FloatDraw(Step(s, kMul1, kAdd1)), FloatDraw(Step(s, kMul2, kAdd2)),
                                  FloatDraw(Step(s, kMul3, kAdd3)));
  const float acrossLength = float(double(Step(s, kMul4, kAdd4)) * double(across) * dsRANDOM_UNIT);
  state = Step(s, kMul5, kAdd5);
  const float alongLength = float(double(state) * double(along) * dsRANDOM_UNIT);
  // The axis is used as given: a unit axis makes p perpendicular to it.
  m3dV p = r - axis * m3dDot(axis, r);
  m3dNormalize(p);
  out = p * acrossLength + axis * alongLength;
}

void dsRANDOM::PointInTriangle(const m3dV &p0, const m3dV &p1, const m3dV &p2, m3dV &out) {
  float u, v;
  NextBarycentric(u, v);
  out = {p0.x + (p1.x - p0.x) * u + (p2.x - p0.x) * v, p0.y + (p1.y - p0.y) * u + (p2.y - p0.y) * v,
         p0.z + (p1.z - p0.z) * u + (p2.z - p0.z) * v};
}

void dsRANDOM::PointInTriangle2D(const m3dV2 &p0, const m3dV2 &p1, const m3dV2 &p2, m3dV2 &out) {
  float u, v;
  NextBarycentric(u, v);
  out = {p0.x + (p1.x - p0.x) * u + (p2.x - p0.x) * v, p0.y + (p1.y - p0.y) * u + (p2.y - p0.y) * v};
}

void dsRANDOM::PointInDisc(const m3dV2 &centre, float radius, m3dV2 &out) {
  const uint32_t s = state;
  const float a = FloatDraw(Step(s, kMul1, kAdd1)) * M3D_2PI;
  // The square root spreads the points evenly over the disc's area.
  const float r = std::sqrt(FloatDraw(state = Step(s, kMul2, kAdd2))) * radius;
  out = {centre.x + std::cos(a) * r, centre.y + std::sin(a) * r};
}

void dsRANDOM::PointInOrientedDisc(const m3dV &centre, float radius, const m3dV &normal, m3dV &out) {
  const uint32_t s = state;
  const float a = FloatDraw(Step(s, kMul1, kAdd1)) * M3D_2PI;
  const float r = std::sqrt(FloatDraw(state = Step(s, kMul2, kAdd2))) * radius;
  const m3dV flat{std::cos(a) * r, 0.0f, std::sin(a) * r};

  // Turn the flat disc (at right angles to up) by the shortest rotation that
  // carries up onto the normal, so the disc ends at right angles to the normal
  // whatever its direction. Rodrigues' formula about k = up x n.
  m3dV n = normal;
  m3dV turned = flat;
  if (m3dVecNormalizeSafe(n)) {
    const m3dV cross{n.z, 0.0f, -n.x};  // (0, 1, 0) x n
    const float sinAngle = m3dLength(cross);
    if (sinAngle * sinAngle >= M3D_EPS_SQ) {
      const m3dV k = cross * (1.0f / sinAngle);
      const float cosAngle = n.y;
      turned = flat * cosAngle + m3dCross(k, flat) * sinAngle + k * (m3dDot(k, flat) * (1.0f - cosAngle));
    }
    // Along +-up the flat disc already lies at right angles to the normal.
  }
  out = centre + turned;
}

// ---------------------------------------------------------------------------
// Cycle and choice, from the process-wide generator
// ---------------------------------------------------------------------------

void dsRANDOM_CYCLE::Init(dsRANDOM_CYCLE &cycle, int32_t n) {
  if (n < 2) {
    cycle.lastIndex = 0;
    cycle.current = 0;
    return;
  }
  cycle.lastIndex = n - 1;
  cycle.current = int32_t(Scaled(dsGlobalRandom.Next(), uint32_t(n), uint32_t(n - 1)));
}

int32_t dsRANDOM_CYCLE::Next(dsRANDOM_CYCLE &cycle) {
  const int32_t last = cycle.lastIndex;
  if (last <= 0) return cycle.current;
  if (last == 1) {
    cycle.current = 1 - cycle.current;
    return cycle.current;
  }
  const uint32_t jump = Scaled(dsGlobalRandom.Next(), uint32_t(last), uint32_t(last - 1));
  cycle.current = int32_t((uint32_t(cycle.current) + 1u + jump) % uint32_t(last + 1));
  return cycle.current;
}

void dsRANDOM_CHOICE::InitEqual(dsRANDOM_CHOICE &choice, int32_t n) {
  choice.count = n < 0 ? 0 : (n > MAX_CHOICES ? MAX_CHOICES : n);
  for (int32_t i = 0; i < MAX_CHOICES; ++i)
    choice.thresholds[i] = i < choice.count - 1 ? float(i + 1) / float(choice.count) : 1.0f;
}

void dsRANDOM_CHOICE::SetWeights(dsRANDOM_CHOICE &choice, int32_t w1, int32_t w2, int32_t w3, int32_t w4,
                                 int32_t w5, int32_t w6) {
  const int32_t weights[MAX_CHOICES] = {w1, w2, w3, w4, w5, w6};
  float total = 0.0f;
  for (int32_t i = 0; i < choice.count && i < MAX_CHOICES; ++i) total += float(weights[i]);
  float running = 0.0f;
  for (int32_t i = 0; i < MAX_CHOICES; ++i) {
    if (i < choice.count) running += float(weights[i]);
    choice.thresholds[i] = running / total;
  }
}

int32_t dsRANDOM_CHOICE::Pick(dsRANDOM_CHOICE &choice) {
  const float u = dsGlobalRandom.NextFloat();
  if (choice.count <= 0) return 0;
  for (int32_t i = 0; i < choice.count && i < MAX_CHOICES; ++i)
    if (u < choice.thresholds[i]) return i;
  return choice.count - 1;
}

void dsRANDOM_CHOICE::ToText(const dsRANDOM_CHOICE &choice, dsSTRING &text) {
  if (choice.count <= 0) {
    text.Insert(text.Length(), "void");
    return;
  }
  for (int32_t i = 0; i < choice.count && i < MAX_CHOICES; ++i) {
    char number[32];
    snprintf(number, sizeof(number), "%4.2f", double(choice.thresholds[i]));
    if (i > 0) text.Insert(text.Length(), " / ");
    text.Insert(text.Length(), number);
  }
}

// ---------------------------------------------------------------------------
// Position-keyed values
// ---------------------------------------------------------------------------

namespace {

// A component quantised to tenths, folded into (-1, 1) with its sign kept.
float PosFraction(float component) {
  const float q = std::floor(component * 10.0f);
  float whole;
  return std::modf(q * 0.001f, &whole);
}

uint32_t PosHash3(float x, float y, float z, int32_t seed) {
  const uint32_t a = uint32_t(int64_t(PosFraction(x) * 65535.0f * 9241.0f));
  const uint32_t b = uint32_t(int64_t(PosFraction(y) * 65535.0f * 7057.0f));
  const uint32_t c = uint32_t(int64_t(PosFraction(z) * 65535.0f * 11719.0f));
  return ((b >> 7) ^ (c >> 3) ^ (((c << 8) ^ b) << 8) ^ a) * uint32_t(seed);
}

float PosCentred(uint32_t hash) { return float(double(hash) * dsRANDOM_UNIT) - 0.5f; }

}  // namespace

uint32_t dsPosHash(const m3dV &p, int32_t seed) { return PosHash3(p.x, p.y, p.z, seed); }

uint32_t dsPosRandomInt(const m3dV &position, uint32_t lo, uint32_t hi, int32_t seed) {
  return lo + ((dsPosHash(position, seed) & 32767u) * (hi - lo)) / 32767u;
}

float dsPosRandomFloat(const m3dV &position, float lo, float hi, int32_t seed) {
  return float(double(dsPosHash(position, seed)) * double(hi - lo) * dsRANDOM_UNIT) + lo;
}

void dsPosRandomDirection(const m3dV &p, int32_t seed, m3dV &out) {
  m3dV v{PosCentred(PosHash3(p.x, p.y, p.z, seed)), PosCentred(PosHash3(p.z, p.x, p.y, seed)),
         PosCentred(PosHash3(p.y, p.z, p.x, seed))};
  m3dNormalize(v);
  out = v;
}

void dsPosRandomInCone(const m3dV &p, const m3dV &axis, float maxAngleDeg, int32_t seed, m3dV &out) {
  if (m3dLength(axis) < 1e-6f) {
    out = {0.0f, 0.0f, 0.0f};
    return;
  }
  m3dV n = axis;
  m3dNormalize(n);
  m3dV r;
  dsPosRandomDirection(p, seed, r);
  m3dV perpendicular;
  if (!ConeFromDirection(n, r, perpendicular)) {
    out = axis;
    return;
  }
  const uint32_t h = PosHash3(p.y, p.x, p.z, seed);
  const float t = float(double(h) * double(maxAngleDeg) * dsRANDOM_UNIT) * M3D_DEG2RAD;
  out = TiltTowards(n, perpendicular, t);
}
