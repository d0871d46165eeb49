// Vector2d, Vector3d and Rectangle, and the global vector functions.
//
// All arithmetic is in 32-bit floats, angles in degrees. Every vector
// argument is checked before it is read: a null or disposed object fails the
// call with a message naming the argument instead of reading through a
// missing host.
#include "kvl_game/values/kvl_game_vectors.h"

#include <cmath>

#include "common/m3d/m3d_sincos.h"
#include "kvl_game/binding/kvl_game_binding.h"

static_assert(sizeof(kvlVECTOR_2D) == 16 && sizeof(kvlVECTOR_3D) == 24 && sizeof(kvlRECTANGLE) == 24,
              "vector hosts are their table pointer and the floats");

namespace {

constexpr float kRadPerDeg = 0.017453292f;
constexpr float kDegPerRad = 57.295776f;

using OBJ2 = kvlOBJ<kvlVECTOR_2D>;
using OBJ3 = kvlOBJ<kvlVECTOR_3D>;

float Dot(const m3dV &a, const m3dV &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
m3dV Sub(const m3dV &a, const m3dV &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
m3dV Cross(const m3dV &a, const m3dV &b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(const m3dV &v) { return std::sqrt(Dot(v, v)); }
float Clamp(float v, float lo, float hi) { return v <= lo ? lo : (v > hi ? hi : v); }

// A signed angle between two 2-D projections: cosine from the product of
// the squared lengths (tested against 1e-6 as given, or its square root),
// sign from the matching component of the cross product.
float ProjectedAngle(float ax, float ay, float bx, float by, float sign, bool testSquared) {
  const float p = (ax * ax + ay * ay) * (bx * bx + by * by);
  float c = 1.0f;
  const float l = std::sqrt(p);
  if (testSquared ? p >= 1e-6f : l >= 1e-6f) c = Clamp((ax * bx + ay * by) / l, -1.0f, 1.0f);
  const float angle = Clamp(std::acos(c) * kDegPerRad, 0.0f, 180.0f);
  return sign < 0.0f ? -angle : angle;
}

// Members of Vector3d
void V3Init(kvlVECTOR_3D &v, float x, float y, float z) { v.x = x, v.y = y, v.z = z; }
void V3Add(kvlVECTOR_3D &v, OBJ3 other) {
  if (const kvlVECTOR_3D *o = kvlGameVec3Arg(other, "v")) v.x += o->x, v.y += o->y, v.z += o->z;
}
void V3Scale(kvlVECTOR_3D &v, float s) { v.x *= s, v.y *= s, v.z *= s; }
OBJ3 V3Clone(kvlVECTOR_3D &v) { return kvlGameMakeVector3(v.V()); }
m3dV Normalized(const m3dV &v) {
  const float sq = Dot(v, v);
  if (!(sq >= 1e-12f)) return {0.0f, 0.0f, 0.0f};  // written so that a NaN fails too
  const float inv = 1.0f / std::sqrt(sq);
  return {v.x * inv, v.y * inv, v.z * inv};
}
void V3Normalize(kvlVECTOR_3D &v) {
  const m3dV n = Normalized(v.V());
  v.x = n.x, v.y = n.y, v.z = n.z;
}
OBJ3 V3Normalized(kvlVECTOR_3D &v) { return kvlGameMakeVector3(Normalized(v.V())); }

// Members of Vector2d
void V2Init(kvlVECTOR_2D &v, float x, float y) { v.x = x, v.y = y; }

struct VECTOR3_TABLE : kvlMEMBER_TABLE {
  int32_t x = -1, y = -1, z = -1, init = -1, add = -1, scale = -1, clone = -1, normalize = -1, normalized = -1;
  VECTOR3_TABLE() {
    AddVar(kvlNameHash("x"), kvlGameGetFloat<kvlVECTOR_3D, &kvlVECTOR_3D::x>,
           kvlGameSetFloat<kvlVECTOR_3D, &kvlVECTOR_3D::x>, kvlGAME_VAR_FIELD, SlotOffset(x));
    AddVar(kvlNameHash("y"), kvlGameGetFloat<kvlVECTOR_3D, &kvlVECTOR_3D::y>,
           kvlGameSetFloat<kvlVECTOR_3D, &kvlVECTOR_3D::y>, kvlGAME_VAR_FIELD, SlotOffset(y));
    AddVar(kvlNameHash("z"), kvlGameGetFloat<kvlVECTOR_3D, &kvlVECTOR_3D::z>,
           kvlGameSetFloat<kvlVECTOR_3D, &kvlVECTOR_3D::z>, kvlGAME_VAR_FIELD, SlotOffset(z));
    AddFunction(kvlNameHash("Init"), kvlGameThunk<V3Init>, kvlGameSigCheck<V3Init>, SlotOffset(init));
    AddFunction(kvlNameHash("Add"), kvlGameThunk<V3Add>, kvlGameSigCheck<V3Add>, SlotOffset(add));
    AddFunction(kvlNameHash("Scale"), kvlGameThunk<V3Scale>, kvlGameSigCheck<V3Scale>, SlotOffset(scale));
    AddFunction(kvlNameHash("Clone"), kvlGameThunk<V3Clone>, kvlGameSigCheck<V3Clone>, SlotOffset(clone));
    AddFunction(kvlNameHash("Normalize"), kvlGameThunk<V3Normalize>, kvlGameSigCheck<V3Normalize>,
                SlotOffset(normalize));
    AddFunction(kvlGameKey("Normalized", 0x00c9ac2bu), kvlGameThunk<V3Normalized>, kvlGameSigCheck<V3Normalized>,
                SlotOffset(normalized));
  }
};

struct VECTOR2_TABLE : kvlMEMBER_TABLE {
  int32_t x = -1, y = -1, init = -1;
  VECTOR2_TABLE() {
    AddVar(kvlNameHash("x"), kvlGameGetFloat<kvlVECTOR_2D, &kvlVECTOR_2D::x>,
           kvlGameSetFloat<kvlVECTOR_2D, &kvlVECTOR_2D::x>, kvlGAME_VAR_FIELD, SlotOffset(x));
    AddVar(kvlNameHash("y"), kvlGameGetFloat<kvlVECTOR_2D, &kvlVECTOR_2D::y>,
           kvlGameSetFloat<kvlVECTOR_2D, &kvlVECTOR_2D::y>, kvlGAME_VAR_FIELD, SlotOffset(y));
    AddFunction(kvlNameHash("Init"), kvlGameThunk<V2Init>, kvlGameSigCheck<V2Init>, SlotOffset(init));
  }
};

// Records in the order scripts list them; the native order is left, top,
// right, bottom.
struct RECTANGLE_TABLE : kvlMEMBER_TABLE {
  int32_t left = -1, right = -1, top = -1, bottom = -1;
  RECTANGLE_TABLE() {
    AddVar(kvlNameHash("left"), kvlGameGetFloat<kvlRECTANGLE, &kvlRECTANGLE::left>,
           kvlGameSetFloat<kvlRECTANGLE, &kvlRECTANGLE::left>, kvlGAME_VAR_FIELD, SlotOffset(left));
    AddVar(kvlNameHash("right"), kvlGameGetFloat<kvlRECTANGLE, &kvlRECTANGLE::right>,
           kvlGameSetFloat<kvlRECTANGLE, &kvlRECTANGLE::right>, kvlGAME_VAR_FIELD, SlotOffset(right));
    AddVar(kvlNameHash("top"), kvlGameGetFloat<kvlRECTANGLE, &kvlRECTANGLE::top>,
           kvlGameSetFloat<kvlRECTANGLE, &kvlRECTANGLE::top>, kvlGAME_VAR_FIELD, SlotOffset(top));
    AddVar(kvlNameHash("bottom"), kvlGameGetFloat<kvlRECTANGLE, &kvlRECTANGLE::bottom>,
           kvlGameSetFloat<kvlRECTANGLE, &kvlRECTANGLE::bottom>, kvlGAME_VAR_FIELD, SlotOffset(bottom));
  }
};

// ---------------------------------------------------------------------------
// Global functions
// ---------------------------------------------------------------------------

#define kvlGAME_V3(name, obj, fallback)                      \
  const kvlVECTOR_3D *name##Host = kvlGameVec3Arg(obj, #name); \
  if (!name##Host) return fallback;                          \
  const m3dV name = name##Host->V()
#define kvlGAME_V2(name, obj, fallback)                      \
  const kvlVECTOR_2D *name = kvlGameVec2Arg(obj, #name);     \
  if (!name) return fallback

float Vector2dDistanceSq(OBJ2 ao, OBJ2 bo) {
  kvlGAME_V2(a, ao, 0.0f);
  kvlGAME_V2(b, bo, 0.0f);
  const float dx = a->x - b->x, dy = a->y - b->y;
  return dx * dx + dy * dy;
}
float Vector2dDistance(OBJ2 a, OBJ2 b) { return std::sqrt(Vector2dDistanceSq(a, b)); }
float Vector2dLength(OBJ2 vo) {
  kvlGAME_V2(v, vo, 0.0f);
  return std::sqrt(v->x * v->x + v->y * v->y);
}
float Vector2dSignedAngle(OBJ2 ao, OBJ2 bo) {
  kvlGAME_V2(a, ao, 0.0f);
  kvlGAME_V2(b, bo, 0.0f);
  return kvlGameSignedAngle2(a->x, a->y, b->x, b->y);
}
OBJ2 Vector2dUnitX() { return kvlGameMakeVector2(1.0f, 0.0f); }
OBJ2 Vector2dUnitY() { return kvlGameMakeVector2(0.0f, 1.0f); }
OBJ2 Vector2dZero() { return kvlGameMakeVector2(0.0f, 0.0f); }
OBJ2 Vector2dMake(float x, float y) { return kvlGameMakeVector2(x, y); }
OBJ2 Vector2dAdd(OBJ2 ao, OBJ2 bo) {
  kvlGAME_V2(a, ao, OBJ2());
  kvlGAME_V2(b, bo, OBJ2());
  return kvlGameMakeVector2(a->x + b->x, a->y + b->y);
}
OBJ2 Vector2dSub(OBJ2 ao, OBJ2 bo) {
  kvlGAME_V2(a, ao, OBJ2());
  kvlGAME_V2(b, bo, OBJ2());
  return kvlGameMakeVector2(a->x - b->x, a->y - b->y);
}
OBJ2 Vector2dScale(OBJ2 vo, float s) {
  kvlGAME_V2(v, vo, OBJ2());
  return kvlGameMakeVector2(s * v->x, s * v->y);
}
OBJ2 Vector2dRotate(OBJ2 vo, float degrees) {
  kvlGAME_V2(v, vo, OBJ2());
  float s = 0.0f, c = 1.0f;
  m3dSinCos(s, c, std::fmod(degrees, 360.0f) * kRadPerDeg);
  return kvlGameMakeVector2(c * v->x - s * v->y, s * v->x + c * v->y);
}

OBJ3 Vector3dMake(float x, float y, float z) { return kvlGameMakeVector3({x, y, z}); }
OBJ3 Vector3dZero() { return kvlGameMakeVector3({0.0f, 0.0f, 0.0f}); }
OBJ3 Vector3dUnitX() { return kvlGameMakeVector3({1.0f, 0.0f, 0.0f}); }
OBJ3 Vector3dUnitY() { return kvlGameMakeVector3({0.0f, 1.0f, 0.0f}); }
OBJ3 Vector3dUnitZ() { return kvlGameMakeVector3({0.0f, 0.0f, 1.0f}); }
OBJ3 Vector3dAdd(OBJ3 ao, OBJ3 bo) {
  kvlGAME_V3(a, ao, OBJ3());
  kvlGAME_V3(b, bo, OBJ3());
  return kvlGameMakeVector3({a.x + b.x, a.y + b.y, a.z + b.z});
}
// Its own messages, which scripts already match on.
OBJ3 Vector3dSub(OBJ3 v1, OBJ3 v2) {
  const kvlVECTOR_3D *a = v1.Host();
  if (!a) {
    kvlGAME_FAIL("v1 is NULL");
    return OBJ3();
  }
  const kvlVECTOR_3D *b = v2.Host();
  if (!b) {
    kvlGAME_FAIL("v2 is NULL");
    return OBJ3();
  }
  return kvlGameMakeVector3(Sub(a->V(), b->V()));
}
OBJ3 Vector3dScale(OBJ3 vo, float s) {
  kvlGAME_V3(v, vo, OBJ3());
  return kvlGameMakeVector3({s * v.x, s * v.y, s * v.z});
}
OBJ3 Vector3dCross(OBJ3 ao, OBJ3 bo) {
  kvlGAME_V3(a, ao, OBJ3());
  kvlGAME_V3(b, bo, OBJ3());
  return kvlGameMakeVector3(Cross(a, b));
}
float Vector3dDot(OBJ3 ao, OBJ3 bo) {
  kvlGAME_V3(a, ao, 0.0f);
  kvlGAME_V3(b, bo, 0.0f);
  return Dot(a, b);
}
float Vector3dDistanceSq(OBJ3 ao, OBJ3 bo) {
  kvlGAME_V3(a, ao, 0.0f);
  kvlGAME_V3(b, bo, 0.0f);
  const m3dV d = Sub(a, b);
  return Dot(d, d);
}
float Vector3dDistance(OBJ3 a, OBJ3 b) { return std::sqrt(Vector3dDistanceSq(a, b)); }
float Vector3dLength(OBJ3 vo) {
  kvlGAME_V3(v, vo, 0.0f);
  return Length(v);
}
float Vector3dLengthXZ(OBJ3 vo) {
  kvlGAME_V3(v, vo, 0.0f);
  return std::sqrt(v.x * v.x + v.z * v.z);
}
float Vector3dProjectLength(OBJ3 ao, OBJ3 bo) {
  kvlGAME_V3(a, ao, 0.0f);
  kvlGAME_V3(b, bo, 0.0f);
  return kvlGameCosAngle(a, b) * Length(b);
}
float PointLineDistance(OBJ3 po, OBJ3 ao, OBJ3 bo) {
  kvlGAME_V3(p, po, 0.0f);
  kvlGAME_V3(a, ao, 0.0f);
  kvlGAME_V3(b, bo, 0.0f);
  return kvlGamePointLineDistance(p, a, b);
}
float PointSegmentDistance(OBJ3 po, OBJ3 ao, OBJ3 bo) {
  kvlGAME_V3(p, po, 0.0f);
  kvlGAME_V3(a, ao, 0.0f);
  kvlGAME_V3(b, bo, 0.0f);
  return kvlGamePointSegmentDistance(p, a, b);
}
OBJ3 PointLineProjection(OBJ3 po, OBJ3 ao, OBJ3 bo) {
  kvlGAME_V3(p, po, OBJ3());
  kvlGAME_V3(a, ao, OBJ3());
  kvlGAME_V3(b, bo, OBJ3());
  const m3dV d = Sub(b, a);
  const float sq = std::fabs(Dot(d, d));
  if (!(sq >= 1e-12f)) return kvlGameMakeVector3(a);
  const float inv = 1.0f / std::sqrt(sq);
  const m3dV u{d.x * inv, d.y * inv, d.z * inv};
  const float t = Dot(Sub(p, a), u);
  return kvlGameMakeVector3({a.x + u.x * t, a.y + u.y * t, a.z + u.z * t});
}
float Vector3dSignedAngle(OBJ3 ao, OBJ3 bo, OBJ3 axiso) {
  kvlGAME_V3(a, ao, 0.0f);
  kvlGAME_V3(b, bo, 0.0f);
  kvlGAME_V3(axis, axiso, 0.0f);
  return kvlGameSignedAngle3(a, b, axis);
}
float Vector3dAngle(OBJ3 ao, OBJ3 bo) {
  kvlGAME_V3(a, ao, 0.0f);
  kvlGAME_V3(b, bo, 0.0f);
  return std::acos(kvlGameCosAngle(a, b)) * kDegPerRad;
}
float Vector3dSignedAngleXZ(OBJ3 ao, OBJ3 bo) {
  kvlGAME_V3(a, ao, 0.0f);
  kvlGAME_V3(b, bo, 0.0f);
  return ProjectedAngle(a.x, a.z, b.x, b.z, a.z * b.x - a.x * b.z, true);
}
float Vector3dSignedAngleXY(OBJ3 ao, OBJ3 bo) {
  kvlGAME_V3(a, ao, 0.0f);
  kvlGAME_V3(b, bo, 0.0f);
  return ProjectedAngle(a.x, a.y, b.x, b.y, a.x * b.y - a.y * b.x, false);
}
float Vector3dSignedAngleYZ(OBJ3 ao, OBJ3 bo) {
  kvlGAME_V3(a, ao, 0.0f);
  kvlGAME_V3(b, bo, 0.0f);
  return ProjectedAngle(a.y, a.z, b.y, b.z, a.y * b.z - a.z * b.y, false);
}

}  // namespace

dsWEAK_PTR<kvlCLASS> &kvlVECTOR_2D::Class() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}
dsWEAK_PTR<kvlCLASS> &kvlVECTOR_3D::Class() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}
dsWEAK_PTR<kvlCLASS> &kvlRECTANGLE::Class() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

kvlOBJ<kvlVECTOR_3D> kvlGameMakeVector3(const m3dV &v) { return kvlMakeObj(kvlVECTOR_3D(v)); }
kvlOBJ<kvlVECTOR_2D> kvlGameMakeVector2(float x, float y) { return kvlMakeObj(kvlVECTOR_2D(x, y)); }

const kvlVECTOR_3D *kvlGameVec3Arg(const kvlOBJ<kvlVECTOR_3D> &arg, const char *name) {
  const kvlVECTOR_3D *host = arg.Host();
  if (!host) kvlGAME_FAIL("Argument '%s' is null", name);
  return host;
}
const kvlVECTOR_2D *kvlGameVec2Arg(const kvlOBJ<kvlVECTOR_2D> &arg, const char *name) {
  const kvlVECTOR_2D *host = arg.Host();
  if (!host) kvlGAME_FAIL("Argument '%s' is null", name);
  return host;
}

float kvlGameCosAngle(const m3dV &a, const m3dV &b) {
  const float d = std::sqrt(Dot(a, a) * Dot(b, b));
  if (d < 1e-6f) return 1.0f;
  const float c = Dot(a, b) / d;
  return c <= -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
}

float kvlGameSignedAngle3(const m3dV &a, const m3dV &b, const m3dV &axis) {
  const float angle = std::acos(kvlGameCosAngle(a, b)) * kDegPerRad;
  return Dot(Cross(a, b), axis) >= 0.0f ? angle : -angle;
}

// The 2-D vectors stand for x-z components: turning clockwise with y up is
// positive.
float kvlGameSignedAngle2(float ax, float ay, float bx, float by) {
  const float p = (ax * ax + ay * ay) * (bx * bx + by * by);
  float c = 1.0f;
  if (std::fabs(p) >= 1e-6f) c = Clamp((ax * bx + ay * by) / std::sqrt(p), -1.0f, 1.0f);
  const float angle = Clamp(std::acos(c) * kDegPerRad, 0.0f, 180.0f);
  return bx * ay - by * ax >= 0.0f ? angle : -angle;
}

// A line through two equal points has no direction; the distance to that
// point is the only sensible answer (the plain formula divides 0 by 0).
float kvlGamePointLineDistance(const m3dV &p, const m3dV &a, const m3dV &b) {
  const m3dV d = Sub(b, a);
  const float len = Length(d);
  if (!(len * len >= 1e-12f)) return Length(Sub(p, a));
  return Length(Cross(Sub(p, a), d)) / len;
}

float kvlGamePointSegmentDistance(const m3dV &p, const m3dV &a, const m3dV &b) {
  const m3dV d = Sub(b, a);
  const float sq = Dot(d, d);
  if (!(sq >= 1e-12f)) return Length(Sub(p, b));
  float t = Dot(Sub(p, a), d) / sq;
  t = !(t > 0.0f) ? 0.0f : (t >= 1.0f ? 1.0f : t);
  return Length(Sub({a.x + t * d.x, a.y + t * d.y, a.z + t * d.z}, p));
}

#define kvlGAME_GLOBAL(fn, key) kvlGameRegisterGlobal<fn>(system, key)

void kvlGameVectorsRegister(kvlSYSTEM *system) {
  system->AddClassLoadedCallback(kvlVECTOR_3D::CLASS_HASH, kvlGameClassBinder<kvlVECTOR_3D, VECTOR3_TABLE>);
  system->AddClassLoadedCallback(kvlVECTOR_2D::CLASS_HASH, kvlGameClassBinder<kvlVECTOR_2D, VECTOR2_TABLE>);
  system->AddClassLoadedCallback(kvlRECTANGLE::CLASS_HASH, kvlGameClassBinder<kvlRECTANGLE, RECTANGLE_TABLE>);

  kvlGAME_GLOBAL(Vector2dDistance, kvlGameKey("Vector2dDist", 0xeec5b73cu));
  kvlGAME_GLOBAL(Vector2dDistanceSq, kvlGameKey("Vector2dDistSquare", 0x7501403cu));
  kvlGAME_GLOBAL(Vector2dLength, kvlGameKey("Vector2dLength", 0x2fe9ad18u));
  kvlGAME_GLOBAL(Vector2dSignedAngle, kvlGameKey("Vector2dAngle", 0x24129711u));
  kvlGAME_GLOBAL(Vector2dUnitX, kvlGameKey("Vector2dUnitX", 0xe8066d1au));
  kvlGAME_GLOBAL(Vector2dUnitY, kvlGameKey("Vector2dUnitY", 0xd470c28fu));
  kvlGAME_GLOBAL(Vector3dMake, kvlGameKey("Vector3dCreate", 0x6abaa01bu));
  kvlGAME_GLOBAL(Vector3dZero, kvlGameKey("Vector3dZero", 0x4324f4a6u));
  kvlGAME_GLOBAL(Vector3dUnitX, kvlGameKey("Vector3dUnitX", 0x69ee5325u));
  kvlGAME_GLOBAL(Vector3dAdd, kvlGameKey("Vector3dAdd", 0x220a693au));
  kvlGAME_GLOBAL(Vector3dSub, kvlGameKey("Vector3dSubtract", 0x1c52d472u));
  kvlGAME_GLOBAL(Vector3dScale, kvlGameKey("Vector3dScale", 0x7fe233a9u));
  kvlGAME_GLOBAL(Vector3dCross, kvlGameKey("Vector3dCrossProduct", 0x4d9152bdu));
  kvlGAME_GLOBAL(Vector3dDot, kvlGameKey("Vector3dDotProduct", 0x1e3cf294u));
  kvlGAME_GLOBAL(Vector3dDistance, kvlGameKey("Vector3dDist", 0x2ba92113u));
  kvlGAME_GLOBAL(Vector3dLength, kvlGameKey("Vector3dLength", 0x4f8a8ed7u));
  kvlGAME_GLOBAL(Vector3dLengthXZ, kvlGameKey("Vector3dLengthXZ", 0xf41f2cc3u));
  kvlGAME_GLOBAL(Vector3dProjectLength, kvlGameKey("Vector3dProjection", 0x08f3a1d2u));
  kvlGAME_GLOBAL(PointLineDistance, kvlGameKey("DistPointLine", 0x4edaea6du));
  kvlGAME_GLOBAL(Vector3dSignedAngle, kvlGameKey("Vector3dAngleAxis", 0x93bad355u));
  kvlGAME_GLOBAL(Vector2dAdd, kvlGameKey("Vector2dAdd", 0xff45d346u));
  kvlGAME_GLOBAL(Vector2dSub, kvlGameKey("Vector2dSubtract", 0x95f9c485u));
  kvlGAME_GLOBAL(Vector2dScale, kvlGameKey("Vector2dScale", 0x81e52bb3u));
  kvlGAME_GLOBAL(Vector2dRotate, kvlGameKey("Vector2dRotate", 0x668e04f7u));
  kvlGAME_GLOBAL(Vector2dMake, kvlGameKey("Vector2dCreate", 0x5023c052u));
  kvlGAME_GLOBAL(Vector2dZero, kvlGameKey("Vector2dZero", 0xab6c2b4eu));
  kvlGAME_GLOBAL(Vector3dUnitY, kvlGameKey("Vector3dUnitY", 0x1662957bu));
  kvlGAME_GLOBAL(Vector3dUnitZ, kvlGameKey("Vector3dUnitZ", 0x68cb38f3u));
  kvlGAME_GLOBAL(Vector3dDistanceSq, kvlGameKey("Vector3dDistSquare", 0xe80e3d04u));
  kvlGAME_GLOBAL(Vector3dAngle, kvlGameKey("Vector3dAngle", 0xa0756f9eu));
  kvlGAME_GLOBAL(Vector3dSignedAngleXZ, kvlGameKey("Vector3dAngleXZ", 0x5909d549u));
  kvlGAME_GLOBAL(Vector3dSignedAngleXY, kvlGameKey("Vector3dAngleXY", 0x1055a12au));
  kvlGAME_GLOBAL(Vector3dSignedAngleYZ, kvlGameKey("Vector3dAngleYZ", 0xf0bc30c0u));
  kvlGAME_GLOBAL(PointSegmentDistance, kvlGameKey("DistPointLineSegment", 0x3d2821f7u));
  kvlGAME_GLOBAL(PointLineProjection, kvlGameKey("Vector3dProjectToLine", 0xae8bf5c6u));
}

void kvlGameVectorsUnregister() {
  kvlGameUnbindClass(kvlVECTOR_3D::CLASS_HASH, kvlVECTOR_3D::Class());
  kvlGameUnbindClass(kvlVECTOR_2D::CLASS_HASH, kvlVECTOR_2D::Class());
  kvlGameUnbindClass(kvlRECTANGLE::CLASS_HASH, kvlRECTANGLE::Class());
}
