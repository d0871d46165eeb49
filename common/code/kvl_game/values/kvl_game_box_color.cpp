// Aabb, Obb and Color: hosts and member tables.
#include "kvl_game/values/kvl_game_box_color.h"

#include <cmath>

#include "kvl_game/binding/kvl_game_binding.h"
#include "kvl_game/values/kvl_game_vectors.h"

static_assert(sizeof(kvlAABB) == 32 && sizeof(kvlOBB) == 72 && sizeof(kvlCOLOR) == 24,
              "box and colour hosts are their table pointer and their floats");

namespace {

using OBJ3 = kvlOBJ<kvlVECTOR_3D>;
constexpr float kEps = 0.000001f;

float Dot(const m3dV &a, const m3dV &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
m3dV Sub(const m3dV &a, const m3dV &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
m3dV AddScaled(const m3dV &a, const m3dV &d, float s) { return {a.x + d.x * s, a.y + d.y * s, a.z + d.z * s}; }
m3dV Cross(const m3dV &a, const m3dV &b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
bool ValidPoint(const m3dV &p) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(p[i]) || std::fabs(p[i]) > 4000000.0f) return false;
  return true;
}
// Squared distance from p to the box [lo, hi]; 0 inside.
float BoxSquaredDistance(const m3dV &lo, const m3dV &hi, const m3dV &p) {
  float sum = 0.0f;
  for (int i = 0; i < 3; ++i) {
    if (p[i] < lo[i]) sum += (lo[i] - p[i]) * (lo[i] - p[i]);
    else if (p[i] > hi[i]) sum += (p[i] - hi[i]) * (p[i] - hi[i]);
  }
  return sum;
}
const kvlVECTOR_3D *PointArg(const OBJ3 &point) { return kvlGameVec3Arg(point, "point"); }

// The Obb's frame: X, then Z' = X × Y and Y' = Z' × X (stored Z unused).
// The rows are orthogonal but keep the axes' lengths, so going to the local
// frame divides by each row's squared length: ToLocal undoes ToOuter also
// for axes that are not of unit length.
struct OBB_FRAME {
  m3dV x, y, z;
  explicit OBB_FRAME(const kvlOBB &b) : x(b.xAxis), y(Cross(Cross(b.xAxis, b.yAxis), b.xAxis)), z(Cross(b.xAxis, b.yAxis)) {}
  static float Along(const m3dV &d, const m3dV &row) {
    const float sq = Dot(row, row);
    return sq > 0.0f ? Dot(d, row) / sq : 0.0f;
  }
  m3dV ToLocal(const kvlOBB &b, const m3dV &p) const {
    const m3dV d = Sub(p, b.origin);
    return {Along(d, x), Along(d, y), Along(d, z)};
  }
  m3dV ToOuter(const kvlOBB &b, const m3dV &l) const {
    return AddScaled(AddScaled(AddScaled(b.origin, x, l.x), y, l.y), z, l.z);
  }
};

// Aabb members
void ASetCenterAndSize(kvlAABB &box, OBJ3 centerArg, OBJ3 sizeArg) {
  const kvlVECTOR_3D *c = centerArg.Host();
  if (!c) {
    kvlGAME_FAIL("center is null");
    return;
  }
  const kvlVECTOR_3D *s = sizeArg.Host();
  if (!s) {
    kvlGAME_FAIL("size is null");
    return;
  }
  kvlAABB built;
  built.minPoint = {c->x - s->x * 0.5f, c->y - s->y * 0.5f, c->z - s->z * 0.5f};
  built.maxPoint = {c->x + s->x * 0.5f, c->y + s->y * 0.5f, c->z + s->z * 0.5f};
  if (!built.IsValid()) {
    kvlGAME_FAIL("invalid arguments");
    return;
  }
  box.minPoint = built.minPoint;
  box.maxPoint = built.maxPoint;
}
OBJ3 AGetNearestPoint(kvlAABB &box, OBJ3 point) {
  const kvlVECTOR_3D *p = PointArg(point);
  if (!p) return OBJ3();
  m3dV out = p->V();
  for (int i = 0; i < 3; ++i) out[i] = out[i] < box.minPoint[i] ? box.minPoint[i] : std::fmin(box.maxPoint[i], out[i]);
  return kvlGameMakeVector3(out);
}
float AGetSquaredDistance(kvlAABB &box, OBJ3 point) {
  const kvlVECTOR_3D *p = PointArg(point);
  return p ? BoxSquaredDistance(box.minPoint, box.maxPoint, p->V()) : 0.0f;
}
bool AContainsPoint(kvlAABB &box, OBJ3 point) {
  const kvlVECTOR_3D *p = PointArg(point);
  if (!p) return false;
  const m3dV v = p->V();
  for (int i = 0; i < 3; ++i)
    if (!(box.minPoint[i] - kEps <= v[i] && v[i] <= box.maxPoint[i] + kEps)) return false;
  return true;
}
kvlOBJ<kvlOBB> AToObb(kvlAABB &box) {
  if (!box.IsValid()) {
    kvlGAME_FAIL("Try to convert invalid aabb");
    return {};
  }
  kvlOBB obb;
  obb.origin = box.minPoint;
  obb.xAxis = {1.0f, 0.0f, 0.0f};
  obb.yAxis = {0.0f, 1.0f, 0.0f};
  obb.zAxis = {0.0f, 0.0f, 1.0f};
  obb.size = Sub(box.maxPoint, box.minPoint);
  return kvlMakeObj(obb);
}
bool AIsValid(kvlAABB &box) { return box.IsValid(); }
OBJ3 AGetMin(kvlAABB &box) { return kvlGameMakeVector3(box.minPoint); }
OBJ3 AGetMax(kvlAABB &box) { return kvlGameMakeVector3(box.maxPoint); }
// A null corner leaves the box as it is, without an error.
void ASetMin(kvlAABB &box, OBJ3 v) {
  if (const kvlVECTOR_3D *h = v.Host()) box.minPoint = h->V();
}
void ASetMax(kvlAABB &box, OBJ3 v) {
  if (const kvlVECTOR_3D *h = v.Host()) box.maxPoint = h->V();
}

// Obb members
bool OContainsPoint(kvlOBB &b, OBJ3 point) {
  const kvlVECTOR_3D *p = PointArg(point);
  if (!p) return false;
  const m3dV far = AddScaled(AddScaled(AddScaled(b.origin, b.xAxis, b.size.x), b.yAxis, b.size.y), b.zAxis, b.size.z);
  for (const m3dV &axis : {b.xAxis, b.yAxis, b.zAxis})
    if (Dot(Sub(p->V(), b.origin), axis) < 0.0f || Dot(Sub(far, p->V()), axis) < 0.0f) return false;
  return true;
}
OBJ3 OGetNearestPoint(kvlOBB &b, OBJ3 point) {
  const kvlVECTOR_3D *p = PointArg(point);
  if (!p) return OBJ3();
  const OBB_FRAME frame(b);
  m3dV l = frame.ToLocal(b, p->V());
  for (int i = 0; i < 3; ++i) l[i] = l[i] < 0.0f ? 0.0f : std::fmin(l[i], b.size[i]);
  return kvlGameMakeVector3(frame.ToOuter(b, l));
}
float OGetSquaredDistance(kvlOBB &b, OBJ3 point) {
  const kvlVECTOR_3D *p = PointArg(point);
  if (!p) return 0.0f;
  if (!b.IsValid()) {
    kvlGAME_FAIL("Accessing invalid obb");
    return 0.0f;
  }
  return BoxSquaredDistance({0.0f, 0.0f, 0.0f}, b.size, OBB_FRAME(b).ToLocal(b, p->V()));
}
kvlOBJ<kvlAABB> OToAabb(kvlOBB &b) {
  if (!b.IsValid()) {
    kvlGAME_FAIL("Try to convert invalid obb");
    return {};
  }
  kvlAABB box;
  box.minPoint = box.maxPoint = b.origin;
  for (int i = 0; i < 8; ++i) {
    m3dV c = b.origin;
    if (i & 1) c = AddScaled(c, b.xAxis, b.size.x);
    if (i & 2) c = AddScaled(c, b.yAxis, b.size.y);
    if (i & 4) c = AddScaled(c, b.zAxis, b.size.z);
    for (int k = 0; k < 3; ++k) {
      box.minPoint[k] = std::fmin(box.minPoint[k], c[k]);
      box.maxPoint[k] = std::fmax(box.maxPoint[k], c[k]);
    }
  }
  return kvlMakeObj(box);
}
bool OIsValid(kvlOBB &b) { return b.IsValid(); }
OBJ3 OGetOrigin(kvlOBB &b) { return kvlGameMakeVector3(b.origin); }
OBJ3 OGetCenter(kvlOBB &b) {
  return kvlGameMakeVector3(
      AddScaled(AddScaled(AddScaled(b.origin, b.xAxis, 0.5f * b.size.x), b.yAxis, 0.5f * b.size.y), b.zAxis,
                0.5f * b.size.z));
}
OBJ3 OGetSize(kvlOBB &b) { return kvlGameMakeVector3(b.size); }
OBJ3 OGetX(kvlOBB &b) { return kvlGameMakeVector3(b.xAxis); }
OBJ3 OGetY(kvlOBB &b) { return kvlGameMakeVector3(b.yAxis); }
OBJ3 OGetZ(kvlOBB &b) { return kvlGameMakeVector3(b.zAxis); }

int32_t CToArgb(kvlCOLOR &c) { return c.ToArgb(); }

constexpr uint32_t kContainsKey = kvlGameKey("IsPointInside", 0x0689cb09u);
constexpr uint32_t kNearestKey = kvlGameKey("GetClosestPointTo", 0x4871406fu);
constexpr uint32_t kSquaredKey = kvlGameKey("GetSquareDistanceTo", 0x46630e0au);
constexpr uint32_t kIsValidKey = kvlGameKey("IsValid", 0x52ddb65fu);

#define kvlGAME_FN(fn, hash, slot) AddFunction(hash, kvlGameThunk<fn>, kvlGameSigCheck<fn>, SlotOffset(slot))

struct AABB_TABLE : kvlMEMBER_TABLE {
  int32_t s[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  AABB_TABLE() {
    kvlGAME_FN(ASetCenterAndSize, kvlGameKey("SetFromCenterAndSize", 0x42da3399u), s[0]);
    kvlGAME_FN(AGetNearestPoint, kNearestKey, s[1]);
    kvlGAME_FN(AGetSquaredDistance, kSquaredKey, s[2]);
    kvlGAME_FN(AContainsPoint, kContainsKey, s[3]);
    kvlGAME_FN(AToObb, kvlGameKey("ToObb", 0x076f4af9u), s[4]);
    kvlGAME_FN(AIsValid, kIsValidKey, s[5]);
    AddVar(kvlGameKey("minPoint", 0x3f179b10u), kvlGameGetter<AGetMin>, kvlGameSetter<ASetMin, OBJ3>,
           kvlGAME_VAR_COMPUTED, SlotOffset(s[6]));
    AddVar(kvlGameKey("maxPoint", 0x617166aeu), kvlGameGetter<AGetMax>, kvlGameSetter<ASetMax, OBJ3>,
           kvlGAME_VAR_COMPUTED, SlotOffset(s[7]));
  }
};

struct OBB_TABLE : kvlMEMBER_TABLE {
  int32_t s[11] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  OBB_TABLE() {
    kvlGAME_FN(OContainsPoint, kContainsKey, s[0]);
    kvlGAME_FN(OGetNearestPoint, kNearestKey, s[1]);
    kvlGAME_FN(OGetSquaredDistance, kSquaredKey, s[2]);
    kvlGAME_FN(OToAabb, kvlGameKey("ToAabb", 0x72b2afc8u), s[3]);
    kvlGAME_FN(OIsValid, kIsValidKey, s[4]);
    kvlGAME_FN(OGetOrigin, kvlGameKey("GetOrigin", 0xb25d2b00u), s[5]);
    kvlGAME_FN(OGetCenter, kvlGameKey("GetCenter", 0xd723238eu), s[6]);
    kvlGAME_FN(OGetSize, kvlGameKey("GetSize", 0x3c7fd472u), s[7]);
    kvlGAME_FN(OGetX, kvlGameKey("GetXAxis", 0x1c44e171u), s[8]);
    kvlGAME_FN(OGetY, kvlGameKey("GetYAxis", 0xb240bfedu), s[9]);
    kvlGAME_FN(OGetZ, kvlGameKey("GetZAxis", 0xa718b5aeu), s[10]);
  }
};

struct COLOR_TABLE : kvlMEMBER_TABLE {
  int32_t s[5] = {-1, -1, -1, -1, -1};
  COLOR_TABLE() {
    AddVar(kvlGameKey("a", 0x55f63e9cu), kvlGameGetFloat<kvlCOLOR, &kvlCOLOR::a>,
           kvlGameSetFloat<kvlCOLOR, &kvlCOLOR::a>, kvlGAME_VAR_FIELD, SlotOffset(s[0]));
    AddVar(kvlGameKey("r", 0xd4f0294au), kvlGameGetFloat<kvlCOLOR, &kvlCOLOR::r>,
           kvlGameSetFloat<kvlCOLOR, &kvlCOLOR::r>, kvlGAME_VAR_FIELD, SlotOffset(s[1]));
    AddVar(kvlGameKey("g", 0x574b3aaeu), kvlGameGetFloat<kvlCOLOR, &kvlCOLOR::g>,
           kvlGameSetFloat<kvlCOLOR, &kvlCOLOR::g>, kvlGAME_VAR_FIELD, SlotOffset(s[2]));
    AddVar(kvlGameKey("b", 0xc31517c4u), kvlGameGetFloat<kvlCOLOR, &kvlCOLOR::b>,
           kvlGameSetFloat<kvlCOLOR, &kvlCOLOR::b>, kvlGAME_VAR_FIELD, SlotOffset(s[3]));
    kvlGAME_FN(CToArgb, 0x7b189148u, s[4]);  // published key of "ToArgb"
  }
};

#undef kvlGAME_FN

}  // namespace

bool kvlAABB::IsValid() const {
  if (!ValidPoint(minPoint) || !ValidPoint(maxPoint)) return false;
  for (int i = 0; i < 3; ++i)
    if (maxPoint[i] + kEps > minPoint[i]) return true;
  return false;
}

bool kvlOBB::IsValid() const {
  for (const m3dV &axis : {xAxis, yAxis, zAxis}) {
    const float sq = Dot(axis, axis);
    if (!std::isfinite(sq) || !(sq >= kEps)) return false;
  }
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(size[i]) || !(size[i] >= kEps)) return false;
  return std::fabs(Dot(xAxis, yAxis)) < 0.1f && std::fabs(Dot(xAxis, zAxis)) < 0.1f &&
         std::fabs(Dot(yAxis, zAxis)) < 0.1f;
}

int32_t kvlCOLOR::ToArgb() const {
  // Truncation toward zero of values outside int range is undefined in C++;
  // go through 64 bits so a huge channel still only keeps its low byte.
  auto channel = [](float v) -> uint32_t {
    if (!std::isfinite(v) || std::fabs(v) >= 9.2e18f) return 0;
    return uint32_t(int64_t(v));
  };
  const uint32_t argb = (channel(a) << 24) | ((channel(r) & 0xFF) << 16) | ((channel(g) & 0xFF) << 8) |
                        (channel(b) & 0xFF);
  return int32_t(argb);
}

dsWEAK_PTR<kvlCLASS> &kvlAABB::Class() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}
dsWEAK_PTR<kvlCLASS> &kvlOBB::Class() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}
dsWEAK_PTR<kvlCLASS> &kvlCOLOR::Class() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

void kvlGameBoxColorRegister(kvlSYSTEM *system) {
  system->AddClassLoadedCallback(kvlCOLOR::CLASS_HASH, kvlGameClassBinder<kvlCOLOR, COLOR_TABLE>);
  system->AddClassLoadedCallback(kvlAABB::CLASS_HASH, kvlGameClassBinder<kvlAABB, AABB_TABLE>);
  system->AddClassLoadedCallback(kvlOBB::CLASS_HASH, kvlGameClassBinder<kvlOBB, OBB_TABLE>);
}

void kvlGameBoxColorUnregister() {
  kvlGameUnbindClass(kvlCOLOR::CLASS_HASH, kvlCOLOR::Class());
  kvlGameUnbindClass(kvlAABB::CLASS_HASH, kvlAABB::Class());
  kvlGameUnbindClass(kvlOBB::CLASS_HASH, kvlOBB::Class());
}
