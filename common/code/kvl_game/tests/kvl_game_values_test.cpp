// The value classes and the math functions, driven through their bindings:
// classes and globals are declared as a module would and bound by the
// library's registered binders.
#include <cmath>
#include <cstring>
#include <limits>

#include "kvl/runtime/config/kvl_cfg_vars.h"
#include "kvl/runtime/memory/kvl_object_pool.h"
#include "kvl_game/binding/kvl_game_binding.h"
#include "kvl_game/values/kvl_game_box_color.h"
#include "kvl_game/values/kvl_game_math.h"
#include "kvl_game/values/kvl_game_quat_xform.h"
#include "kvl_game/values/kvl_game_scrambled.h"
#include "kvl_game/values/kvl_game_vectors.h"
#include "kvl_game_test_util.h"

namespace {

constexpr uint32_t H(const char *name) { return kvlNameHash(name); }

class KvlGameValues : public KvlGameFixture {
protected:
  void SetUp() override {
    KvlGameFixture::SetUp();
    kvlCfgVars::KVL_Runtime_Pools_Enabled.SetFromJson(dsJSON::MakeBool(true));
    kvlCfgVars::KVL_Runtime_Pools_MaxSize.SetFromJson(dsJSON::MakeInt(256000));
    ASSERT_TRUE(kvlGameMathBindingsInit());
    f = Type(kvlTYPE_FLOAT);
    i = Type(kvlTYPE_INT);
    b = Type(kvlTYPE_BOOL);
    v = Type(kvlTYPE_VOID);
    vec3 = NewClass("Vector3d");
    t3 = ClassType(vec3);
    AddMembers(vec3,
               {{"Init", H("Init"), {f, f, f}, v},
                {"Add", H("Add"), {t3}, v},
                {"Scale", H("Scale"), {f}, v},
                {"Clone", H("Clone"), {}, t3},
                {"Normalize", H("Normalize"), {}, v},
                {"Normalized", H("Normalized"), {}, t3}},
               {"x", "y", "z"});
    Commit(vec3);
    vec2 = NewClass("Vector2d");
    t2 = ClassType(vec2);
    AddMembers(vec2, {{"Init", H("Init"), {f, f}, v}}, {"x", "y"});
    Commit(vec2);
    xform = NewClass("Transform3d");
    tt = ClassType(xform);
    quat = NewClass("Quaternion");
    tq = ClassType(quat);
    AddMembers(quat, {{"GetEulerAngles", 0xa0d7c17cu, {}, t3},
                      {"GetUp", H("GetUp"), {}, t3},
                      {"SetEulerAngles", 0x4587c6fbu, {t3}, v},
                      {"SetFromAxisAngle", 0x4ebf32fau, {f, t3}, v},
                      {"SetFromToRotation", 0x9d73e8ceu, {t3, t3}, v},
                      {"SetFromTransform", 0xbf348c5eu, {tt}, v}});
    Commit(quat);
    AddMembers(xform, {{"GetPosition", 0x36e27d6cu, {}, t3},
                       {"GetScale", H("GetScale"), {}, t3},
                       {"GetForward", H("GetForward"), {}, t3},
                       {"Translate", H("Translate"), {t3, i}, v},
                       {"TransformPoint", H("TransformPoint"), {t3}, t3},
                       {"SetOrientation", 0x84af260fu, {t3, t3, t3}, v},
                       {"LookAt", H("LookAt"), {t3, t3}, v},
                       {"RotateAround", 0x6519f398u, {t3, t3, f}, v},
                       {"ApplyTransform", H("ApplyTransform"), {tt, i}, v},
                       {"WritePositionTo", H("WritePositionTo"), {t3}, v},
                       {"WriteScaleTo", H("WriteScaleTo"), {t3}, v},
                       {"WriteForwardTo", H("WriteForwardTo"), {t3}, v},
                       {"WriteRightTo", H("WriteRightTo"), {t3}, v},
                       {"WriteUpTo", H("WriteUpTo"), {t3}, v},
                       {"SetPosition", H("SetPosition"), {t3}, v}});
    Commit(xform);
  }
  void TearDown() override {
    kvlGameMathBindingsDone();
    kvlCfgVars::KVL_Runtime_Pools_Enabled.SetFromJson(dsJSON::MakeBool(false));
    kvlCfgVars::KVL_Runtime_Pools_MaxSize.SetFromJson(dsJSON::MakeInt(0));
    KvlGameFixture::TearDown();
  }

  kvlOBJ_REF V3(float x, float y, float z) { return kvlGameMakeVector3({x, y, z}).ref; }
  kvlOBJ_REF V2(float x, float y) { return kvlGameMakeVector2(x, y).ref; }
  static m3dV Read3(const kvlVAL &val) {
    const kvlVECTOR_3D *h = kvlGetNative<kvlVECTOR_3D>(val.GetObject());
    return h ? h->V() : m3dV{NAN, NAN, NAN};
  }
  static m3dV Read3(const kvlOBJ_REF &ref) {
    const kvlVECTOR_3D *h = kvlGetNative<kvlVECTOR_3D>(ref);
    return h ? h->V() : m3dV{NAN, NAN, NAN};
  }
  kvlVAL Call(const kvlOBJ_REF &obj, uint32_t hash, std::vector<kvlVAL> args) {
    kvlVAL r;
    EXPECT_FALSE(obj->CallFunctionByHash(hash, int32_t(args.size()), args.data(), &r)) << Pending();
    return r;
  }

  kvlTYPE_INFO f, i, b, v, t2, t3, tq, tt;
  kvlCLASS *vec3 = nullptr, *vec2 = nullptr, *quat = nullptr, *xform = nullptr;
};

#define EXPECT_V3_NEAR(actual, ex, ey, ez)         \
  do {                                             \
    const m3dV a_ = (actual);                      \
    EXPECT_NEAR(a_.x, (ex), 1e-5f);                \
    EXPECT_NEAR(a_.y, (ey), 1e-5f);                \
    EXPECT_NEAR(a_.z, (ez), 1e-5f);                \
  } while (0)

TEST_F(KvlGameValues, Vector3dMembersWorkInPlaceAndReturnCopies) {
  kvlOBJ_REF a;
  ASSERT_FALSE(sys->MakeObj(nullptr, vec3, a));
  EXPECT_V3_NEAR(Read3(a), 0.0f, 0.0f, 0.0f);
  Call(a, H("Normalize"), {});
  EXPECT_V3_NEAR(Read3(a), 0.0f, 0.0f, 0.0f);
  Call(a, H("Init"), {Float(3), Float(0), Float(4)});
  const kvlVAL unit = Call(a, 0x00c9ac2bu, {});
  EXPECT_V3_NEAR(Read3(unit), 0.6f, 0.0f, 0.8f);
  EXPECT_V3_NEAR(Read3(a), 3.0f, 0.0f, 4.0f);  // unchanged
  Call(a, H("Normalize"), {});
  EXPECT_V3_NEAR(Read3(a), 0.6f, 0.0f, 0.8f);
  Call(a, H("Scale"), {Float(-1)});
  EXPECT_V3_NEAR(Read3(a), -0.6f, 0.0f, -0.8f);

  const kvlVAL clone = Call(a, H("Clone"), {});
  ASSERT_NE(clone.GetObject(), a.Get());
  ASSERT_FALSE(clone.GetObject()->SetVarByHash(H("x"), Float(9.0f)));
  EXPECT_NEAR(Read3(a).x, -0.6f, 1e-6f);

  Call(a, H("Add"), {Obj(V3(1, 1, 1))});
  EXPECT_V3_NEAR(Read3(a), 0.4f, 1.0f, 0.2f);
  // A null argument is refused by name; the vector stays as it was.
  kvlVAL r;
  const kvlVAL none = Obj(kvlOBJ_REF());
  EXPECT_TRUE(a->CallFunctionByHash(H("Add"), 1, &none, &r));
  EXPECT_TRUE(WasLogged("kvl/errors", "Argument 'v' is null"));
  EXPECT_V3_NEAR(Read3(a), 0.4f, 1.0f, 0.2f);

  // Vector3d objects live in the class's pool.
  auto *pool = dynamic_cast<kvlOBJECT_POOL *>(vec3->GetPool());
  ASSERT_NE(pool, nullptr);
  EXPECT_GE(pool->GetInUseCount(), 2);
}

TEST_F(KvlGameValues, VectorFunctionsGiveTheirValues) {
  struct CASE {
    const char *name;
    uint32_t key;
    std::vector<kvlVAL> args;
    float expected;
  } cases[] = {
      {"Vector2dDistSquare", 0x7501403cu, {Obj(V2(0, 0)), Obj(V2(3, 4))}, 25.0f},
      {"Vector2dDist", 0xeec5b73cu, {Obj(V2(0, 0)), Obj(V2(3, 4))}, 5.0f},
      {"Vector3dLengthXZ", H("Vector3dLengthXZ"), {Obj(V3(3, 100, 4))}, 5.0f},
      {"Vector3dProjection", 0x08f3a1d2u, {Obj(V3(2, 0, 0)), Obj(V3(3, 4, 0))}, 3.0f},
      {"Vector3dProjection", 0x08f3a1d2u, {Obj(V3(0, 0, 0)), Obj(V3(3, 4, 0))}, 5.0f},
      {"DistPointLine", 0x4edaea6du, {Obj(V3(0, 1, 0)), Obj(V3(-1, 0, 0)), Obj(V3(1, 0, 0))}, 1.0f},
      // A line through two equal points: the distance to that point, not NaN.
      {"DistPointLine", 0x4edaea6du, {Obj(V3(3, 4, 0)), Obj(V3(0, 0, 0)), Obj(V3(0, 0, 0))}, 5.0f},
      {"Vector3dAngleAxis", 0x93bad355u, {Obj(V3(1, 0, 0)), Obj(V3(0, 0, 1)), Obj(V3(0, 1, 0))}, -90.0f},
      {"Vector3dAngleAxis", 0x93bad355u, {Obj(V3(1, 0, 0)), Obj(V3(0, 0, 1)), Obj(V3(0, -1, 0))}, 90.0f},
      {"Vector2dAngle", 0x24129711u, {Obj(V2(1, 0)), Obj(V2(0, 1))}, -90.0f},
      {"Vector2dAngle", 0x24129711u, {Obj(V2(1, 0)), Obj(V2(0, -1))}, 90.0f},
      {"Vector3dAngleXZ", 0x5909d549u, {Obj(V3(1, 0, 0)), Obj(V3(0, 0, 1))}, -90.0f},
      {"Vector3dAngleXZ", 0x5909d549u, {Obj(V3(0, 0, 1)), Obj(V3(1, 0, 0))}, 90.0f},
      {"Vector3dAngle", H("Vector3dAngle"), {Obj(V3(0, 0, 0)), Obj(V3(1, 0, 0))}, 0.0f},
      {"DistPointLineSegment", 0x3d2821f7u, {Obj(V3(5, 0, 0)), Obj(V3(0, 0, 0)), Obj(V3(2, 0, 0))}, 3.0f},
      {"DistPointLineSegment", 0x3d2821f7u, {Obj(V3(0, 2, 0)), Obj(V3(1, 0, 0)), Obj(V3(1, 0, 0))}, std::sqrt(5.0f)},
  };
  for (const CASE &c : cases) {
    std::vector<kvlTYPE_INFO> params;
    for (const kvlVAL &arg : c.args) params.push_back(arg.GetObject()->GetClass() == vec2 ? t2 : t3);
    kvlNATIVE_FUNCTION *fn = DeclareGlobal({c.name, c.key, params, f});
    ASSERT_NE(fn->thunk, nullptr) << c.name;
    EXPECT_NEAR(CallGlobal(fn, c.args).GetFloat(), c.expected, 1e-4f) << c.name;
  }

  // Vector results are new objects every time.
  kvlNATIVE_FUNCTION *rotate = DeclareGlobal({"Vector2dRotate", H("Vector2dRotate"), {t2, f}, t2});
  for (float deg : {90.0f, 450.0f, -90.0f}) {
    const kvlVAL r = CallGlobal(rotate, {Obj(V2(1, 0)), Float(deg)});
    const kvlVECTOR_2D *h = kvlGetNative<kvlVECTOR_2D>(r.GetObject());
    ASSERT_NE(h, nullptr);
    EXPECT_NEAR(h->x, 0.0f, 1e-5f) << deg;
    EXPECT_NEAR(h->y, deg < 0 ? -1.0f : 1.0f, 1e-5f) << deg;
  }
  kvlNATIVE_FUNCTION *zero = DeclareGlobal({"Vector3dZero", H("Vector3dZero"), {}, t3});
  const kvlVAL z1 = CallGlobal(zero, {}), z2 = CallGlobal(zero, {});
  EXPECT_NE(z1.GetObject(), z2.GetObject());
  kvlNATIVE_FUNCTION *project = DeclareGlobal({"Vector3dProjectToLine", 0xae8bf5c6u, {t3, t3, t3}, t3});
  EXPECT_V3_NEAR(Read3(CallGlobal(project, {Obj(V3(5, 1, 0)), Obj(V3(0, 0, 0)), Obj(V3(2, 0, 0))})), 5.0f, 0.0f, 0.0f);
}

TEST_F(KvlGameValues, NullVectorArgumentsFailTheCallWithTheirNames) {
  struct CASE {
    const char *name;
    uint32_t key;
    int32_t nullAt;
    const char *message;
  } cases[] = {
      {"Vector3dSubtract", 0x1c52d472u, 0, "v1 is NULL"},
      {"Vector3dSubtract", 0x1c52d472u, 1, "v2 is NULL"},
      {"DistPointLine", 0x4edaea6du, 0, "Argument 'p' is null"},
      {"Vector3dCrossProduct", 0x4d9152bdu, 1, "Argument 'b' is null"},
  };
  for (const CASE &c : cases) {
    const bool threeArgs = c.key == 0x4edaea6du;
    std::vector<kvlTYPE_INFO> params(threeArgs ? 3 : 2, t3);
    const bool floatResult = c.key == 0x4edaea6du;
    kvlNATIVE_FUNCTION *fn = DeclareGlobal({c.name, c.key, params, floatResult ? f : t3});
    std::vector<kvlVAL> args;
    for (size_t k = 0; k < params.size(); ++k) args.push_back(Obj(int32_t(k) == c.nullAt ? kvlOBJ_REF() : V3(1, 2, 3)));
    bool failed = false;
    CallGlobal(fn, args, &failed);
    EXPECT_TRUE(failed) << c.name;
    EXPECT_EQ(Pending(), c.message);
    EXPECT_TRUE(WasLogged("kvl/errors", c.message)) << c.message;
  }
}

TEST_F(KvlGameValues, ColorToArgbPacksTruncatedChannels) {
  kvlCLASS *color = NewClass("Color");
  AddMembers(color, {{"ToArgb", 0x7b189148u, {}, i}}, {"a", "r", "g", "b"});
  Commit(color);
  struct CASE {
    float r, g, b, a;
    uint32_t argb;
  } cases[] = {{255, 128, 0, 255, 0xFFFF8000u}, {300.0f, 0, 0, 0, 0x002C0000u}, {12.9f, 0, 0, 0, 0x000C0000u},
               {256.0f, -1.0f, 0, 0, 0x0000FF00u}};
  for (const CASE &c : cases) {
    kvlOBJ_REF obj;
    ASSERT_FALSE(sys->MakeObj(nullptr, color, obj));
    for (auto [name, value] : {std::pair{"r", c.r}, {"g", c.g}, {"b", c.b}, {"a", c.a}})
      ASSERT_FALSE(obj->SetVarByHash(H(name), Float(value)));
    EXPECT_EQ(uint32_t(Call(obj, 0x7b189148u, {}).GetInt()), c.argb) << c.r;
  }
}

TEST_F(KvlGameValues, AabbAndObbQueries) {
  kvlCLASS *aabb = NewClass("Aabb");
  kvlCLASS *obb = NewClass("Obb");
  const kvlTYPE_INFO ta = ClassType(aabb), to = ClassType(obb);
  AddMembers(aabb, {{"SetFromCenterAndSize", 0x42da3399u, {t3, t3}, v},
                    {"GetSquareDistanceTo", 0x46630e0au, {t3}, f},
                    {"IsPointInside", 0x0689cb09u, {t3}, b},
                    {"ToObb", H("ToObb"), {}, to},
                    {"IsValid", H("IsValid"), {}, b}});
  aabb->AddNativeVar("minPoint", t3);
  aabb->AddNativeVar("maxPoint", t3);
  AddMembers(obb, {{"GetSquareDistanceTo", 0x46630e0au, {t3}, f},
                   {"ToAabb", H("ToAabb"), {}, ta},
                   {"IsValid", H("IsValid"), {}, b},
                   {"GetCenter", H("GetCenter"), {}, t3},
                   {"GetSize", H("GetSize"), {}, t3}});
  Commit(aabb);
  Commit(obb);

  kvlOBJ_REF box;
  ASSERT_FALSE(sys->MakeObj(nullptr, aabb, box));
  EXPECT_TRUE(Call(box, H("IsValid"), {}).GetBool());
  // A point box converts to an Obb of size 0, which is not valid.
  const kvlVAL flat = Call(box, H("ToObb"), {});
  kvlVAL r;
  EXPECT_FALSE(Call(flat.GetObjRef(), H("IsValid"), {}).GetBool());
  const kvlVAL point = Obj(V3(1, 1, 1));
  EXPECT_TRUE(flat.GetObject()->CallFunctionByHash(0x46630e0au, 1, &point, &r));
  EXPECT_EQ(Pending(), "Accessing invalid obb");

  Call(box, 0x42da3399u, {Obj(V3(1, 2, 3)), Obj(V3(2, 4, 6))});
  kvlVAL corner;
  ASSERT_FALSE(box->GetVarByHash(0x3f179b10u, corner));
  EXPECT_V3_NEAR(Read3(corner), 0.0f, 0.0f, 0.0f);
  ASSERT_FALSE(box->GetVarByHash(0x617166aeu, corner));
  EXPECT_V3_NEAR(Read3(corner), 2.0f, 4.0f, 6.0f);
  // A corner read is a copy.
  ASSERT_FALSE(corner.GetObject()->SetVarByHash(H("x"), Float(50.0f)));
  ASSERT_FALSE(box->GetVarByHash(0x617166aeu, corner));
  EXPECT_NEAR(Read3(corner).x, 2.0f, 1e-6f);
  // A negative size on every axis is refused and the box kept.
  const kvlVAL bad[2] = {Obj(V3(0, 0, 0)), Obj(V3(-2, -2, -2))};
  EXPECT_TRUE(box->CallFunctionByHash(0x42da3399u, 2, bad, &r));
  EXPECT_EQ(Pending(), "invalid arguments");
  ASSERT_FALSE(box->GetVarByHash(0x617166aeu, corner));
  EXPECT_V3_NEAR(Read3(corner), 2.0f, 4.0f, 6.0f);

  ASSERT_FALSE(box->SetVarByHash(0x3f179b10u, Obj(V3(0, 0, 0))));
  ASSERT_FALSE(box->SetVarByHash(0x617166aeu, Obj(V3(1, 1, 1))));
  EXPECT_TRUE(Call(box, 0x0689cb09u, {Obj(V3(1.0000005f, 0, 0))}).GetBool());
  EXPECT_FALSE(Call(box, 0x0689cb09u, {Obj(V3(1.00001f, 0, 0))}).GetBool());
  EXPECT_FLOAT_EQ(Call(box, 0x46630e0au, {Obj(V3(3, 0, 0))}).GetFloat(), 4.0f);

  ASSERT_FALSE(box->SetVarByHash(0x3f179b10u, Obj(V3(1, 2, 3))));
  ASSERT_FALSE(box->SetVarByHash(0x617166aeu, Obj(V3(2, 4, 6))));
  const kvlOBJ_REF oriented = Call(box, H("ToObb"), {}).GetObjRef();
  EXPECT_V3_NEAR(Read3(Call(oriented, H("GetCenter"), {})), 1.5f, 3.0f, 4.5f);
  EXPECT_V3_NEAR(Read3(Call(oriented, H("GetSize"), {})), 1.0f, 2.0f, 3.0f);
  EXPECT_FLOAT_EQ(Call(oriented, 0x46630e0au, {Obj(V3(0, 2, 3))}).GetFloat(), 1.0f);
  const kvlOBJ_REF back = Call(oriented, H("ToAabb"), {}).GetObjRef();
  const kvlAABB *round = kvlGetNative<kvlAABB>(back);
  ASSERT_NE(round, nullptr);
  EXPECT_V3_NEAR(round->minPoint, 1.0f, 2.0f, 3.0f);
  EXPECT_V3_NEAR(round->maxPoint, 2.0f, 4.0f, 6.0f);
}

TEST_F(KvlGameValues, QuaternionSlerpAndProducts) {
  m3dQUAT rot90, rot45, identity;
  identity.SetIdentity();
  m3dQUAT::FromAxisAngleDeg(rot90, 90.0f, {0.0f, 0.0f, 1.0f});
  m3dQUAT::FromAxisAngleDeg(rot45, 45.0f, {0.0f, 0.0f, 1.0f});
  kvlNATIVE_FUNCTION *slerp = DeclareGlobal({"QuaternionSlerp", H("QuaternionSlerp"), {tq, tq, f}, tq});
  kvlNATIVE_FUNCTION *mul = DeclareGlobal({"QuaternionMultiply", H("QuaternionMultiply"), {tq, tq}, tq});
  const kvlOBJ_REF p = kvlGameMakeQuaternion(identity), q = kvlGameMakeQuaternion(rot90);
  const kvlVAL halfVal = CallGlobal(slerp, {Obj(p), Obj(q), Float(0.5f)});
  const kvlQUATERNION *half = kvlGetNative<kvlQUATERNION>(halfVal.GetObject());
  ASSERT_NE(half, nullptr);
  float deg = 0.0f;
  m3dV axis;
  ASSERT_TRUE(half->q.ToAxisAngleDeg(deg, axis));
  EXPECT_NEAR(deg, 45.0f, 1e-3f);
  EXPECT_NEAR(half->q.w, rot45.w, 1e-5f);
  EXPECT_NEAR(half->q.z, rot45.z, 1e-5f);

  // q and -q are one rotation: the shorter arc gives p back at every t.
  const m3dQUAT minus{-rot90.w, -rot90.x, -rot90.y, -rot90.z};
  for (float t : {0.0f, 0.3f, 1.0f}) {
    const m3dQUAT r = kvlGameQuatSlerp(rot90, minus, t);
    EXPECT_NEAR(r.w, rot90.w, 1e-5f) << t;
    EXPECT_NEAR(r.z, rot90.z, 1e-5f) << t;
  }
  const kvlVAL prodVal = CallGlobal(mul, {Obj(p), Obj(q)});
  const kvlQUATERNION *prod = kvlGetNative<kvlQUATERNION>(prodVal.GetObject());
  ASSERT_NE(prod, nullptr);
  EXPECT_FLOAT_EQ(prod->q.w, rot90.w);
  EXPECT_FLOAT_EQ(prod->q.z, rot90.z);

  kvlOBJ_REF fresh;
  ASSERT_FALSE(sys->MakeObj(nullptr, quat, fresh));
  EXPECT_V3_NEAR(Read3(Call(fresh, 0xa0d7c17cu, {})), 0.0f, 0.0f, 0.0f);
  EXPECT_V3_NEAR(Read3(Call(fresh, H("GetUp"), {})), 0.0f, 1.0f, 0.0f);
}

// The quaternion setters under their published keys: each result, and each
// null argument refused by its message with the receiver left as it was.
TEST_F(KvlGameValues, QuaternionSettersAndTheirNullArguments) {
  const float c45 = std::cos(0.78539816f), s45 = std::sin(0.78539816f);
  m3dQUAT turn;
  m3dQUAT::FromAxisAngleDeg(turn, 30.0f, {0.0f, 1.0f, 0.0f});
  struct CASE {
    uint32_t key;
    std::vector<kvlVAL> args;
    m3dQUAT expected;  // w, x, y, z
  } cases[] = {
      {0x4ebf32fau, {Float(90.0f), Obj(V3(0, 0, 2))}, {c45, 0.0f, 0.0f, 2.0f * s45}},  // the axis keeps its length
      {0x9d73e8ceu, {Obj(V3(1, 0, 0)), Obj(V3(-1, 0, 0))}, {1.0f, 0.0f, 0.0f, 0.0f}},  // opposite: identity
      {0x9d73e8ceu, {Obj(V3(3, 0, 0)), Obj(V3(0, 2, 0))}, {c45, 0.0f, 0.0f, s45}},
      {0x9d73e8ceu, {Obj(V3(0, 0, 0)), Obj(V3(0, 2, 0))}, {1.0f, 0.0f, 0.0f, 0.0f}},
      {0xbf348c5eu, {Obj(kvlGameMakeTransform(kvlTRANSFORM::FromParts({1, 2, 3}, turn, {2, 2, 2})))}, turn},
      {0xbf348c5eu,
       {Obj(kvlGameMakeTransform(kvlTRANSFORM::FromMatrix(kvlTRANSFORM::FromParts({}, turn, {3, 3, 3}).GetMatrix())))},
       turn},
      {0x4587c6fbu, {Obj(V3(0, 30, 0))}, turn},
  };
  for (const CASE &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.key);
    const kvlOBJ_REF q = kvlGameMakeQuaternion({0.5f, 0.5f, 0.5f, 0.5f});
    Call(q, c.key, c.args);
    const m3dQUAT &got = kvlGetNative<kvlQUATERNION>(q)->q;
    EXPECT_NEAR(got.w, c.expected.w, 1e-5f);
    EXPECT_NEAR(got.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(got.y, c.expected.y, 1e-5f);
    EXPECT_NEAR(got.z, c.expected.z, 1e-5f);
  }

  const kvlVAL none = Obj(kvlOBJ_REF()), some = Obj(V3(0, 1, 0));
  struct REFUSED {
    uint32_t key;
    std::vector<kvlVAL> args;
    const char *message;
  } refused[] = {
      {0x4587c6fbu, {none}, "angles vector is null"},
      {0x4ebf32fau, {Float(90.0f), none}, "axis vector is null"},
      {0x9d73e8ceu, {none, none}, "from vector is null"},
      {0x9d73e8ceu, {some, none}, "to vector is null"},
      {0xbf348c5eu, {none}, "transform is null"},
  };
  for (REFUSED &c : refused) {
    const kvlOBJ_REF q = kvlGameMakeQuaternion({0.5f, 0.5f, 0.5f, 0.5f});
    kvlVAL r;
    kvlClearNativeError();
    EXPECT_TRUE(q->CallFunctionByHash(c.key, int32_t(c.args.size()), c.args.data(), &r)) << c.message;
    EXPECT_EQ(Pending(), c.message);
    EXPECT_TRUE(WasLogged("kvl/errors", c.message)) << c.message;
    EXPECT_EQ(kvlGetNative<kvlQUATERNION>(q)->q.w, 0.5f) << c.message;
    kvlClearNativeError();
  }
}

TEST_F(KvlGameValues, TransformMembersAndFunctions) {
  for (int32_t mode : {0, 1}) {
    kvlOBJ_REF t;
    ASSERT_FALSE(sys->MakeObj(nullptr, xform, t));
    EXPECT_V3_NEAR(Read3(Call(t, 0x36e27d6cu, {})), 0.0f, 0.0f, 0.0f);
    EXPECT_V3_NEAR(Read3(Call(t, H("GetScale"), {})), 1.0f, 1.0f, 1.0f);
    EXPECT_V3_NEAR(Read3(Call(t, H("GetForward"), {})), 0.0f, 0.0f, 1.0f);
    Call(t, H("Translate"), {Obj(V3(1, 2, 3)), Int(mode)});
    EXPECT_V3_NEAR(Read3(Call(t, 0x36e27d6cu, {})), 1.0f, 2.0f, 3.0f);
    EXPECT_V3_NEAR(Read3(Call(t, H("TransformPoint"), {Obj(V3(1, 1, 1))})), 2.0f, 3.0f, 4.0f);
  }

  kvlNATIVE_FUNCTION *multiply = DeclareGlobal({"Transform3dMultiply", 0x6dde9174u, {tt, tt}, tt});
  m3dMATRIX ma, mb;
  ma.SetTranslationMatrix(1.0f, 0.0f, 0.0f);
  mb.SetRotationZDeg(90.0f);
  mb.SetRow(3, {0.0f, 0.0f, 5.0f});
  const kvlVAL product = CallGlobal(multiply, {Obj(kvlGameMakeTransform(kvlTRANSFORM::FromMatrix(ma))),
                                               Obj(kvlGameMakeTransform(kvlTRANSFORM::FromMatrix(mb)))});
  const kvlTRANSFORM *m = kvlGetNative<kvlTRANSFORM>(product.GetObject());
  ASSERT_NE(m, nullptr);
  // a acts first: rows 0..2 of b, row 3 = b.row0 + b.row3.
  EXPECT_V3_NEAR(m->GetAxis(0), mb.m[0][0], mb.m[0][1], mb.m[0][2]);
  EXPECT_V3_NEAR(m->GetPosition(), mb.m[0][0], mb.m[0][1], mb.m[0][2] + 5.0f);

  kvlNATIVE_FUNCTION *fromAxes = DeclareGlobal({"Transform3dCreatePosDirUp", 0xc1e1eac6u, {t3, t3, t3}, tt});
  const kvlOBJ_REF none;
  const kvlVAL idVal = CallGlobal(fromAxes, {Obj(none), Obj(none), Obj(none)});
  const kvlTRANSFORM *id = kvlGetNative<kvlTRANSFORM>(idVal.GetObject());
  ASSERT_NE(id, nullptr);
  EXPECT_V3_NEAR(id->GetAxis(0), 1.0f, 0.0f, 0.0f);
  EXPECT_V3_NEAR(id->GetAxis(1), 0.0f, 1.0f, 0.0f);
  EXPECT_V3_NEAR(id->GetAxis(2), 0.0f, 0.0f, 1.0f);
  bool failed = false;
  const kvlVAL wrong = CallGlobal(fromAxes, {Obj(V3(4, 5, 6)), Obj(V3(0, 0, 0)), Obj(none)}, &failed);
  EXPECT_TRUE(failed);
  EXPECT_EQ(Pending(), "Wrong 'forward' parameter");
  const kvlTRANSFORM *fallback = kvlGetNative<kvlTRANSFORM>(wrong.GetObject());
  ASSERT_NE(fallback, nullptr);
  EXPECT_V3_NEAR(fallback->GetPosition(), 4.0f, 5.0f, 6.0f);
  EXPECT_V3_NEAR(fallback->GetAxis(2), 0.0f, 0.0f, 1.0f);

  // Parts form and matrix form of one placement agree.
  m3dQUAT rot;
  m3dQUAT::FromAxisAngleDeg(rot, 30.0f, {0.0f, 1.0f, 0.0f});
  const kvlTRANSFORM parts = kvlTRANSFORM::FromParts({1, 2, 3}, rot, {2, 2, 2});
  const kvlTRANSFORM matrix = kvlTRANSFORM::FromMatrix(parts.GetMatrix());
  const m3dV p = parts.TransformPoint({1, 0, 0}), q = matrix.TransformPoint({1, 0, 0});
  EXPECT_V3_NEAR(p, q.x, q.y, q.z);
  EXPECT_V3_NEAR(matrix.GetScale(), 2.0f, 2.0f, 2.0f);
}

// The Write...To members fill their target from either form; a null target,
// a null position and a zero-length axis are refused by name.
TEST_F(KvlGameValues, TransformWritesAndTheirRefusals) {
  m3dQUAT turn;
  m3dQUAT::FromAxisAngleDeg(turn, 90.0f, {0.0f, 1.0f, 0.0f});
  const kvlTRANSFORM parts = kvlTRANSFORM::FromParts({1, 2, 3}, turn, {2, 3, 4});
  const kvlTRANSFORM matrix = kvlTRANSFORM::FromMatrix(parts.GetMatrix());
  struct CASE {
    const char *member;
    const char *nullMessage;
    m3dV expected;
  } cases[] = {
      {"WritePositionTo", "position is null", {1, 2, 3}},
      {"WriteScaleTo", "scale is null", {2, 3, 4}},
      {"WriteForwardTo", "forward is null", {4, 0, 0}},  // not normalised: the scale stays in
      {"WriteRightTo", "right is null", {0, 0, -2}},
      {"WriteUpTo", "up is null", {0, 3, 0}},
  };
  for (const CASE &c : cases) {
    for (const kvlTRANSFORM &form : {parts, matrix}) {
      SCOPED_TRACE(testing::Message() << c.member << (form.decomposed ? " of parts" : " of a matrix"));
      const kvlOBJ_REF t = kvlGameMakeTransform(form);
      const kvlOBJ_REF target = V3(9, 9, 9);
      Call(t, H(c.member), {Obj(target)});
      EXPECT_V3_NEAR(Read3(target), c.expected.x, c.expected.y, c.expected.z);
      const kvlVAL none = Obj(kvlOBJ_REF());
      kvlVAL r;
      kvlClearNativeError();
      EXPECT_TRUE(t->CallFunctionByHash(H(c.member), 1, &none, &r));
      EXPECT_EQ(Pending(), c.nullMessage);
      kvlClearNativeError();
    }
  }

  const kvlOBJ_REF t = kvlGameMakeTransform(parts);
  const kvlVAL none = Obj(kvlOBJ_REF());
  kvlVAL r;
  EXPECT_TRUE(t->CallFunctionByHash(H("SetPosition"), 1, &none, &r));
  EXPECT_EQ(Pending(), "pos is null");
  EXPECT_EQ(std::memcmp(kvlGetNative<kvlTRANSFORM>(t)->payload, parts.payload, sizeof(parts.payload)), 0);
  kvlClearNativeError();

  // A zero-length axis is reported and still used.
  const kvlVAL axes[3] = {Obj(V3(0, 0, 0)), Obj(V3(0, 1, 0)), Obj(V3(1, 0, 0))};
  EXPECT_TRUE(t->CallFunctionByHash(0x84af260fu, 3, axes, &r));
  EXPECT_EQ(Pending(), "forward is null vector");
  EXPECT_EQ(kvlGetNative<kvlTRANSFORM>(t)->decomposed, 0);
  EXPECT_V3_NEAR(kvlGetNative<kvlTRANSFORM>(t)->GetAxis(2), 0.0f, 0.0f, 0.0f);
  EXPECT_V3_NEAR(kvlGetNative<kvlTRANSFORM>(t)->GetPosition(), 1.0f, 2.0f, 3.0f);
  kvlClearNativeError();

  // An up along a forward of (1, 0, 0) leaves nothing to build up from.
  kvlNATIVE_FUNCTION *fromAxes = DeclareGlobal({"Transform3dCreatePosDirUp", 0xc1e1eac6u, {t3, t3, t3}, tt});
  bool failed = false;
  const kvlVAL made = CallGlobal(fromAxes, {Obj(V3(4, 5, 6)), Obj(V3(2, 0, 0)), Obj(V3(1, 0, 0))}, &failed);
  EXPECT_TRUE(failed);
  EXPECT_EQ(Pending(), "Could not normalize UP: 0.00, 0.00, 0.00");
  EXPECT_TRUE(WasLogged("kvl/errors", "Could not normalize UP: 0.00, 0.00, 0.00"));
  const kvlTRANSFORM *identity = kvlGetNative<kvlTRANSFORM>(made.GetObject());
  ASSERT_NE(identity, nullptr);
  EXPECT_V3_NEAR(identity->GetAxis(0), 1.0f, 0.0f, 0.0f);
  EXPECT_V3_NEAR(identity->GetPosition(), 4.0f, 5.0f, 6.0f);
  kvlClearNativeError();

  // The key-only rotation reader: the stored rotation of parts, the
  // rotation of a matrix.
  kvlNATIVE_FUNCTION *rotation = DeclareGlobal({"TransformRotation", 0x430670f3u, {tt}, tq});
  for (const kvlTRANSFORM &form : {kvlTRANSFORM::FromParts({1, 2, 3}, turn, {1, 1, 1}),
                                   kvlTRANSFORM::FromMatrix(kvlTRANSFORM::FromParts({1, 2, 3}, turn, {1, 1, 1}).GetMatrix())}) {
    const kvlVAL q = CallGlobal(rotation, {Obj(kvlGameMakeTransform(form))});
    const kvlQUATERNION *h = kvlGetNative<kvlQUATERNION>(q.GetObject());
    ASSERT_NE(h, nullptr);
    EXPECT_NEAR(std::fabs(h->q.w), turn.w, 1e-5f);
    EXPECT_NEAR(std::fabs(h->q.y), turn.y, 1e-5f);
  }
}

TEST_F(KvlGameValues, TransformAxesLookAtAndCombinations) {
  kvlOBJ_REF t;
  ASSERT_FALSE(sys->MakeObj(nullptr, xform, t));
  Call(t, H("Translate"), {Obj(V3(2, 0, 0)), Int(1)});
  const kvlTRANSFORM before = *kvlGetNative<kvlTRANSFORM>(t);
  const kvlOBJ_REF none;
  // Two or more absent axes: nothing changes and nothing is raised.
  Call(t, 0x84af260fu, {Obj(none), Obj(none), Obj(none)});
  Call(t, H("LookAt"), {Obj(V3(2, 0, 0)), Obj(V3(0, 1, 0))});  // the target is its own position
  EXPECT_EQ(std::memcmp(kvlGetNative<kvlTRANSFORM>(t)->payload, before.payload, sizeof(before.payload)), 0);

  // One absent axis is derived from the other two.
  Call(t, 0x84af260fu, {Obj(V3(1, 0, 0)), Obj(V3(0, 1, 0)), Obj(none)});
  EXPECT_V3_NEAR(kvlGetNative<kvlTRANSFORM>(t)->GetAxis(0), 0.0f, 0.0f, -1.0f);
  EXPECT_V3_NEAR(kvlGetNative<kvlTRANSFORM>(t)->GetPosition(), 2.0f, 0.0f, 0.0f);
  Call(t, H("LookAt"), {Obj(V3(2, 0, 5)), Obj(V3(0, 1, 0))});
  EXPECT_V3_NEAR(Read3(Call(t, H("GetForward"), {})), 0.0f, 0.0f, 1.0f);

  // A turn about the z axis through (1, 0, 0), after the transform.
  kvlOBJ_REF turned;
  ASSERT_FALSE(sys->MakeObj(nullptr, xform, turned));
  Call(turned, H("Translate"), {Obj(V3(2, 0, 0)), Int(1)});
  Call(turned, 0x6519f398u, {Obj(V3(1, 0, 0)), Obj(V3(0, 0, 1)), Float(90.0f)});
  m3dQUAT q;
  m3dQUAT::FromAxisAngleDeg(q, 90.0f, {0.0f, 0.0f, 1.0f});
  m3dV expected;
  m3dQUAT::RotateVec(q, {1.0f, 0.0f, 0.0f}, expected);
  EXPECT_V3_NEAR(Read3(Call(turned, H("TransformPoint"), {Obj(V3(0, 0, 0))})), expected.x + 1.0f, expected.y,
                 expected.z);

  // ApplyTransform: 0 puts the argument first, non-zero after; the
  // transform keeps its parts form.
  m3dMATRIX doubling;
  doubling.SetScaleMatrix(2.0f, 2.0f, 2.0f);
  const kvlOBJ_REF scale2 = kvlGameMakeTransform(kvlTRANSFORM::FromMatrix(doubling));
  for (int32_t after : {0, 1}) {
    m3dQUAT id;
    id.SetIdentity();
    const kvlOBJ_REF parts = kvlGameMakeTransform(kvlTRANSFORM::FromParts({1, 0, 0}, id, {1, 1, 1}));
    Call(parts, H("ApplyTransform"), {Obj(scale2), Int(after)});
    EXPECT_EQ(kvlGetNative<kvlTRANSFORM>(parts)->decomposed, 1);
    EXPECT_V3_NEAR(Read3(Call(parts, H("TransformPoint"), {Obj(V3(0, 0, 0))})), after ? 2.0f : 1.0f, 0.0f, 0.0f);
  }
}

TEST_F(KvlGameValues, ScrambledValuesRoundTripWithoutHoldingThePlainBits) {
  kvlCLASS *si = NewClass("SInt");
  si->AddNativeVar("value", i);
  kvlCLASS *sf = NewClass("SFloat");
  sf->AddNativeVar("value", f);
  Commit(si);
  Commit(sf);
  kvlGameScrambledIntBind(*si);
  kvlGameScrambledFloatBind(*sf);
  kvlOBJ_REF a, c;
  ASSERT_FALSE(sys->MakeObj(nullptr, si, a));
  ASSERT_FALSE(sys->MakeObj(nullptr, sf, c));
  kvlVAL r;
  ASSERT_FALSE(a->GetVarByHash(H("value"), r));
  EXPECT_EQ(r.GetInt(), 0);
  ASSERT_FALSE(c->GetVarByHash(H("value"), r));
  EXPECT_EQ(r.GetFloat(), 0.0f);
  for (int32_t value : {12345, -1, 0, std::numeric_limits<int32_t>::min()}) {
    ASSERT_FALSE(a->SetVarByHash(H("value"), Int(value)));
    ASSERT_FALSE(a->GetVarByHash(H("value"), r));
    EXPECT_EQ(r.GetInt(), value);
    if (value) {
      EXPECT_NE(kvlGetNative<kvlSCRAMBLED_INT>(a)->Stored(), uint32_t(value));
    }
  }
  for (float value : {2.5f, -0.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    ASSERT_FALSE(c->SetVarByHash(H("value"), Float(value)));
    ASSERT_FALSE(c->GetVarByHash(H("value"), r));
    const float got = r.GetFloat();
    EXPECT_EQ(std::memcmp(&got, &value, 4), 0) << value;  // bit for bit
    uint32_t plain;
    std::memcpy(&plain, &value, 4);
    EXPECT_NE(kvlGetNative<kvlSCRAMBLED_FLOAT>(c)->Stored(), plain);
  }
}

}  // namespace
