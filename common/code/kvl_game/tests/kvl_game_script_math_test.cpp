// The math value classes and globals reached from compiled script source:
// the script declares the native classes and functions as a game module
// does, and the library's binders give them their native bodies. Compact
// vector fields are read through descriptions of a compiled class.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "common/ap/ps/ps_parser.h"
#include "common/ap/ps/ps_section.h"
#include "common/ds/ds_json.h"
#include "kvl/pipeline/kvlp_compiler.h"
#include "kvl/pipeline/tests/kvlp_test_script.h"
#include "kvl_game/binding/kvl_game_binding.h"
#include "kvl_game/desc/kvl_game_desc_object.h"
#include "kvl_game/values/kvl_game_box_color.h"
#include "kvl_game/values/kvl_game_math.h"
#include "kvl_game/values/kvl_game_quat_xform.h"
#include "kvl_game/values/kvl_game_vectors.h"
#include "kvl_game_runtime_test_util.h"

namespace {

const char kSource[] = R"(
native class Vector3d
  [editor] native var x : float
  [editor] native var y : float
  [editor] native var z : float
end
native class Vector2d
  [editor] native var x : float
  [editor] native var y : float
end
native class Quaternion
  native func RotateVector(v : Vector3d) : Vector3d
end
native class Transform3d
  native func GetScale() : Vector3d
  native func GetPosition() : Vector3d
  native func WriteEulerAnglesTo(v : Vector3d)
  native func WriteRotationQuaternionTo(q : Quaternion)
  native func Scale(v : Vector3d, outer : int)
  native func SetScale(v : Vector3d)
  native func SetRotation(x : float, y : float, z : float)
  native func SetOrientation(forward : Vector3d, up : Vector3d, right : Vector3d)
  native func LookAt(target : Vector3d, up : Vector3d)
  native func Rotate(x : float, y : float, z : float, outer : int)
  native func Translate(v : Vector3d, outer : int)
  native func RotateAround(point : Vector3d, axis : Vector3d, angle : float)
  native func ApplyTransform(other : Transform3d, outer : int)
end
native class Aabb
  native func IsValid() : bool
end
native class Obb
  native func IsValid() : bool
  native func IsPointInside(p : Vector3d) : bool
  native func GetSquareDistanceTo(p : Vector3d) : float
  native func GetClosestPointTo(p : Vector3d) : Vector3d
  native func ToAabb() : Aabb
end

native func Vector3dCreate(x : float, y : float, z : float) : Vector3d
native func Vector3dSubtract(v1 : Vector3d, v2 : Vector3d) : Vector3d
native func Vector3dLength(v : Vector3d) : float
native func Vector3dAngle(v1 : Vector3d, v2 : Vector3d) : float
native func Vector3dAngleXY(v1 : Vector3d, v2 : Vector3d) : float
native func Vector3dAngleAxis(v1 : Vector3d, v2 : Vector3d, axis : Vector3d) : float
native func DistPointLineSegment(p : Vector3d, a : Vector3d, b : Vector3d) : float
native func Transform3dInvert(t : Transform3d) : Transform3d
native func Transform3dMultiply(a : Transform3d, b : Transform3d) : Transform3d
native func Transform3dTranspose(t : Transform3d) : Transform3d
native func Transform3dRandomizeForward(t : Transform3d, angle : float) : Transform3d
native func Transform3dCreatePosDirUp(position : Vector3d, direction : Vector3d, up : Vector3d) : Transform3d

class Mover
  [editor] var at : Vector3d
  [editor] var heading : Vector2d
end

class Program
  func Distance() : float
    var a = Vector3dCreate(4.0, 1.0, 3.0)
    var b = Vector3dCreate(1.0, 1.0, -1.0)
    var d = Vector3dSubtract(a, b)
    return Vector3dLength(d) + d.y
  end
  func FromNull() : float
    var a = Vector3dCreate(1.0, 2.0, 3.0)
    var d = Vector3dSubtract(a, null)
    return 1.0
  end
  func Angle(a : Vector3d, b : Vector3d) : float
    return Vector3dAngle(a, b)
  end
  func AngleXY(a : Vector3d, b : Vector3d) : float
    return Vector3dAngleXY(a, b)
  end
  func AngleAxis(a : Vector3d, b : Vector3d, axis : Vector3d) : float
    return Vector3dAngleAxis(a, b, axis)
  end
  func SegmentDistance(p : Vector3d, a : Vector3d, b : Vector3d) : float
    return DistPointLineSegment(p, a, b)
  end
  func Invert(t : Transform3d) : Transform3d
    return Transform3dInvert(t)
  end
  func Multiply(a : Transform3d, b : Transform3d) : Transform3d
    return Transform3dMultiply(a, b)
  end
  func Transpose(t : Transform3d) : Transform3d
    return Transform3dTranspose(t)
  end
  func Randomize(t : Transform3d, angle : float) : Transform3d
    return Transform3dRandomizeForward(t, angle)
  end
  func PosDirUp(p : Vector3d, d : Vector3d, u : Vector3d) : Transform3d
    return Transform3dCreatePosDirUp(p, d, u)
  end
  func SetRotation(t : Transform3d)
    t.SetRotation(0.0, 90.0, 0.0)
  end
  func SetScale(t : Transform3d)
    t.SetScale(Vector3dCreate(2.0, 3.0, 4.0))
  end
  func ScaleOuter(t : Transform3d)
    t.Scale(Vector3dCreate(2.0, 2.0, 2.0), 1)
  end
  func ScaleInner(t : Transform3d)
    t.Scale(Vector3dCreate(2.0, 2.0, 2.0), 0)
  end
  func Translate(t : Transform3d)
    t.Translate(Vector3dCreate(1.0, 0.0, 0.0), 0)
  end
  func Rotate(t : Transform3d)
    t.Rotate(0.0, 30.0, 0.0, 1)
  end
  func Apply(t : Transform3d)
    t.ApplyTransform(Transform3dCreatePosDirUp(Vector3dCreate(0.0, 0.0, 1.0), null, null), 1)
  end
  func RotateAround(t : Transform3d)
    t.RotateAround(Vector3dCreate(0.0, 0.0, 0.0), Vector3dCreate(0.0, 1.0, 0.0), 90.0)
  end
  func ForwardAndUp(t : Transform3d)
    t.SetOrientation(Vector3dCreate(1.0, 0.0, 0.0), Vector3dCreate(0.0, 1.0, 0.0), null)
  end
  func ForwardOnly(t : Transform3d)
    t.SetOrientation(Vector3dCreate(1.0, 0.0, 0.0), null, null)
  end
  func LookAhead(t : Transform3d)
    t.LookAt(Vector3dCreate(0.0, 0.0, 10.0), Vector3dCreate(0.0, 1.0, 0.0))
  end
  func Angles(t : Transform3d) : Vector3d
    var v = Vector3dCreate(0.0, 0.0, 0.0)
    t.WriteEulerAnglesTo(v)
    return v
  end
  func AnglesToNull(t : Transform3d)
    t.WriteEulerAnglesTo(null)
  end
  func RotationInto(t : Transform3d, q : Quaternion)
    t.WriteRotationQuaternionTo(q)
  end
  func RotateNull(q : Quaternion) : Vector3d
    return q.RotateVector(null)
  end
  func AabbValid(b : Aabb) : bool
    return b.IsValid()
  end
  func ObbValid(b : Obb) : bool
    return b.IsValid()
  end
  func ObbInside(b : Obb, p : Vector3d) : bool
    return b.IsPointInside(p)
  end
  func ObbDistance(b : Obb, p : Vector3d) : float
    return b.GetSquareDistanceTo(p)
  end
  func ObbClosest(b : Obb, p : Vector3d) : Vector3d
    return b.GetClosestPointTo(p)
  end
  func ObbBounds(b : Obb) : Aabb
    return b.ToAabb()
  end
end
)";

class KvlGameScriptMath : public KvlGameRuntimeFixture {
protected:
  void SetUp() override {
    KvlGameRuntimeFixture::SetUp();
    ASSERT_TRUE(kvlTestMakeProgram(sys, nullptr, "scriptmath", kSource, program));
  }
  void TearDown() override {
    kept.clear();
    program.Reset();
    KvlGameRuntimeFixture::TearDown();
  }

  // Runs a Program function that must succeed.
  kvlVAL Run(const char *name, std::vector<kvlVAL> args) {
    kvlVAL r;
    kvlClearNativeError();
    EXPECT_FALSE(Call(program, name, std::move(args), &r)) << name << ": " << Pending();
    return r;
  }
  // Runs a Program function that must fail; the raised text.
  std::string Fails(const char *name, std::vector<kvlVAL> args) {
    kvlVAL r;
    kvlClearNativeError();
    EXPECT_TRUE(Call(program, name, std::move(args), &r)) << name;
    std::string message = Pending();
    kvlClearNativeError();
    return message;
  }
  static kvlVAL V3(float x, float y, float z) { return Obj(kvlGameMakeVector3({x, y, z}).ref); }
  static kvlVAL Xf(const kvlTRANSFORM &t) { return Obj(kvlGameMakeTransform(t)); }
  template <class HOST>
  static kvlVAL Host(const HOST &h) { return Obj(kvlMakeObj(h).ref); }
  static m3dV Vec(const kvlVAL &v) {
    const kvlVECTOR_3D *h = v.GetTag() == kvlVAL_OBJECT ? kvlGetNative<kvlVECTOR_3D>(v.GetObject()) : nullptr;
    return h ? h->V() : m3dV{NAN, NAN, NAN};
  }
  static const kvlTRANSFORM *Xform(const kvlVAL &v) {
    return v.GetTag() == kvlVAL_OBJECT ? kvlGetNative<kvlTRANSFORM>(v.GetObject()) : nullptr;
  }
  // The transform of a result that the fixture keeps alive for the test.
  const kvlTRANSFORM *Kept(const kvlVAL &v) {
    kept.push_back(v);
    return Xform(kept.back());
  }
  static m3dQUAT AboutY(float degrees) {
    m3dQUAT q;
    m3dQUAT::FromAxisAngleDeg(q, degrees, {0.0f, 1.0f, 0.0f});
    return q;
  }

  kvlOBJ_REF program;
  std::deque<kvlVAL> kept;
};

#define EXPECT_V3_NEAR(actual, ex, ey, ez, tol) \
  do {                                          \
    const m3dV a_ = (actual);                   \
    EXPECT_NEAR(a_.x, (ex), (tol));             \
    EXPECT_NEAR(a_.y, (ey), (tol));             \
    EXPECT_NEAR(a_.z, (ez), (tol));             \
  } while (0)

TEST_F(KvlGameScriptMath, CompiledScriptCallsTheVectorGlobals) {
  const kvlVAL result = Run("Distance", {});
  ASSERT_EQ(result.GetTag(), kvlVAL_FLOAT);
  EXPECT_FLOAT_EQ(result.GetFloat(), 5.0f);
  EXPECT_NE(Fails("FromNull", {}).find("v2 is NULL"), std::string::npos);

  struct CASE {
    const char *fn;
    std::vector<kvlVAL> args;
    float expected;
  } cases[] = {
      {"Angle", {V3(1, 0, 0), V3(-1, 0, 0)}, 180.0f},
      {"Angle", {V3(1, 0, 0), V3(0, 0, 0)}, 0.0f},  // no direction: the guard answers 0
      {"AngleXY", {V3(1, 0, 0), V3(0, 1, 0)}, 90.0f},
      {"AngleAxis", {V3(1, 0, 0), V3(0, 1, 0), V3(0, 0, 1)}, 90.0f},
      {"AngleAxis", {V3(1, 0, 0), V3(0, 1, 0), V3(0, 0, -1)}, -90.0f},
      {"SegmentDistance", {V3(5, 0, 0), V3(0, 0, 0), V3(2, 0, 0)}, 3.0f},  // beyond b: to b
      {"SegmentDistance", {V3(1, 2, 0), V3(0, 0, 0), V3(2, 0, 0)}, 2.0f},  // between: to the line
  };
  for (CASE &c : cases) {
    const kvlVAL r = Run(c.fn, c.args);
    EXPECT_NEAR(r.GetFloat(), c.expected, 1e-4f) << c.fn;
  }
}

// Each changing member on a transform of either form: which form it leaves
// and what it leaves there.
TEST_F(KvlGameScriptMath, TransformMembersKeepOrSwitchTheirForm) {
  const m3dQUAT turn = AboutY(30.0f);
  const kvlTRANSFORM parts = kvlTRANSFORM::FromParts({1, 0, 0}, turn, {1, 1, 1});
  m3dMATRIX scaled5;
  scaled5.SetScaleMatrix(5.0f, 5.0f, 5.0f);
  scaled5.SetRow(3, {1, 2, 3});
  m3dMATRIX scaled2;
  scaled2.SetScaleMatrix(2.0f, 2.0f, 2.0f);
  scaled2.SetRow(3, {1, 2, 3});
  struct CASE {
    const char *fn;
    kvlTRANSFORM start;
    bool decomposedAfter;
    m3dV position, scale;
  } cases[] = {
      {"SetRotation", kvlTRANSFORM::FromMatrix(scaled2), false, {1, 2, 3}, {1, 1, 1}},  // scale dropped
      {"SetScale", kvlTRANSFORM::FromMatrix(scaled5), false, {1, 2, 3}, {2, 3, 4}},
      {"SetScale", parts, true, {1, 0, 0}, {2, 3, 4}},
      {"ScaleOuter", parts, true, {2, 0, 0}, {2, 2, 2}},  // the position scales too
      {"ScaleInner", parts, true, {1, 0, 0}, {2, 2, 2}},
      {"Translate", parts, true, {1.0f + 0.8660254f, 0, -0.5f}, {1, 1, 1}},  // in the own axes
      {"Rotate", parts, true, {1, 0, 0}, {1, 1, 1}},
      {"Apply", parts, true, {1, 0, 1}, {1, 1, 1}},
      {"RotateAround", parts, true, {0, 0, -1}, {1, 1, 1}},
      {"ForwardAndUp", parts, false, {1, 0, 0}, {1, 1, 1}},
      {"LookAhead", parts, false, {1, 0, 0}, {1, 1, 1}},
  };
  for (const CASE &c : cases) {
    SCOPED_TRACE(testing::Message() << c.fn << (c.start.decomposed ? " on parts" : " on a matrix"));
    const kvlVAL t = Xf(c.start);
    Run(c.fn, {t});
    const kvlTRANSFORM *after = Xform(t);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->decomposed != 0, c.decomposedAfter);
    EXPECT_V3_NEAR(after->GetPosition(), c.position.x, c.position.y, c.position.z, 1e-5f);
    EXPECT_V3_NEAR(after->GetScale(), c.scale.x, c.scale.y, c.scale.z, 1e-5f);
  }

  // Only SetScale's own axes are kept on parts: the rotation is untouched.
  const kvlVAL p = Xf(parts);
  Run("SetScale", {p});
  EXPECT_FLOAT_EQ(Xform(p)->GetRotation().y, turn.y);

  // Forward and up given: right = up x forward.
  const kvlVAL oriented = Xf(kvlTRANSFORM());
  Run("ForwardAndUp", {oriented});
  EXPECT_V3_NEAR(Xform(oriented)->GetAxis(0), 0.0f, 0.0f, -1.0f, 1e-6f);
  // Forward alone is not enough: nothing changes.
  const kvlVAL alone = Xf(parts);
  Run("ForwardOnly", {alone});
  EXPECT_EQ(std::memcmp(Xform(alone)->payload, parts.payload, sizeof(parts.payload)), 0);
}

TEST_F(KvlGameScriptMath, TransformsWriteTheRotationOfEitherForm) {
  const m3dQUAT turn = AboutY(30.0f);
  const kvlTRANSFORM parts = kvlTRANSFORM::FromParts({1, 2, 3}, turn, {2, 2, 2});
  const kvlTRANSFORM matrix = kvlTRANSFORM::FromMatrix(parts.GetMatrix());
  for (const kvlTRANSFORM &t : {parts, matrix}) {
    SCOPED_TRACE(t.decomposed ? "parts" : "matrix");
    EXPECT_V3_NEAR(Vec(Run("Angles", {Xf(t)})), 0.0f, 30.0f, 0.0f, 1e-3f);
    const kvlVAL q = Obj(kvlGameMakeQuaternion(m3dQUAT{0, 0, 0, 0}));
    Run("RotationInto", {Xf(t), q});
    const kvlQUATERNION *written = kvlGetNative<kvlQUATERNION>(q.GetObject());
    ASSERT_NE(written, nullptr);
    EXPECT_NEAR(written->q.w, turn.w, 1e-5f);
    EXPECT_NEAR(written->q.y, turn.y, 1e-5f);
  }
  EXPECT_EQ(Fails("AnglesToNull", {Xf(parts)}), "angles is null");
  EXPECT_EQ(Fails("RotationInto", {Xf(parts), Null()}), "quaternion is null");
  EXPECT_TRUE(Logged("kvl/errors").size() >= 2);

  // A null vector to rotate fails the script, and the member still answers
  // a vector, the zero one.
  const kvlOBJ_REF q = kvlGameMakeQuaternion(turn);
  EXPECT_EQ(Fails("RotateNull", {Obj(q)}), "vector is null");
  kvlCLASS *quaternion = q->GetClass();
  auto *rotate = static_cast<kvlNATIVE_FUNCTION *>(
      quaternion->GetMemberDescriptor(quaternion->FindMemberByName("RotateVector")));
  kvlVAL none = Null(), rotated;
  EXPECT_TRUE(rotate->thunk(sys->GetMainContext(), q.Get(), 1, &none, &rotated));
  EXPECT_V3_NEAR(Vec(rotated), 0.0f, 0.0f, 0.0f, 0.0f);
}

TEST_F(KvlGameScriptMath, TransformGlobalsCombineInvertAndScatter) {
  const m3dQUAT turn = AboutY(30.0f);
  const kvlTRANSFORM a = kvlTRANSFORM::FromParts({1, 2, 3}, turn, {1, 1, 1});
  const kvlTRANSFORM b = kvlTRANSFORM::FromParts({0, 0, 5}, AboutY(60.0f), {2, 2, 2});
  const kvlTRANSFORM *both = Kept(Run("Multiply", {Xf(a), Xf(b)}));
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(both->decomposed, 1) << "two in parts form give parts";
  const m3dV p = both->TransformPoint({1, 0, 0}), expected = b.TransformPoint(a.TransformPoint({1, 0, 0}));
  EXPECT_V3_NEAR(p, expected.x, expected.y, expected.z, 1e-4f);

  const kvlTRANSFORM bm = kvlTRANSFORM::FromMatrix(b.GetMatrix());
  const kvlTRANSFORM *mixed = Kept(Run("Multiply", {Xf(a), Xf(bm)}));
  ASSERT_NE(mixed, nullptr);
  EXPECT_EQ(mixed->decomposed, 0);
  m3dMATRIX product;
  m3dMatrixMul(a.GetMatrix(), bm.GetMatrix(), product);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(mixed->payload[i], product.Data()[i], 1e-5f) << i;

  // The inverse after the transform is the identity.
  const kvlVAL inverse = Run("Invert", {Xf(a)});
  const kvlTRANSFORM *round = Kept(Run("Multiply", {Xf(a), inverse}));
  ASSERT_NE(round, nullptr);
  EXPECT_V3_NEAR(round->GetPosition(), 0.0f, 0.0f, 0.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(round->GetRotation().w), 1.0f, 1e-5f);

  const kvlTRANSFORM *t = Kept(Run("Transpose", {Xf(bm)}));
  ASSERT_NE(t, nullptr);
  EXPECT_FLOAT_EQ(t->payload[1], bm.payload[4]);
  EXPECT_FLOAT_EQ(t->payload[12], bm.payload[3]);

  // No angle: the matrix unchanged, also for a transform in parts form.
  for (const kvlTRANSFORM &x : {bm, b}) {
    const kvlTRANSFORM *same = Kept(Run("Randomize", {Xf(x), Float(0.0f)}));
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->decomposed, 0);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(same->payload[i], bm.payload[i], 1e-5f) << i;
  }
  // A forward close to straight up takes its right from the x axis.
  const kvlTRANSFORM up = kvlTRANSFORM::FromMatrixRows({1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {4, 5, 6});
  for (int i = 0; i < 8; ++i) {
    const kvlTRANSFORM *spread = Kept(Run("Randomize", {Xf(up), Float(1.0f)}));
    ASSERT_NE(spread, nullptr);
    EXPECT_LT(spread->GetAxis(0).z, -0.99f);
    EXPECT_GT(spread->GetAxis(2).y, 0.999f);
    EXPECT_V3_NEAR(spread->GetPosition(), 4.0f, 5.0f, 6.0f, 0.0f);
  }
}

TEST_F(KvlGameScriptMath, PosDirUpCompletesParallelAxesAndRefusesAZeroUp) {
  const kvlTRANSFORM *parallel = Kept(Run("PosDirUp", {V3(1, 2, 3), V3(0, 1, 0), V3(0, 1, 0)}));
  ASSERT_NE(parallel, nullptr);
  EXPECT_V3_NEAR(parallel->GetAxis(0), -1.0f, 0.0f, 0.0f, 1e-6f);
  EXPECT_V3_NEAR(parallel->GetAxis(1), 0.0f, 0.0f, 1.0f, 1e-6f);
  EXPECT_V3_NEAR(parallel->GetAxis(2), 0.0f, 1.0f, 0.0f, 1e-6f);

  // The error fails the script; the function itself still answers a
  // transform, at the position and otherwise the identity.
  EXPECT_EQ(Fails("PosDirUp", {V3(1, 2, 3), V3(0, 0, 1), V3(0, 0, 0)}), "Wrong 'up' parameter");
  auto *posDirUp =
      static_cast<kvlNATIVE_FUNCTION *>(sys->FindGlobalFunctionByHash(kvlNameHash("Transform3dCreatePosDirUp")));
  kvlVAL args[3] = {V3(1, 2, 3), V3(0, 0, 1), V3(0, 0, 0)}, r;
  EXPECT_TRUE(posDirUp->thunk(sys->GetMainContext(), nullptr, 3, args, &r));
  const kvlTRANSFORM *moved = Xform(r);
  ASSERT_NE(moved, nullptr) << "a transform is returned after the error";
  EXPECT_V3_NEAR(moved->GetPosition(), 1.0f, 2.0f, 3.0f, 0.0f);
  EXPECT_V3_NEAR(moved->GetAxis(0), 1.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_V3_NEAR(moved->GetAxis(2), 0.0f, 0.0f, 1.0f, 0.0f);
}

TEST_F(KvlGameScriptMath, BoxValidityAndObbQueries) {
  auto aabb = [](m3dV lo, m3dV hi) {
    kvlAABB b;
    b.minPoint = lo, b.maxPoint = hi;
    return b;
  };
  struct AABB_CASE {
    kvlAABB box;
    bool valid;
  } aabbs[] = {
      {aabb({0, 0, 0}, {1, 1, 1}), true},
      {aabb({0, 0, 0}, {-1e-5f, -1e-5f, -1e-5f}), false},  // below on all three axes
      {aabb({0, 0, 0}, {-1e-5f, 1, -1e-5f}), true},        // one axis is enough
      {aabb({0, 0, 0}, {5000000, 1, 1}), false},
  };
  for (const AABB_CASE &c : aabbs) EXPECT_EQ(Run("AabbValid", {Host(c.box)}).GetBool(), c.valid);

  auto obb = [](m3dV origin, m3dV x, m3dV y, m3dV z, m3dV size) {
    kvlOBB b;
    b.origin = origin, b.xAxis = x, b.yAxis = y, b.zAxis = z, b.size = size;
    return b;
  };
  const float h = 0.70710678f;
  struct OBB_CASE {
    kvlOBB box;
    bool valid;
  } obbs[] = {
      {obb({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}), true},
      {obb({0, 0, 0}, {1, 0, 0}, {h, h, 0}, {0, 0, 1}, {1, 1, 1}), false},  // axes 45 degrees apart
      {obb({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}), false},  // a zero size
      {obb({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1e-6f, 1}), true},
  };
  for (const OBB_CASE &c : obbs) EXPECT_EQ(Run("ObbValid", {Host(c.box)}).GetBool(), c.valid);

  const kvlVAL at10 = Host(obb({10, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}));
  EXPECT_FLOAT_EQ(Run("ObbDistance", {at10, V3(10.5f, 0.5f, 0.5f)}).GetFloat(), 0.0f);
  EXPECT_FLOAT_EQ(Run("ObbDistance", {at10, V3(12, 0.5f, 0.5f)}).GetFloat(), 1.0f);
  EXPECT_TRUE(Run("ObbInside", {at10, V3(11, 1, 1)}).GetBool());
  EXPECT_FALSE(Run("ObbInside", {at10, V3(11.00001f, 0.5f, 0.5f)}).GetBool()) << "no tolerance outside";

  // Axes longer than 1 stretch the box along them: a point inside is its own
  // closest point and at no distance, one outside comes back onto the face.
  const kvlVAL stretched = Host(obb({0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}));
  EXPECT_TRUE(Run("ObbInside", {stretched, V3(1.5f, 0.5f, 0.5f)}).GetBool());
  EXPECT_FLOAT_EQ(Run("ObbDistance", {stretched, V3(1.5f, 0.5f, 0.5f)}).GetFloat(), 0.0f);
  EXPECT_V3_NEAR(Vec(Run("ObbClosest", {stretched, V3(1.5f, 0.5f, 0.5f)})), 1.5f, 0.5f, 0.5f, 1e-6f);
  EXPECT_V3_NEAR(Vec(Run("ObbClosest", {stretched, V3(3, 0.5f, 0.5f)})), 2.0f, 0.5f, 0.5f, 1e-6f);

  const kvlVAL turned = Host(obb({0, 0, 0}, {h, 0, -h}, {0, 1, 0}, {h, 0, h}, {1, 1, 1}));
  const kvlVAL bounds = Run("ObbBounds", {turned});
  const kvlAABB *box = bounds.GetTag() == kvlVAL_OBJECT ? kvlGetNative<kvlAABB>(bounds.GetObject()) : nullptr;
  ASSERT_NE(box, nullptr);
  EXPECT_NEAR(box->maxPoint.x - box->minPoint.x, 1.41421f, 1e-4f);
  EXPECT_NEAR(box->maxPoint.z - box->minPoint.z, 1.41421f, 1e-4f);
  EXPECT_NEAR(box->maxPoint.y - box->minPoint.y, 1.0f, 1e-6f);
}

// Description fields of the vector classes written as plain arrays, read
// through a description of a compiled class and applied to its object.
class KvlGameCompactVectors : public KvlGameScriptMath {
protected:
  static psSECTION Parse(const char *text) {
    psSECTION s;
    s.Create();
    psLEXER lexer;
    dsARRAY<dsSTRING> names;
    EXPECT_TRUE(psParseText(lexer, text, text + std::strlen(text), s, names)) << text << lexer.error.CStr();
    return s;
  }
  static kvlOBJ_REF Member(const kvlOBJ_REF &o, const char *name) {
    kvlVAL v;
    o->GetClass()->GetVar(nullptr, o.Get(), o->GetClass()->FindMemberByName(name), v);
    return v.GetTag() == kvlVAL_OBJECT ? v.GetObjRef() : kvlOBJ_REF();
  }
  static m3dV At(const kvlOBJ_REF &mover) {
    const kvlVECTOR_3D *h = kvlGetNative<kvlVECTOR_3D>(Member(mover, "at"));
    return h ? h->V() : m3dV{NAN, NAN, NAN};
  }
  static std::pair<float, float> Heading(const kvlOBJ_REF &mover) {
    const kvlVECTOR_2D *h = kvlGetNative<kvlVECTOR_2D>(Member(mover, "heading"));
    return h ? std::make_pair(h->x, h->y) : std::make_pair(NAN, NAN);
  }
};

TEST_F(KvlGameCompactVectors, PropertySheetArraysSectionsAndEmptyArrays) {
  struct CASE {
    const char *sheet;
    m3dV at;
    std::pair<float, float> heading;  // NaN: the field is not given
  } cases[] = {
      {"at = [1 2]\nheading = [4 5 6]\n", {1, 2, 0}, {4, 5}},  // z keeps its default, the 6 is ignored
      {"at = [1 2 3 4]\nheading = [7]\n", {1, 2, 3}, {7, 0}},
      {"at { x = 7; z = 9 }\n", {7, 0, 9}, {NAN, NAN}},  // a section is read member by member
  };
  for (const CASE &c : cases) {
    SCOPED_TRACE(c.sheet);
    auto d = apREF_PTR<gsDESC_OBJECT>::Adopt(new gsDESC_OBJECT());
    d->LoadPs(Parse((std::string("kvlClass = \"Mover\"\n") + c.sheet).c_str()));
    ASSERT_TRUE(d->bound);
    kvlOBJ_REF mover = gsKvlCreateObjectFromDesc(d.Get());
    ASSERT_FALSE(mover.IsNull());
    EXPECT_V3_NEAR(At(mover), c.at.x, c.at.y, c.at.z, 0.0f);
    if (!std::isnan(c.heading.first)) {
      EXPECT_EQ(Heading(mover), c.heading);
    }
  }

  // An empty array keeps what the field held.
  auto d = apREF_PTR<gsDESC_OBJECT>::Adopt(new gsDESC_OBJECT());
  d->LoadPs(Parse("kvlClass = \"Mover\"\nat = [1 2 3]\n"));
  d->LoadPs(Parse("at = []\n"));
  kvlOBJ_REF mover = gsKvlCreateObjectFromDesc(d.Get());
  ASSERT_FALSE(mover.IsNull());
  EXPECT_V3_NEAR(At(mover), 1.0f, 2.0f, 3.0f, 0.0f);
}

TEST_F(KvlGameCompactVectors, JsonArraysTakeTheLeadingElements) {
  auto d = apREF_PTR<gsDESC_OBJECT>::Adopt(new gsDESC_OBJECT());
  ASSERT_TRUE(d->FindClass("Mover", false));
  d->bound = true;
  d->LoadJson(dsJSON::Parse(R"({"at": [1], "heading": [4, 5, 6]})", nullptr));
  kvlOBJ_REF mover = gsKvlCreateObjectFromDesc(d.Get());
  ASSERT_FALSE(mover.IsNull());
  EXPECT_V3_NEAR(At(mover), 1.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(Heading(mover), std::make_pair(4.0f, 5.0f));
}

// The math start-up against modules loaded before and after it.
class KvlGameMathStartup : public KvlGameRuntimeFixture {};

TEST_F(KvlGameMathStartup, DoneUnbindsAndInitBindsClassesAlreadyLoaded) {
  kvlGameMathBindingsDone();
  kvlTEST_LOADER loader(sys);
  ASSERT_TRUE(loader.Compile("scriptmath", kSource)) << loader.handler.LastAt();
  kvlCLASS *xform = *sys->FindClassByName("Transform3d");
  ASSERT_NE(xform, nullptr);
  auto *getScale = static_cast<kvlNATIVE_FUNCTION *>(xform->GetMemberDescriptor(xform->FindMemberByName("GetScale")));
  ASSERT_NE(getScale, nullptr);
  const kvlNATIVE_THUNK unbound = getScale->thunk;
  // Loaded after the teardown: nothing bound, and no class slot to make
  // results in.
  EXPECT_EQ(kvlTRANSFORM::Class().Get(), nullptr);
  EXPECT_TRUE(kvlGameMakeQuaternion({1, 0, 0, 0}).IsNull());
  EXPECT_TRUE(kvlGameMakeTransform(kvlTRANSFORM()).IsNull());

  // Started again with the classes loaded: each is bound during the call.
  ASSERT_TRUE(kvlGameMathBindingsInit());
  EXPECT_EQ(kvlTRANSFORM::Class().Get(), xform);
  EXPECT_NE(getScale->thunk, unbound);
  const kvlOBJ_REF q = kvlGameMakeQuaternion({1, 0, 0, 0});
  ASSERT_FALSE(q.IsNull());
  EXPECT_EQ(q->GetClass(), *sys->FindClassByName("Quaternion"));
  kvlOBJ_REF program;
  ASSERT_FALSE(sys->MakeObj(nullptr, *sys->FindClassByName("Program"), program));
  kvlVAL result;
  ASSERT_FALSE(Call(program, "Distance", {}, &result)) << Pending();
  EXPECT_FLOAT_EQ(result.GetFloat(), 5.0f);
}

}  // namespace
