// Quaternion and Transform3d: hosts, member tables and the global functions.
#include "kvl_game/values/kvl_game_quat_xform.h"

#include <cmath>
#include <cstring>

#include "common/m3d/m3d_random.h"
#include "kvl_game/binding/kvl_game_binding.h"
#include "kvl_game/values/kvl_game_vectors.h"

static_assert(sizeof(kvlQUATERNION) == 24, "a quaternion host is its table pointer and w, x, y, z");
static_assert(sizeof(kvlTRANSFORM) == 80, "a transform host is its table pointer, the form byte and 16 floats");

namespace {

constexpr float kDegPerRad = 57.295776f;
constexpr float kPi = 3.14159265f;

using OBJQ = kvlOBJ<kvlQUATERNION>;
using OBJT = kvlOBJ<kvlTRANSFORM>;
using OBJ3 = kvlOBJ<kvlVECTOR_3D>;

float Dot(const m3dV &a, const m3dV &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
m3dV Cross(const m3dV &a, const m3dV &b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
m3dV Mul(const m3dV &a, const m3dV &b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
m3dV Add(const m3dV &a, const m3dV &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
// Unit length, or `fallback` when the squared length is below 1e-12.
m3dV NormalizedOr(const m3dV &v, const m3dV &fallback) {
  const float sq = Dot(v, v);
  if (!(sq >= 1e-12f)) return fallback;
  const float inv = 1.0f / std::sqrt(sq);
  return {v.x * inv, v.y * inv, v.z * inv};
}
m3dV Rotate(const m3dQUAT &q, const m3dV &v) {
  m3dV out;
  m3dQUAT::RotateVec(q, v, out);
  return out;
}

// The Hamilton product p·q.
m3dQUAT QuatMul(const m3dQUAT &p, const m3dQUAT &q) {
  const m3dV pv = p.GetVec(), qv = q.GetVec();
  const m3dV c = Cross(pv, qv);
  return {p.w * q.w - Dot(pv, qv), p.w * qv.x + q.w * pv.x + c.x, p.w * qv.y + q.w * pv.y + c.y,
          p.w * qv.z + q.w * pv.z + c.z};
}
m3dQUAT FromAnglesDeg(const m3dV &deg) {
  m3dQUAT q;
  m3dQUAT::FromEulerDeg(q, deg);
  return q;
}

m3dMATRIX Identity() {
  m3dMATRIX m;
  m.SetIdentity();
  return m;
}

// Arguments that must exist: a null or disposed object fails the call
// naming it, instead of being read through a missing host.
template <class HOST>
HOST *Need(const kvlOBJ<HOST> &arg, const char *message) {
  HOST *host = arg.Host();
  if (!host) kvlGAME_FAIL("%s", message);
  return host;
}

// ---------------------------------------------------------------------------
// Quaternion members
// ---------------------------------------------------------------------------

OBJQ QClone(kvlQUATERNION &h) { return kvlMakeObj(h); }
void QInvert(kvlQUATERNION &h) { h.q.Invert(); }
OBJQ QGetInverted(kvlQUATERNION &h) {
  kvlQUATERNION copy(h.q);
  copy.q.Invert();
  return kvlMakeObj(copy);
}
m3dV QRow(const m3dQUAT &q, int row) {
  m3dMATRIX m = Identity();
  q.ToMatrix3(m);
  return m.GetRow(row);
}
OBJ3 QGetForward(kvlQUATERNION &h) { return kvlGameMakeVector3(QRow(h.q, 2)); }
OBJ3 QGetUp(kvlQUATERNION &h) { return kvlGameMakeVector3(QRow(h.q, 1)); }
OBJ3 QGetRight(kvlQUATERNION &h) { return kvlGameMakeVector3(QRow(h.q, 0)); }
OBJ3 QGetAngles(kvlQUATERNION &h) { return kvlGameMakeVector3(kvlGameQuatToAngles(h.q)); }
void QSetAngles(kvlQUATERNION &h, OBJ3 angles) {
  if (const kvlVECTOR_3D *v = Need(angles, "angles vector is null")) h.q = FromAnglesDeg(v->V());
}
void QSetAxisAngle(kvlQUATERNION &h, float degrees, OBJ3 axis) {
  if (const kvlVECTOR_3D *v = Need(axis, "axis vector is null")) m3dQUAT::FromAxisAngleDeg(h.q, degrees, v->V());
}
void QSetFromTo(kvlQUATERNION &h, OBJ3 from, OBJ3 to) {
  const kvlVECTOR_3D *a = Need(from, "from vector is null");
  if (!a) return;
  const kvlVECTOR_3D *b = Need(to, "to vector is null");
  if (!b) return;
  const m3dV zero{0.0f, 0.0f, 0.0f};
  const m3dV na = NormalizedOr(a->V(), zero), nb = NormalizedOr(b->V(), zero);
  const m3dV axis = NormalizedOr(Cross(na, nb), zero);
  if (Dot(na, na) == 0.0f || Dot(nb, nb) == 0.0f || Dot(axis, axis) == 0.0f) {
    h.q.SetIdentity();
    return;
  }
  float d = Dot(na, nb);
  d = d < -1.0f ? -1.0f : (d > 1.0f ? 1.0f : d);
  const float half = std::acos(d) * 0.5f, s = std::sin(half);
  h.q = {std::cos(half), axis.x * s, axis.y * s, axis.z * s};
}
void QSetFromTransform(kvlQUATERNION &h, OBJT t) {
  if (const kvlTRANSFORM *x = Need(t, "transform is null")) m3dQUAT::FromMatrixNormalized(h.q, x->GetMatrix());
}
OBJ3 QRotateVector(kvlQUATERNION &h, OBJ3 v) {
  const kvlVECTOR_3D *in = Need(v, "vector is null");
  return kvlGameMakeVector3(in ? Rotate(h.q, in->V()) : m3dV{0.0f, 0.0f, 0.0f});
}

struct QUATERNION_TABLE : kvlMEMBER_TABLE {
  int32_t slots[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  QUATERNION_TABLE() {
    AddFunction(kvlNameHash("Clone"), kvlGameThunk<QClone>, kvlGameSigCheck<QClone>, SlotOffset(slots[0]));
    AddFunction(kvlNameHash("Invert"), kvlGameThunk<QInvert>, kvlGameSigCheck<QInvert>, SlotOffset(slots[1]));
    AddFunction(kvlGameKey("GetInverted", 0xe92af3feu), kvlGameThunk<QGetInverted>, kvlGameSigCheck<QGetInverted>,
                SlotOffset(slots[2]));
    AddFunction(kvlGameKey("GetForward", 0xc1f917cdu), kvlGameThunk<QGetForward>, kvlGameSigCheck<QGetForward>,
                SlotOffset(slots[3]));
    AddFunction(kvlGameKey("GetUp", 0x92aec12fu), kvlGameThunk<QGetUp>, kvlGameSigCheck<QGetUp>, SlotOffset(slots[4]));
    AddFunction(kvlGameKey("GetRight", 0x08fdef25u), kvlGameThunk<QGetRight>, kvlGameSigCheck<QGetRight>,
                SlotOffset(slots[5]));
    AddFunction(kvlGameKey("GetEulerAngles", 0xa0d7c17cu), kvlGameThunk<QGetAngles>, kvlGameSigCheck<QGetAngles>,
                SlotOffset(slots[6]));
    AddFunction(kvlGameKey("SetEulerAngles", 0x4587c6fbu), kvlGameThunk<QSetAngles>, kvlGameSigCheck<QSetAngles>,
                SlotOffset(slots[7]));
    // Published keys of members whose script names are not known here.
    AddFunction(0x4ebf32fau, kvlGameThunk<QSetAxisAngle>, kvlGameSigCheck<QSetAxisAngle>, SlotOffset(slots[8]));
    AddFunction(0x9d73e8ceu, kvlGameThunk<QSetFromTo>, kvlGameSigCheck<QSetFromTo>, SlotOffset(slots[9]));
    AddFunction(0xbf348c5eu, kvlGameThunk<QSetFromTransform>, kvlGameSigCheck<QSetFromTransform>,
                SlotOffset(slots[10]));
    AddFunction(kvlGameKey("RotateVector", 0x90336089u), kvlGameThunk<QRotateVector>, kvlGameSigCheck<QRotateVector>,
                SlotOffset(slots[11]));
  }
};

// ---------------------------------------------------------------------------
// Transform3d members
// ---------------------------------------------------------------------------

// Combine mode of Scale and Translate: non-zero works in the parent axes.
bool ParentAxes(int32_t mode) { return mode != 0; }

OBJ3 TGetScale(kvlTRANSFORM &t) { return kvlGameMakeVector3(t.GetScale()); }
OBJQ TGetOrientation(kvlTRANSFORM &t) { return kvlMakeObj(kvlQUATERNION(t.GetRotation())); }
OBJ3 TGetAngles(kvlTRANSFORM &t) { return kvlGameMakeVector3(kvlGameQuatToAngles(t.GetRotation())); }
OBJ3 TGetTranslation(kvlTRANSFORM &t) { return kvlGameMakeVector3(t.GetPosition()); }
const m3dV kUp{0.0f, 1.0f, 0.0f};
OBJ3 TGetForward(kvlTRANSFORM &t) { return kvlGameMakeVector3(NormalizedOr(t.GetAxis(2), kUp)); }
OBJ3 TGetRight(kvlTRANSFORM &t) { return kvlGameMakeVector3(NormalizedOr(t.GetAxis(0), kUp)); }
OBJ3 TGetUp(kvlTRANSFORM &t) { return kvlGameMakeVector3(NormalizedOr(t.GetAxis(1), kUp)); }

void WriteVec(const OBJ3 &target, const char *message, const m3dV &v) {
  if (kvlVECTOR_3D *out = Need(target, message)) out->x = v.x, out->y = v.y, out->z = v.z;
}
void TGetOrientationInto(kvlTRANSFORM &t, OBJQ q) {
  if (kvlQUATERNION *out = Need(q, "quaternion is null")) out->q = t.GetRotation();
}
void TGetAnglesInto(kvlTRANSFORM &t, OBJ3 v) { WriteVec(v, "angles is null", kvlGameQuatToAngles(t.GetRotation())); }
void TGetTranslationInto(kvlTRANSFORM &t, OBJ3 v) { WriteVec(v, "position is null", t.GetPosition()); }
void TGetScaleInto(kvlTRANSFORM &t, OBJ3 v) { WriteVec(v, "scale is null", t.GetScale()); }
void TGetForwardInto(kvlTRANSFORM &t, OBJ3 v) { WriteVec(v, "forward is null", t.GetAxis(2)); }
void TGetRightInto(kvlTRANSFORM &t, OBJ3 v) { WriteVec(v, "right is null", t.GetAxis(0)); }
void TGetUpInto(kvlTRANSFORM &t, OBJ3 v) { WriteVec(v, "up is null", t.GetAxis(1)); }

void TScale(kvlTRANSFORM &t, OBJ3 vo, int32_t mode) {
  const kvlVECTOR_3D *v = kvlGameVec3Arg(vo, "scale");
  if (!v) return;
  if (t.decomposed) {
    const m3dV pos = t.GetPosition();
    t.SetParts(ParentAxes(mode) ? Mul(pos, v->V()) : pos, t.GetRotation(), Mul(t.GetScale(), v->V()));
    return;
  }
  m3dMATRIX m = t.GetMatrix();
  const float f[3] = {v->x, v->y, v->z};
  if (ParentAxes(mode)) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c) m.m[r][c] *= f[c];
  } else {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m.m[r][c] *= f[r];
  }
  t.SetMatrix(m);
}
// Axis rows divided by their lengths (a length not above 1e-12 gives 0),
// then multiplied by the factors.
void RescaleRows(kvlTRANSFORM &t, const m3dV &factors) {
  m3dMATRIX m = t.GetMatrix();
  for (int r = 0; r < 3; ++r) {
    const m3dV row = m.GetRow(r);
    const float len = std::sqrt(Dot(row, row));
    const float k = (len > 1e-12f ? 1.0f / len : 0.0f) * factors[r];
    m.SetRow(r, {row.x * k, row.y * k, row.z * k});
  }
  t.SetMatrix(m);
}
void TSetScale(kvlTRANSFORM &t, OBJ3 vo) {
  const kvlVECTOR_3D *v = kvlGameVec3Arg(vo, "scale");
  if (!v) return;
  if (t.decomposed) t.SetParts(t.GetPosition(), t.GetRotation(), v->V());
  else RescaleRows(t, v->V());
}
void TResetScale(kvlTRANSFORM &t) {
  if (t.decomposed) t.SetParts(t.GetPosition(), t.GetRotation(), {1.0f, 1.0f, 1.0f});
  else RescaleRows(t, {1.0f, 1.0f, 1.0f});
}
void TSetTranslation(kvlTRANSFORM &t, OBJ3 vo) {
  const kvlVECTOR_3D *v = Need(vo, "pos is null");
  if (!v) return;
  if (t.decomposed) {
    t.SetParts(v->V(), t.GetRotation(), t.GetScale());
  } else {
    m3dMATRIX m = t.GetMatrix();
    m.SetRow(3, v->V());
    t.SetMatrix(m);
  }
}
// Rows 0 to 2 rebuilt from a rotation (the scale is lost), row 3 kept.
void SetMatrixRotation(kvlTRANSFORM &t, const m3dQUAT &q) {
  m3dMATRIX m = t.GetMatrix(), r = Identity();
  q.ToMatrix3(r);
  for (int row = 0; row < 3; ++row) {
    m.SetRow(row, r.GetRow(row));
    m.m[row][3] = 0.0f;
  }
  m.m[3][3] = 1.0f;
  t.SetMatrix(m);
}
void TSetEulerAngles(kvlTRANSFORM &t, float x, float y, float z) {
  const m3dQUAT q = FromAnglesDeg({x, y, z});
  if (t.decomposed) t.SetParts(t.GetPosition(), q, t.GetScale());
  else SetMatrixRotation(t, q);
}
void TRotate(kvlTRANSFORM &t, float x, float y, float z, int32_t after) {
  const m3dQUAT q = FromAnglesDeg({x, y, z});
  const m3dQUAT current = t.GetRotation();
  const m3dQUAT r = after ? QuatMul(current, q) : QuatMul(q, current);
  if (t.decomposed) t.SetParts(t.GetPosition(), r, t.GetScale());
  else SetMatrixRotation(t, r);
}
void TTranslate(kvlTRANSFORM &t, OBJ3 vo, int32_t mode) {
  const kvlVECTOR_3D *v = kvlGameVec3Arg(vo, "offset");
  if (!v) return;
  if (t.decomposed) {
    const m3dV step = ParentAxes(mode) ? v->V() : t.TransformVector(v->V());
    t.SetParts(Add(t.GetPosition(), step), t.GetRotation(), t.GetScale());
  } else {
    m3dMATRIX m = t.GetMatrix();
    const m3dV step = ParentAxes(mode) ? v->V() : m.TransformDir(v->V());
    m.SetRow(3, Add(m.GetRow(3), step));
    t.SetMatrix(m);
  }
}
void TOrthonormalize(kvlTRANSFORM &t) {
  if (t.decomposed) return;
  m3dMATRIX m = t.GetMatrix();
  const m3dV r0 = NormalizedOr(m.GetRow(0), kUp);
  const m3dV r2 = NormalizedOr(Cross(r0, m.GetRow(1)), kUp);
  const m3dV r1 = NormalizedOr(Cross(r2, r0), kUp);
  m.SetRow(0, r0), m.SetRow(1, r1), m.SetRow(2, r2);
  m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
  m.m[3][3] = 1.0f;
  t.SetMatrix(m);
}
// Rows right, up, forward (not normalised) over the position; matrix form.
void SetAxisRows(kvlTRANSFORM &t, const m3dV &right, const m3dV &up, const m3dV &forward) {
  m3dMATRIX m = t.GetMatrix();
  m.SetRow(0, right), m.SetRow(1, up), m.SetRow(2, forward);
  m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
  m.m[3][3] = 1.0f;
  t.SetMatrix(m);
}
void TSetAxes(kvlTRANSFORM &t, OBJ3 forwardArg, OBJ3 upArg, OBJ3 rightArg) {
  const kvlVECTOR_3D *fh = forwardArg.Host(), *uh = upArg.Host(), *rh = rightArg.Host();
  if (int(!fh) + int(!uh) + int(!rh) >= 2) return;
  m3dV forward = fh ? fh->V() : m3dV{}, up = uh ? uh->V() : m3dV{}, right = rh ? rh->V() : m3dV{};
  if (!rh) right = Cross(up, forward);
  if (!uh) up = Cross(forward, right);
  if (!fh) forward = Cross(right, up);
  // A degenerate given axis is reported, and the rows are built anyway.
  if (fh && !(Dot(forward, forward) >= 1e-12f)) kvlGAME_FAIL("forward is null vector");
  if (uh && !(Dot(up, up) >= 1e-12f)) kvlGAME_FAIL("up is null vector");
  if (rh && !(Dot(right, right) >= 1e-12f)) kvlGAME_FAIL("right is null vector");
  SetAxisRows(t, right, up, forward);
}
void TLookAt(kvlTRANSFORM &t, OBJ3 targetArg, OBJ3 upArg) {
  const kvlVECTOR_3D *target = targetArg.Host(), *up = upArg.Host();
  if (!target || !up) return;
  const m3dV zero{0.0f, 0.0f, 0.0f};
  const m3dV p = t.GetPosition();
  const m3dV direction = NormalizedOr({target->x - p.x, target->y - p.y, target->z - p.z}, zero);
  if (Dot(direction, direction) == 0.0f) return;
  const m3dV side = NormalizedOr(Cross(up->V(), direction), zero);
  if (Dot(side, side) == 0.0f) return;
  SetAxisRows(t, side, Cross(direction, side), direction);
}
// The parts product: a acts first, then b.
kvlTRANSFORM PartsThen(const kvlTRANSFORM &a, const kvlTRANSFORM &b) {
  const m3dQUAT br = b.GetRotation();
  const m3dV pos = Add(b.GetPosition(), Rotate(br, Mul(b.GetScale(), a.GetPosition())));
  return kvlTRANSFORM::FromParts(pos, QuatMul(br, a.GetRotation()), Mul(b.GetScale(), a.GetScale()));
}
// first acts, then second; the result keeps t's form.
void Combine(kvlTRANSFORM &t, const kvlTRANSFORM &first, const kvlTRANSFORM &second) {
  if (t.decomposed) {
    t = PartsThen(kvlTRANSFORM::FromParts(first.GetPosition(), first.GetRotation(), first.GetScale()),
                  kvlTRANSFORM::FromParts(second.GetPosition(), second.GetRotation(), second.GetScale()));
    return;
  }
  m3dMATRIX out;
  m3dMatrixMul(first.GetMatrix(), second.GetMatrix(), out);
  t.SetMatrix(out);
}
void TRotateAroundAxis(kvlTRANSFORM &t, OBJ3 pointArg, OBJ3 axisArg, float degrees) {
  const kvlVECTOR_3D *point = kvlGameVec3Arg(pointArg, "point");
  if (!point) return;
  const kvlVECTOR_3D *axis = kvlGameVec3Arg(axisArg, "axis");
  if (!axis) return;
  const float half = degrees * 0.008726646f, s = std::sin(half);
  const m3dQUAT q{std::cos(half), axis->x * s, axis->y * s, axis->z * s};
  const m3dV turned = Rotate(q, point->V());
  // p -> q(p - point) + point
  const kvlTRANSFORM r = kvlTRANSFORM::FromParts({point->x - turned.x, point->y - turned.y, point->z - turned.z}, q,
                                                 {1.0f, 1.0f, 1.0f});
  const kvlTRANSFORM self = t;
  Combine(t, self, r);
}
void TApplyTransform(kvlTRANSFORM &t, OBJT otherArg, int32_t after) {
  const kvlTRANSFORM *other = otherArg.Host();
  if (!other) {
    kvlGAME_FAIL("Argument 'transform' is null");
    return;
  }
  const kvlTRANSFORM a = *other, self = t;
  if (after) Combine(t, self, a);
  else Combine(t, a, self);
}

OBJ3 TTransformPoint(kvlTRANSFORM &t, OBJ3 vo) {
  const kvlVECTOR_3D *v = kvlGameVec3Arg(vo, "point");
  return v ? kvlGameMakeVector3(t.TransformPoint(v->V())) : OBJ3();
}
OBJ3 TTransformVector(kvlTRANSFORM &t, OBJ3 vo) {
  const kvlVECTOR_3D *v = kvlGameVec3Arg(vo, "vector");
  return v ? kvlGameMakeVector3(t.TransformVector(v->V())) : OBJ3();
}
OBJT TClone(kvlTRANSFORM &t) { return kvlMakeObj(t); }

struct TRANSFORM_TABLE : kvlMEMBER_TABLE {
  int32_t slots[30];
  TRANSFORM_TABLE() {
    for (int32_t &s : slots) s = -1;
    int i = 0;
    auto add = [&](uint32_t hash, kvlNATIVE_THUNK thunk, kvlSIGNATURE_CHECKER check) {
      AddFunction(hash, thunk, check, SlotOffset(slots[i++]));
    };
#define kvlGAME_MEMBER(fn, hash) add(hash, kvlGameThunk<fn>, kvlGameSigCheck<fn>)
    kvlGAME_MEMBER(TGetScale, kvlGameKey("GetScale", 0x338374d7u));
    kvlGAME_MEMBER(TGetOrientation, kvlGameKey("GetRotationQuaternion", 0x7f394f15u));
    kvlGAME_MEMBER(TGetAngles, kvlGameKey("GetEulerAngles", 0xa0d7c17cu));
    kvlGAME_MEMBER(TGetTranslation, kvlGameKey("GetPosition", 0x36e27d6cu));
    kvlGAME_MEMBER(TGetForward, kvlGameKey("GetForward", 0xc1f917cdu));
    kvlGAME_MEMBER(TGetRight, kvlGameKey("GetRight", 0x08fdef25u));
    kvlGAME_MEMBER(TGetUp, kvlGameKey("GetUp", 0x92aec12fu));
    kvlGAME_MEMBER(TGetOrientationInto, kvlGameKey("WriteRotationQuaternionTo", 0x9615ee0du));
    kvlGAME_MEMBER(TGetAnglesInto, kvlGameKey("WriteEulerAnglesTo", 0xe979ad63u));
    kvlGAME_MEMBER(TGetTranslationInto, kvlGameKey("WritePositionTo", 0x27673199u));
    kvlGAME_MEMBER(TGetScaleInto, kvlGameKey("WriteScaleTo", 0x848d817du));
    kvlGAME_MEMBER(TGetForwardInto, kvlGameKey("WriteForwardTo", 0x71ecdaf1u));
    kvlGAME_MEMBER(TGetRightInto, kvlGameKey("WriteRightTo", 0x9274229au));
    kvlGAME_MEMBER(TGetUpInto, kvlGameKey("WriteUpTo", 0xda44faadu));
    kvlGAME_MEMBER(TScale, kvlGameKey("Scale", 0xc0bcba1au));
    kvlGAME_MEMBER(TSetScale, kvlGameKey("SetScale", 0xfdc29c9au));
    kvlGAME_MEMBER(TResetScale, kvlGameKey("RemoveScale", 0x72a174fdu));
    kvlGAME_MEMBER(TSetTranslation, kvlGameKey("SetPosition", 0xc126c36cu));
    kvlGAME_MEMBER(TSetEulerAngles, kvlGameKey("SetRotation", 0x4b6dbbd2u));
    kvlGAME_MEMBER(TSetAxes, kvlGameKey("SetOrientation", 0x84af260fu));
    kvlGAME_MEMBER(TLookAt, kvlGameKey("LookAt", 0xb34c46deu));
    kvlGAME_MEMBER(TRotate, kvlGameKey("Rotate", 0xed30b793u));
    kvlGAME_MEMBER(TTranslate, kvlGameKey("Translate", 0x3b00f2ecu));
    kvlGAME_MEMBER(TRotateAroundAxis, kvlGameKey("RotateAround", 0x6519f398u));
    kvlGAME_MEMBER(TApplyTransform, kvlGameKey("ApplyTransform", 0x30c8d7b1u));
    kvlGAME_MEMBER(TOrthonormalize, kvlGameKey("Orthonormalize", 0xaced9decu));
    kvlGAME_MEMBER(TTransformPoint, kvlGameKey("TransformPoint", 0x2c0f7e4eu));
    kvlGAME_MEMBER(TTransformVector, kvlGameKey("TransformVector", 0x11e2d478u));
    kvlGAME_MEMBER(TClone, kvlGameKey("Clone", 0x996d0f52u));
#undef kvlGAME_MEMBER
  }
};

// ---------------------------------------------------------------------------
// Global functions
// ---------------------------------------------------------------------------

OBJQ TransformGetRotation(OBJT to) {
  const kvlTRANSFORM *t = Need(to, "Argument 't' is null");
  if (!t) return OBJQ();
  // The parts form holds its rotation as such; its floats are no matrix.
  if (t->decomposed) return kvlMakeObj(kvlQUATERNION(t->GetRotation()));
  m3dQUAT q;
  m3dQUAT::FromMatrix(q, t->GetMatrix());
  return kvlMakeObj(kvlQUATERNION(q));
}

OBJT TransformMultiply(OBJT ao, OBJT bo) {
  const kvlTRANSFORM *a = Need(ao, "Argument 'a' is null");
  if (!a) return OBJT();
  const kvlTRANSFORM *b = Need(bo, "Argument 'b' is null");
  if (!b) return OBJT();
  if (a->decomposed && b->decomposed) return kvlMakeObj(PartsThen(*a, *b));
  m3dMATRIX out;
  m3dMatrixMul(a->GetMatrix(), b->GetMatrix(), out);
  return kvlMakeObj(kvlTRANSFORM::FromMatrix(out));
}

OBJT TransformTranspose(OBJT to) {
  const kvlTRANSFORM *t = Need(to, "Argument 't' is null");
  if (!t) return OBJT();
  // A transform in parts form is transposed as the matrix it stands for.
  m3dMATRIX m = t->GetMatrix();
  m.Transpose();
  return kvlMakeObj(kvlTRANSFORM::FromMatrix(m));
}

OBJQ QuaternionMultiply(OBJQ po, OBJQ qo) {
  const kvlQUATERNION *p = Need(po, "Argument 'p' is null");
  if (!p) return OBJQ();
  const kvlQUATERNION *q = Need(qo, "Argument 'q' is null");
  if (!q) return OBJQ();
  return kvlMakeObj(kvlQUATERNION(QuatMul(p->q, q->q)));
}

OBJQ QuaternionSlerp(OBJQ po, OBJQ qo, float t) {
  const kvlQUATERNION *p = Need(po, "Argument 'p' is null");
  if (!p) return OBJQ();
  const kvlQUATERNION *q = Need(qo, "Argument 'q' is null");
  if (!q) return OBJQ();
  return kvlMakeObj(kvlQUATERNION(kvlGameQuatSlerp(p->q, q->q, t)));
}


OBJT FromAxes(OBJ3 positionArg, OBJ3 forwardArg, OBJ3 upArg) {
  const kvlVECTOR_3D *ph = positionArg.Host(), *fh = forwardArg.Host(), *uh = upArg.Host();
  const m3dV position = ph ? ph->V() : m3dV{0.0f, 0.0f, 0.0f};
  const m3dV forwardIn = fh ? fh->V() : m3dV{0.0f, 0.0f, 1.0f};
  const m3dV upIn = uh ? uh->V() : m3dV{0.0f, 1.0f, 0.0f};
  m3dMATRIX m = Identity();
  m.SetRow(3, position);
  const m3dV zero{0.0f, 0.0f, 0.0f};
  m3dV up = NormalizedOr(upIn, zero);
  if (Dot(up, up) == 0.0f) {
    kvlGAME_FAIL("Wrong 'up' parameter");
    return kvlMakeObj(kvlTRANSFORM::FromMatrix(m));
  }
  const m3dV forward = NormalizedOr(forwardIn, zero);
  if (Dot(forward, forward) == 0.0f) {
    kvlGAME_FAIL("Wrong 'forward' parameter");
    return kvlMakeObj(kvlTRANSFORM::FromMatrix(m));
  }
  const float k = Dot(forward, up);
  if (std::fabs(k) >= 1e-6f) {
    const bool parallel = std::fabs(1.0f - k) < 1e-6f || std::fabs(-1.0f - k) < 1e-6f;
    const m3dV side = parallel ? m3dV{1.0f, 0.0f, 0.0f} : Cross(forward, up);
    const m3dV rebuilt = Cross(side, forward);
    up = NormalizedOr(rebuilt, zero);
    if (Dot(up, up) == 0.0f) {
      kvlGAME_FAIL("Could not normalize UP: %.2f, %.2f, %.2f", double(rebuilt.x), double(rebuilt.y),
                   double(rebuilt.z));
      return kvlMakeObj(kvlTRANSFORM::FromMatrix(m));
    }
  }
  m.SetRow(0, Cross(up, forward));
  m.SetRow(1, up);
  m.SetRow(2, forward);
  return kvlMakeObj(kvlTRANSFORM::FromMatrix(m));
}

OBJT TransformInverse(OBJT to) {
  const kvlTRANSFORM *t = Need(to, "Argument 't' is null");
  if (!t) return OBJT();
  if (t->decomposed) {
    m3dQUAT r = t->GetRotation();
    r.Invert();
    const m3dV s = t->GetScale(), p = t->GetPosition();
    const m3dV inv{1.0f / s.x, 1.0f / s.y, 1.0f / s.z};
    const m3dV pos = Rotate(r, {-p.x / s.x, -p.y / s.y, -p.z / s.z});
    return kvlMakeObj(kvlTRANSFORM::FromParts(pos, r, inv));
  }
  m3dMATRIX out;
  if (!t->GetMatrix().Invert(out)) {
    // A singular matrix has no inverse; handing back some other matrix as
    // if it were one would hide the fault in the script.
    kvlGAME_FAIL("Transform is not invertible");
    return OBJT();
  }
  return kvlMakeObj(kvlTRANSFORM::FromMatrix(out));
}

OBJT TransformRandomSpread(OBJT to, float degrees) {
  const kvlTRANSFORM *t = Need(to, "Argument 't' is null");
  if (!t) return OBJT();
  // A transform in parts form starts from the matrix it stands for.
  kvlTRANSFORM copy = kvlTRANSFORM::FromMatrix(t->GetMatrix());
  if (std::fabs(degrees) < 1e-6f) return kvlMakeObj(copy);
  m3dV f;
  dsGlobalRandom.NextInCone(t->GetAxis(2), degrees, f);
  const m3dV y{0.0f, 1.0f, 0.0f}, x{1.0f, 0.0f, 0.0f};
  const float cosUp = kvlGameCosAngle(f, y);
  const float h = std::acos(cosUp) * kDegPerRad;
  const m3dV s = NormalizedOr(Cross(f, h > 3.0f ? y : x), x);
  f = NormalizedOr(f, {0.0f, 0.0f, 1.0f});
  m3dMATRIX m = Identity();
  m.SetRow(0, s);
  m.SetRow(1, Cross(f, s));
  m.SetRow(2, f);
  m.SetRow(3, {copy.payload[12], copy.payload[13], copy.payload[14]});
  copy.SetMatrix(m);
  return kvlMakeObj(copy);
}

}  // namespace

// ---------------------------------------------------------------------------
// kvlTRANSFORM
// ---------------------------------------------------------------------------

kvlTRANSFORM::kvlTRANSFORM() { SetMatrix(Identity()); }

kvlTRANSFORM kvlTRANSFORM::FromMatrix(const m3dMATRIX &m) {
  kvlTRANSFORM t;
  t.SetMatrix(m);
  return t;
}
kvlTRANSFORM kvlTRANSFORM::FromMatrixRows(const m3dV &right, const m3dV &up, const m3dV &forward,
                                          const m3dV &position) {
  m3dMATRIX m = Identity();
  m.SetRow(0, right), m.SetRow(1, up), m.SetRow(2, forward), m.SetRow(3, position);
  return FromMatrix(m);
}
kvlTRANSFORM kvlTRANSFORM::FromParts(const m3dV &position, const m3dQUAT &rotation, const m3dV &scale) {
  kvlTRANSFORM t;
  t.SetParts(position, rotation, scale);
  return t;
}

void kvlTRANSFORM::SetMatrix(const m3dMATRIX &m) {
  decomposed = 0;
  std::memcpy(payload, m.Data(), sizeof(payload));
}
void kvlTRANSFORM::SetParts(const m3dV &position, const m3dQUAT &rotation, const m3dV &scale) {
  decomposed = 1;
  const float parts[10] = {position.x, position.y, position.z, rotation.w, rotation.x,
                           rotation.y, rotation.z, scale.x,    scale.y,    scale.z};
  std::memset(payload, 0, sizeof(payload));
  std::memcpy(payload, parts, sizeof(parts));
}

m3dMATRIX kvlTRANSFORM::GetMatrix() const {
  m3dMATRIX m;
  if (!decomposed) {
    std::memcpy(m.Data(), payload, sizeof(payload));
    return m;
  }
  m = Identity();
  GetRotation().ToMatrix3(m);
  const m3dV s = GetScale();
  for (int r = 0; r < 3; ++r) {
    const m3dV row = m.GetRow(r);
    m.SetRow(r, {row.x * s[r], row.y * s[r], row.z * s[r]});
    m.m[r][3] = 0.0f;
  }
  m.SetRow(3, GetPosition());
  m.m[3][3] = 1.0f;
  return m;
}
m3dV kvlTRANSFORM::GetPosition() const {
  return decomposed ? m3dV{payload[0], payload[1], payload[2]} : m3dV{payload[12], payload[13], payload[14]};
}
m3dQUAT kvlTRANSFORM::GetRotation() const {
  if (decomposed) return {payload[3], payload[4], payload[5], payload[6]};
  m3dQUAT q;
  m3dQUAT::FromMatrixNormalized(q, GetMatrix());
  return q;
}
m3dV kvlTRANSFORM::GetScale() const {
  if (decomposed) return {payload[7], payload[8], payload[9]};
  m3dV s;
  GetMatrix().GetScale(s.x, s.y, s.z);
  return s;
}
m3dV kvlTRANSFORM::GetAxis(int32_t which) const {
  if (!decomposed) return {payload[which * 4], payload[which * 4 + 1], payload[which * 4 + 2]};
  m3dV unit{0.0f, 0.0f, 0.0f};
  unit[which] = 1.0f;
  return TransformVector(unit);
}
m3dV kvlTRANSFORM::TransformPoint(const m3dV &p) const {
  if (!decomposed) return GetMatrix().TransformPoint(p);
  return Add(TransformVector(p), GetPosition());
}
m3dV kvlTRANSFORM::TransformVector(const m3dV &v) const {
  if (!decomposed) return GetMatrix().TransformDir(v);
  return Rotate(GetRotation(), Mul(GetScale(), v));
}

dsWEAK_PTR<kvlCLASS> &kvlQUATERNION::Class() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}
dsWEAK_PTR<kvlCLASS> &kvlTRANSFORM::Class() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

kvlOBJ_REF kvlGameMakeQuaternion(const m3dQUAT &q) { return kvlMakeObj(kvlQUATERNION(q)).ref; }
kvlOBJ_REF kvlGameMakeTransform(const kvlTRANSFORM &t) { return kvlMakeObj(t).ref; }

m3dQUAT kvlGameQuatSlerp(const m3dQUAT &p, const m3dQUAT &qIn, float t) {
  m3dQUAT q = qIn;
  auto sq = [](float a, float b, float c, float d) { return a * a + b * b + c * c + d * d; };
  if (sq(p.w + q.w, p.x + q.x, p.y + q.y, p.z + q.z) < sq(p.w - q.w, p.x - q.x, p.y - q.y, p.z - q.z))
    q = {-q.w, -q.x, -q.y, -q.z};
  const float d = p.w * q.w + p.x * q.x + p.y * q.y + p.z * q.z;
  float a, b;
  if (d > -0.999999f && d < 0.999999f) {
    const float theta = std::acos(d), s = std::sin(theta);
    a = std::sin((1.0f - t) * theta) / s;
    b = std::sin(t * theta) / s;
  } else if (d >= 0.999999f) {
    a = 1.0f - t;
    b = t;
  } else {
    // Opposite rotations: turn towards the quaternion perpendicular to p.
    q = {p.z, -p.y, p.x, -p.w};
    a = std::sin((1.0f - t) * kPi * 0.5f);
    b = std::sin(t * kPi * 0.5f);
  }
  return {a * p.w + b * q.w, a * p.x + b * q.x, a * p.y + b * q.y, a * p.z + b * q.z};
}

m3dV kvlGameQuatToAngles(const m3dQUAT &in) {
  m3dQUAT q = in;
  const float len = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  if (len >= 1e-6f) q = {q.w / len, q.x / len, q.y / len, q.z / len};
  const float w = q.w, x = q.x, y = q.y, z = q.z;
  const float t = x * y + z * w;
  if (t > 0.499999f) return {0.0f, 2.0f * std::atan2(x, w) * kDegPerRad, 90.0f};
  if (t < -0.499999f) return {0.0f, -2.0f * std::atan2(x, w) * kDegPerRad, -90.0f};
  return {std::atan2(2.0f * (x * w - y * z), 1.0f - 2.0f * (x * x + z * z)) * kDegPerRad,
          std::atan2(2.0f * (y * w - z * x), 1.0f - 2.0f * (y * y + z * z)) * kDegPerRad,
          std::asin(2.0f * t) * kDegPerRad};
}

void kvlGameQuatXformRegister(kvlSYSTEM *system) {
  system->AddClassLoadedCallback(kvlQUATERNION::CLASS_HASH, kvlGameClassBinder<kvlQUATERNION, QUATERNION_TABLE>);
  system->AddClassLoadedCallback(kvlGameKey("Transform3d", 0xca91fe1du),
                                 kvlGameClassBinder<kvlTRANSFORM, TRANSFORM_TABLE>);
  kvlGameRegisterGlobal<TransformGetRotation>(system, 0x430670f3u);  // published key, script name unknown here
  kvlGameRegisterGlobal<TransformMultiply>(system, kvlGameKey("Transform3dMultiply", 0x6dde9174u));
  kvlGameRegisterGlobal<TransformTranspose>(system, kvlGameKey("Transform3dTranspose", 0xf3ded0c5u));
  kvlGameRegisterGlobal<QuaternionMultiply>(system, kvlGameKey("QuaternionMultiply", 0xaf53ae56u));
  kvlGameRegisterGlobal<QuaternionSlerp>(system, kvlGameKey("QuaternionSlerp", 0x3d937946u));
  kvlGameRegisterGlobal<FromAxes>(system, kvlGameKey("Transform3dCreatePosDirUp", 0xc1e1eac6u));
  kvlGameRegisterGlobal<TransformInverse>(system, kvlGameKey("Transform3dInvert", 0xa4e723fau));
  kvlGameRegisterGlobal<TransformRandomSpread>(system, 0xa82741eeu);  // published key
  // The same function under its documented name, whose hash is not that key.
  kvlGameRegisterGlobal<TransformRandomSpread>(system, kvlNameHash("Transform3dRandomizeForward"));
}

void kvlGameQuatXformUnregister() {
  kvlGameUnbindClass(kvlQUATERNION::CLASS_HASH, kvlQUATERNION::Class());
  kvlGameUnbindClass(kvlTRANSFORM::CLASS_HASH, kvlTRANSFORM::Class());
}
