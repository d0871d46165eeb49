// Collision queries through the runtime: argument checks and their order,
// ray, swept, parabolic and all-hits casts over the stand-in scene, the
// result, layer and filter classes, the asynchronous forms and the box,
// actor and sweep queries.
#include <cmath>

#include "common/ap/services/ap_mtl_manager.h"
#include "gs/collision/cdt_standin_world.h"
#include "gs/scene/scn_obj_geometry.h"
#include "gs/kvl/gs_kvl_lib_async.h"
#include "gs_kvl_lib_fixture.h"

namespace {

// Global functions by label and hash, with their argument counts.
constexpr uint32_t kCastRay = 0xa05a9d9e, kCastSphere = 0xa2a8c182, kParabola = 0x94f995d3, kRayAll = 0x67da7169,
                   kSweepObb = 0x380602c0, kBounds = 0x5f0ceb87, kActorsInBox = 0xf973bbbb,
                   kActorSphere = 0x0a383ef4, kCastRayAsync = 0x290d81b4, kCastSphereAsync = 0xebaa140b,
                   kParabolaAsync = 0x2ea98898, kRayAllAsync = 0x66ca1330;
// CdtInfo, CdtLayers and CdtRefine members.
constexpr uint32_t kIsValid = 0x52ddb65f, kGetOrigin = 0xb25d2b00, kGetNormal = 0xaefd86a3,
                   kGetDirection = 0x88d07280, kGetObjIndex = 0x779e7738, kGetInstObj = 0x22b7e8af,
                   kIsOnWpnBullet = 0xa5e884d0, kMaterialName = 0xc8d04505, kGetLayers = 0xcb7d9037,
                   kAddLayer = 0x84c87a49, kClone = 0x996d0f52, kSetAllLayers = 0xe4278625, kClear = 0xd73ff5be,
                   kAddIgnore = 0x36d2b17f, kRemoveIgnore = 0x72617911;

class GsKvlCdtTest : public GsKvlLibFixture {
protected:
  void SetUp() override {
    GsKvlLibFixture::SetUp();
    ASSERT_TRUE(gsKvlLibEngineInit());
    ASSERT_TRUE(gsKvlAsyncRequestsInit());
    info = DeclareClass("CdtInfo", {{"GetInstObj", kGetInstObj}, {"GetOrigin", kGetOrigin},
                                    {"GetNormal", kGetNormal}, {"GetDirection", kGetDirection},
                                    {"GetObjIndex", kGetObjIndex}, {"IsValid", kIsValid},
                                    {"IsOnWpnBullet", kIsOnWpnBullet}, {"GetMaterialName", kMaterialName}},
                        {"origin", "normal", "direction"}, ClassType(vec3));
    layers = DeclareClass("CdtLayers", {{"GetLayers", kGetLayers}, {"AddLayer", kAddLayer}, {"Clone", kClone}},
                          {"layers"}, ClassType(sys->GetObjectClass()));
    kvlCLASS *refineClass = NewClass("CdtRefine");
    for (auto f : {std::pair{"SetAllLayers", kSetAllLayers}, {"Clear", kClear}, {"Clone", kClone},
                   {"AddIgnoreGeom", kAddIgnore}, {"RemoveIgnoreGeom", kRemoveIgnore}})
      refineClass->AddNativeFunction(f.first, f.second);
    kvlTYPE_INFO boolType;
    boolType.InitBool();
    for (const char *v : {"cdtOnPlrMove", "cdtOnWpnBullet", "cdtOnAbilityProjectile"})
      refineClass->AddNativeVar(v, boolType);
    refine = Commit(refineClass);
    const struct {
      const char *label;
      uint32_t hash;
      int32_t argc;
    } globals[] = {{"CdtCastRay", kCastRay, 4},          {"CdtCastSphere", kCastSphere, 5},
                   {"CdtShootParabolicRay", kParabola, 6}, {"CdtCastRayAll", kRayAll, 5},
                   {"CdtSweepSphereObb", kSweepObb, 6},    {"GetSceneCdtBounds", kBounds, 0},
                   {"CdtGetActorsInBox", kActorsInBox, 3}, {"CdtQueryActorSphere", kActorSphere, 4},
                   {"CdtCastRayAsync", kCastRayAsync, 4},  {"CdtCastSphereAsync", kCastSphereAsync, 5},
                   {"CdtShootParabolicRayAsync", kParabolaAsync, 6}, {"CdtCastRayAllAsync", kRayAllAsync, 5}};
    for (const auto &g : globals) DeclareGlobal(g.label, g.hash, g.argc);
    cdtSetScene(&world);
    bullet = Refine(1u << 5, 0xffffff);
  }
  void TearDown() override {
    cdtSetScene(nullptr);
    world.Clear();
    bullet.Reset();
    gsKvlAsyncRequestsDone();
    gsKvlLibEngineDone();
    GsKvlLibFixture::TearDown();
  }

  static kvlTYPE_INFO ClassType(kvlCLASS *cls) {
    kvlTYPE_INFO t;
    t.InitClass(cls);
    return t;
  }
  kvlOBJ_REF Refine(uint32_t categories, uint32_t layerBits) {
    kvlOBJ_REF r = Make(refine);
    kvlCDT_REFINE *filter = gsKvlCdtRefineOf(r);
    EXPECT_NE(filter, nullptr);
    filter->stateObjUsrIncl = categories;
    filter->layerBits = layerBits;
    return r;
  }
  kvlVAL Call(uint32_t hash, std::initializer_list<kvlVAL> args, bool expectError = false) {
    kvlVAL result;
    EXPECT_EQ(CallGlobal(hash, args, result), expectError) << std::hex << hash << " " << LastError();
    return result;
  }
  kvlVAL Member(const kvlVAL &object, uint32_t hash, std::initializer_list<kvlVAL> args = {}) {
    kvlVAL result;
    EXPECT_FALSE(CallMember(kvlObjRefMake(object.GetObject()), hash, args, result)) << LastError();
    return result;
  }
  float HitDistance(const kvlVAL &infoObject) {
    return kvlGetNative<gsKVL_CDT_INFO_HOST>(infoObject.GetObject())->record.info.distance;
  }

  cdtSTANDIN_WORLD world;
  kvlCLASS *info = nullptr, *layers = nullptr, *refine = nullptr;
  kvlOBJ_REF bullet;
};

TEST_F(GsKvlCdtTest, ArgumentChecksRunInTheirOrder) {
  kvlOBJ_REF noCategories = Refine(0, 0xffffff);
  const kvlVAL from = O(Vec({0, 0, 0})), dir = O(Vec({1, 0, 0})), none = O(kvlOBJ_REF());
  const float inf = INFINITY;
  const struct {
    kvlVAL from, dir;
    float distance;
    kvlVAL refine;
    const char *message;
  } cases[] = {
      // The refine is looked at first, then the distance, then from and dir.
      {none, none, 0.0f, none, "Null refine is given"},
      {from, dir, 1.0f, O(noCategories), nullptr},
      {none, none, 0.0f, O(bullet), "Argument 'distance' greater than zero"},
      {none, none, -5.0f, O(bullet), "Argument 'distance' greater than zero"},
      {none, none, 5e-7f, O(bullet), "Argument 'distance' greater than zero"},
      {none, none, 1.0f, O(bullet), "Argument 'from' must be non null"},
      {O(Vec({inf, 0, 0})), none, 1.0f, O(bullet), "Argument 'from' is invalid"},
      {from, none, 1.0f, O(bullet), "Argument 'dir' must be non null"},
      {from, O(Vec({0, NAN, 0})), 1.0f, O(bullet), "Argument 'dir' is invalid"},
      {from, O(Vec({0, 0, 0})), 1.0f, O(bullet), "Argument 'dir' must be non zero"},
  };
  for (const auto &c : cases) {
    for (uint32_t fn : {kCastRay, kCastRayAsync}) {
      const kvlVAL result = Call(fn, {c.from, c.dir, F(c.distance), c.refine}, true);
      EXPECT_TRUE(result.GetTag() != kvlVAL_OBJECT || result.GetObject() == nullptr);
      const std::vector<std::string> logged = Logged("kvl/errors");
      ASSERT_FALSE(logged.empty());
      if (c.message)
        EXPECT_EQ(logged.back(), c.message);
      else
        EXPECT_EQ(logged.back(),
                  "Given refine is invalid, error = <Refine must have at least one geometry type turned on (see "
                  "stateObjUsrIncl for C++, cdtOn... for KVL)>");
    }
  }
  EXPECT_EQ(gsKvlAsyncRequests()->PendingCount(), 0);

  // The parabolic forms: the synchronous one tests its distance, the
  // asynchronous one does not; both test the acceleration last.
  const kvlVAL gravity = O(Vec({0, -10, 0}));
  Call(kParabola, {from, dir, gravity, F(0.1f), F(0.0f), O(bullet)}, true);
  EXPECT_EQ(Logged("kvl/errors").back(), "Argument 'distance' greater than zero");
  Call(kParabolaAsync, {from, dir, gravity, F(0.1f), F(0.0f), O(bullet)});
  EXPECT_EQ(gsKvlAsyncRequests()->PendingCount(), 1);
  Call(kParabolaAsync, {from, O(Vec({0, 0, 0})), gravity, F(0.1f), F(0.0f), O(bullet)}, true);
  EXPECT_EQ(Logged("kvl/errors").back(), "Argument 'dir' must be non zero");
  for (uint32_t fn : {kParabola, kParabolaAsync}) {
    Call(fn, {from, dir, none, F(0.1f), F(5.0f), O(bullet)}, true);
    EXPECT_EQ(Logged("kvl/errors").back(), "Argument 'gravity' must be non null");
    Call(fn, {from, dir, O(Vec({0, inf, 0})), F(0.1f), F(5.0f), O(bullet)}, true);
    EXPECT_EQ(Logged("kvl/errors").back(), "Argument 'gravity' is invalid");
  }
}

TEST_F(GsKvlCdtTest, RayAndSweepAnswerWithACdtInfo) {
  world.AddStaticBox({10, -1, -1}, {11, 1, 1}, 1u << 5);
  world.AddStaticBox({5, -1, -1}, {6, 1, 1}, 1u << 0);  // a category the filter does not see
  const kvlVAL from = O(Vec({0, 0, 0}));
  kvlVAL hit = Call(kCastRay, {from, O(Vec({2, 0, 0})), F(20.0f), O(bullet)});
  ASSERT_NE(hit.GetObject(), nullptr);
  EXPECT_EQ(hit.GetObject()->GetClass(), info);
  EXPECT_TRUE(Member(hit, kIsValid).GetBool());
  EXPECT_EQ(VecOf(Member(hit, kGetOrigin)).x, 10.0f);
  EXPECT_EQ(VecOf(Member(hit, kGetNormal)).x, -1.0f);
  EXPECT_EQ(VecOf(Member(hit, kGetDirection)).x, 1.0f);  // normalised
  EXPECT_EQ(Member(hit, kGetObjIndex).GetInt(), 0);
  EXPECT_TRUE(Member(hit, kIsOnWpnBullet).GetBool());
  EXPECT_EQ(Member(hit, kGetInstObj).GetObject(), nullptr);  // static geometry

  // The sweep meets the box a radius earlier.
  kvlVAL swept = Call(kCastSphere, {from, O(Vec({1, 0, 0})), F(20.0f), F(0.5f), O(bullet)});
  EXPECT_FLOAT_EQ(HitDistance(swept), 9.5f);

  // A miss: no hit, unset vectors read null, no object index.
  kvlVAL miss = Call(kCastRay, {from, O(Vec({1, 0, 0})), F(5.0f), O(bullet)});
  ASSERT_NE(miss.GetObject(), nullptr);
  EXPECT_FALSE(Member(miss, kIsValid).GetBool());
  EXPECT_EQ(Member(miss, kGetOrigin).GetObject(), nullptr);
  EXPECT_EQ(Member(miss, kGetNormal).GetObject(), nullptr);
  EXPECT_EQ(Member(miss, kGetObjIndex).GetInt(), -1);
  EXPECT_EQ(VecOf(Member(miss, kGetDirection)).x, 1.0f);  // the direction is always set

  // The vars: a null value changes nothing, a vector sets and clears the flag.
  const kvlOBJ_REF missObject = kvlObjRefMake(miss.GetObject());
  EXPECT_FALSE(missObject->SetVarByHash(kvlNameHash("origin"), O(kvlOBJ_REF())));
  EXPECT_EQ(Member(miss, kGetOrigin).GetObject(), nullptr);
  EXPECT_FALSE(missObject->SetVarByHash(kvlNameHash("origin"), O(Vec({1, 2, 3}))));
  EXPECT_EQ(VecOf(Member(miss, kGetOrigin)).y, 2.0f);

  // No material database: "" and the error.
  kvlVAL material;
  EXPECT_TRUE(CallMember(kvlObjRefMake(hit.GetObject()), kMaterialName, {}, material));
  EXPECT_EQ(Logged("kvl/errors").back(), "Material database is empty. Failed to retrieve material");
}

// A new record reads empty; a zero direction is stored as it is and reads
// back, not null; a copy of a record keeps which vectors are set.
TEST_F(GsKvlCdtTest, NewRecordsReadEmptyAndCopiesKeepTheirUnsetFlags) {
  const kvlOBJ_REF fresh = Make(info);
  const kvlVAL freshValue = O(fresh);
  for (uint32_t vector : {kGetOrigin, kGetNormal, kGetDirection, kGetInstObj})
    EXPECT_EQ(Member(freshValue, vector).GetObject(), nullptr) << std::hex << vector;
  EXPECT_FALSE(Member(freshValue, kIsValid).GetBool());
  EXPECT_EQ(Member(freshValue, kGetObjIndex).GetInt(), -1);

  EXPECT_FALSE(fresh->SetVarByHash(kvlNameHash("direction"), O(Vec({0, 0, 0}))));
  const kvlVAL zero = Member(freshValue, kGetDirection);
  ASSERT_NE(zero.GetObject(), nullptr);
  EXPECT_EQ(VecOf(zero).x, 0.0f);
  EXPECT_EQ(VecOf(zero).y, 0.0f);

  kvlCDT_INFO record;
  record.normal = m3dV{0, 1, 0};
  record.normalUnset = 0;
  const kvlVAL copy = O(gsKvlMakeCdtInfo(record));
  EXPECT_EQ(Member(copy, kGetOrigin).GetObject(), nullptr);
  EXPECT_EQ(Member(copy, kGetDirection).GetObject(), nullptr);
  ASSERT_NE(Member(copy, kGetNormal).GetObject(), nullptr);
  EXPECT_EQ(VecOf(Member(copy, kGetNormal)).y, 1.0f);
}

// All layers on, then Clear: the tests the filter makes are forgotten, the
// layers it takes are kept; a new filter takes nothing and is invalid.
TEST_F(GsKvlCdtTest, ClearKeepsTheLayersAndANewFilterIsInvalid) {
  const kvlOBJ_REF filter = Make(refine);
  kvlCDT_REFINE *native = gsKvlCdtRefineOf(filter);
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native->stateObjUsrIncl, 0u);
  EXPECT_EQ(native->layerBits, 0u);
  Call(kCastRay, {O(Vec({0, 0, 0})), O(Vec({1, 0, 0})), F(5.0f), O(filter)}, true);
  EXPECT_EQ(Logged("kvl/errors").back().rfind("Given refine is invalid", 0), 0u);

  kvlVAL ignored;
  ASSERT_FALSE(CallMember(filter, kSetAllLayers, {}, ignored));
  EXPECT_EQ(native->layerBits, 0xffffffu);
  const kvlOBJ_REF set = Make(layers);
  cdtLAYER_SET *block = kvlGetNative<gsKVL_CDT_LAYERS_HOST>(set)->layers.set;
  native->SetLayerSet(block);
  native->stateObjUsrIncl = 1u << 5;
  native->ignore.Add(3);
  ASSERT_FALSE(CallMember(filter, kClear, {}, ignored));
  EXPECT_EQ(native->stateObjUsrIncl, 0u);
  EXPECT_EQ(native->ignore.Length(), 0);
  EXPECT_EQ(native->layerBits, 0xffffffu);
  EXPECT_EQ(native->GetLayerSet(), block);
}

// With a material database the name comes from the hit object's own game
// material, else from its part's database entry; a miss names nothing.
TEST_F(GsKvlCdtTest, TheMaterialNamePrefersTheObjectsGameMaterial) {
  mtlMTL_MNG &materials = mtlMTL_MNG::Get();
  materials.Reset();
  scnPART parts[1];
  parts[0].materialId = materials.FindOrAddByName("rock", "", "", "");
  scnOBJ object;
  object.parts = parts;
  object.partTableCount = 1;
  const struct {
    const char *props;
    bool hit;
    const char *want;
  } cases[] = {
      {"game_material\ntype\nsand\n", true, "sand"},
      {"end_effect_type\ntype\nmetal\n", true, "rock"},  // only the game material counts here
      {nullptr, true, "rock"},
      {"game_material\ntype\nsand\n", false, ""},
  };
  for (const auto &c : cases) {
    object.userProps = c.props;
    kvlCDT_INFO record;
    if (c.hit) record.info.Fill(nullptr, &object, 1.0f, {0, 0, 0}, 0, cdtINFO_HAS_OBJ | cdtINFO_PART_MATERIAL, 0, 0);
    const kvlOBJ_REF info = gsKvlMakeCdtInfo(record);
    kvlVAL name;
    ASSERT_FALSE(CallMember(info, kMaterialName, {}, name)) << LastError();
    EXPECT_STREQ(name.GetString().CStr(), c.want) << (c.props ? c.props : "(none)");
  }
  materials.Reset();
}

TEST_F(GsKvlCdtTest, ParabolaStepsFromTheFirstStepAndStopsAfterAHundredSegments) {
  world.AddStaticBox({-100, -20, -100}, {100, -10, 100}, 1u << 5);  // the ground, 10 below
  const kvlVAL from = O(Vec({0, 0, 0})), velocity = O(Vec({1, 0, 0})), gravity = O(Vec({0, -2, 0}));
  // Step 0 takes steps of 1: the path x = t, y = -t^2 reaches y = -10 between t = 3 and t = 4.
  kvlVAL hit = Call(kParabola, {from, velocity, gravity, F(0.0f), F(100.0f), O(bullet)});
  ASSERT_TRUE(Member(hit, kIsValid).GetBool());
  const m3dV point = VecOf(Member(hit, kGetOrigin));
  EXPECT_GT(point.x, 3.0f);
  EXPECT_LT(point.x, 4.0f);
  EXPECT_FLOAT_EQ(point.y, -10.0f);
  const m3dV segmentDir = VecOf(Member(hit, kGetDirection));
  EXPECT_LT(segmentDir.y, -0.9f);  // the hitting segment's direction, falling steeply

  // Flat and slow: 100 segments of 0.01 never reach anything.
  kvlVAL none = Call(kParabola, {from, velocity, O(Vec({0, 0, 0})), F(0.01f), F(1000.0f), O(bullet)});
  EXPECT_FALSE(Member(none, kIsValid).GetBool());
  EXPECT_EQ(Member(none, kGetDirection).GetObject(), nullptr);  // no segment hit: left unset
  EXPECT_TRUE(WasLogged("engine/cdt", "ShootParabolicRay: 'shootrays per query' limit reached (100)"));
}

TEST_F(GsKvlCdtTest, AllHitsSortInstancesAndPutTheStaticHitLast) {
  world.AddStaticBox({10, -5, -5}, {11, 5, 5}, 1u << 5);
  world.AddInstSphere({7, 0, 0}, 0.5f, 1u << 5, 1);
  world.AddInstSphere({3, 0, 0}, 0.5f, 1u << 5, 1);
  world.AddInstSphere({5, 0, 0}, 0.5f, 1u << 5, 1);
  world.AddInstSphere({12, 0, 0}, 0.5f, 1u << 5, 1);  // behind the wall
  world.AddInstSphere({4, 0, 0}, 0.5f, 1u << 5, 2);   // a layer the filter does not take
  kvlCDT_REFINE *filter = gsKvlCdtRefineOf(bullet);
  filter->layerBits = 1;
  const kvlVAL from = O(Vec({0, 0, 0})), dir = O(Vec({1, 0, 0}));
  const struct {
    int32_t maxHits;
    std::vector<float> distances;
  } cases[] = {{-1, {2.5f, 4.5f, 6.5f, 10.0f}}, {0, {2.5f, 10.0f}}, {2, {2.5f, 4.5f, 10.0f}}};
  for (const auto &c : cases) {
    kvlVAL all = Call(kRayAll, {from, dir, F(50.0f), O(bullet), I(c.maxHits)});
    kvlARRAY *items = kvlArrayFromRef(kvlObjRefMake(all.GetObject()));
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->Count(), int32_t(c.distances.size())) << c.maxHits;
    for (int32_t i = 0; i < items->Count(); ++i) {
      EXPECT_EQ(items->At(i)->GetObject()->GetClass(), info);
      EXPECT_FLOAT_EQ(HitDistance(*items->At(i)), c.distances[i]) << c.maxHits << " " << i;
    }
    EXPECT_EQ(kvlGetNative<gsKVL_CDT_INFO_HOST>(items->At(items->Count() - 1)->GetObject())->record.info.instIndex,
              -1);  // the static hit
  }
  // The caller's filter is not changed by the collecting copies.
  EXPECT_EQ(filter->flags, 0u);
}

TEST_F(GsKvlCdtTest, AsyncQueriesCompleteAtTheNextScriptFrameInOrder) {
  world.AddStaticBox({10, -1, -1}, {11, 1, 1}, 1u << 5);
  const kvlVAL from = O(Vec({0, 0, 0})), dir = O(Vec({1, 0, 0}));
  const kvlVAL ray = Call(kCastRayAsync, {from, dir, F(20.0f), O(bullet)});
  const kvlVAL sphere = Call(kCastSphereAsync, {from, dir, F(20.0f), F(1.0f), O(bullet)});
  const kvlVAL parabola =
      Call(kParabolaAsync, {from, dir, O(Vec({0, 0, 0})), F(1.0f), F(30.0f), O(bullet)});
  const kvlVAL all = Call(kRayAllAsync, {from, O(Vec({0, 1, 0})), F(20.0f), O(bullet), I(-1)});
  const kvlVAL futures[] = {ray, sphere, parabola, all};
  for (const kvlVAL &f : futures) {
    ASSERT_NE(FutureOf(f), nullptr);
    EXPECT_EQ(f.GetObject()->GetClass(), future);
    EXPECT_EQ(FutureOf(f)->state, 0);
  }
  gsKvlAsyncRequests()->RunFrameTask();  // the work runs; nothing completes yet
  EXPECT_EQ(FutureOf(ray)->state, 0);
  gsKvlAsyncRequestsFrame();  // the start of the next script frame
  for (const kvlVAL &f : futures) ASSERT_EQ(FutureOf(f)->state, 1);
  EXPECT_FLOAT_EQ(HitDistance(FutureOf(ray)->value), 10.0f);
  EXPECT_FLOAT_EQ(HitDistance(FutureOf(sphere)->value), 9.0f);
  EXPECT_FLOAT_EQ(VecOf(Member(FutureOf(parabola)->value, kGetOrigin)).x, 10.0f);
  kvlARRAY *none = kvlArrayFromRef(kvlObjRefMake(FutureOf(all)->value.GetObject()));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->Count(), 0);  // nothing above: an empty array
  EXPECT_EQ(gsKvlAsyncRequests()->PendingCount(), 0);
}

TEST_F(GsKvlCdtTest, PendingFuturesFailWhenTheLevelGoesOrTheyAreCancelled) {
  const kvlVAL from = O(Vec({0, 0, 0})), dir = O(Vec({1, 0, 0}));
  const kvlVAL cancelled = Call(kCastRayAsync, {from, dir, F(20.0f), O(bullet)});
  const kvlVAL a = Call(kCastRayAsync, {from, dir, F(20.0f), O(bullet)});
  const kvlVAL b = Call(kRayAllAsync, {from, dir, F(20.0f), O(bullet), I(3)});
  EXPECT_TRUE(gsKvlAsyncRequests()->Cancel(kvlObjRefMake(cancelled.GetObject())));
  EXPECT_FALSE(gsKvlAsyncRequests()->Cancel(kvlObjRefMake(cancelled.GetObject())));  // no longer pending
  EXPECT_EQ(FutureOf(cancelled)->state, 2);
  EXPECT_EQ(FutureOf(cancelled)->code, 0);
  EXPECT_EQ(FutureOf(cancelled)->message, "Cancelled");
  gsKvlClearAsyncRequests();
  for (const kvlVAL &f : {a, b}) {
    EXPECT_EQ(FutureOf(f)->state, 2);
    EXPECT_EQ(FutureOf(f)->code, -1);
    EXPECT_EQ(FutureOf(f)->message, "Cancelled by gsKvlClearAsyncRequests");
  }
  EXPECT_EQ(gsKvlAsyncRequests()->PendingCount(), 0);
  gsKvlAsyncRequestsFrame();  // nothing left to complete
  EXPECT_EQ(FutureOf(a)->state, 2);
  // The filter object lived while the requests held it and is released now.
  EXPECT_EQ(bullet->GetRefCount(), 1u);
}

TEST_F(GsKvlCdtTest, LayersAreSharedWithTheFiltersThatUseThem) {
  kvlOBJ_REF set = Make(layers);
  kvlVAL ignored;
  // All 64 layers are reachable; a number past them wraps (67 is layer 3).
  for (int32_t layer : {3, 40, 63, 67}) ASSERT_FALSE(CallMember(set, kAddLayer, {I(layer)}, ignored));
  kvlVAL got;
  ASSERT_FALSE(CallMember(set, kGetLayers, {}, got));
  kvlARRAY *list = kvlArrayFromRef(kvlObjRefMake(got.GetObject()));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Count(), 3);
  EXPECT_EQ(list->At(0)->GetInt(), 3);
  EXPECT_EQ(list->At(1)->GetInt(), 40);
  EXPECT_EQ(list->At(2)->GetInt(), 63);

  // Setting an empty list keeps the mask.
  kvlTYPE_INFO intType;
  intType.InitInt();
  EXPECT_FALSE(set->SetVarByHash(kvlNameHash("layers"), O(kvlArrayCreateOfType(intType))));
  ASSERT_FALSE(CallMember(set, kGetLayers, {}, got));
  EXPECT_EQ(kvlArrayFromRef(kvlObjRefMake(got.GetObject()))->Count(), 3);

  // Two filters sharing the layers see a layer added later.
  const kvlOBJ_REF actor = Make(vec3);
  world.AddInstSphere({5, 0, 0}, 1.0f, 1u << 5, 1u << 7, actor);
  kvlOBJ_REF first = Refine(1u << 5, 0), second = Refine(1u << 5, 0);
  gsKvlCdtRefineOf(first)->SetLayerSet(kvlGetNative<gsKVL_CDT_LAYERS_HOST>(set)->layers.set);
  kvlVAL second2;
  ASSERT_FALSE(CallMember(first, kClone, {}, second2));  // the clone shares the set too
  second = kvlObjRefMake(second2.GetObject());
  const kvlVAL from = O(Vec({0, 0, 0})), dir = O(Vec({1, 0, 0}));
  EXPECT_FALSE(Member(Call(kCastRay, {from, dir, F(20.0f), O(second)}), kIsValid).GetBool());
  ASSERT_FALSE(CallMember(set, kAddLayer, {I(7)}, ignored));
  for (const kvlOBJ_REF &r : {first, second}) {
    kvlVAL hit = Call(kCastRay, {from, dir, F(20.0f), O(r)});
    EXPECT_TRUE(Member(hit, kIsValid).GetBool());
    EXPECT_EQ(Member(hit, kGetInstObj).GetObject(), actor.Get());
  }
  // Ignoring the actor's geometry hides it; a null geometry is refused.
  ASSERT_FALSE(CallMember(first, kAddIgnore, {O(actor)}, ignored));
  EXPECT_FALSE(Member(Call(kCastRay, {from, dir, F(20.0f), O(first)}), kIsValid).GetBool());
  EXPECT_TRUE(CallMember(first, kAddIgnore, {O(kvlOBJ_REF())}, ignored));
  EXPECT_EQ(Logged("kvl/errors").back(), "Geom is null reference. Check method argument");
  ASSERT_FALSE(CallMember(first, kRemoveIgnore, {O(actor)}, ignored));
  EXPECT_TRUE(Member(Call(kCastRay, {from, dir, F(20.0f), O(first)}), kIsValid).GetBool());

  // The bit vars reach the category mask.
  EXPECT_FALSE(first->SetVarByHash(kvlNameHash("cdtOnPlrMove"), B(true)));
  EXPECT_EQ(gsKvlCdtRefineOf(first)->stateObjUsrIncl, (1u << 5) | 1u);
  EXPECT_FALSE(first->SetVarByHash(kvlNameHash("cdtOnWpnBullet"), B(false)));
  EXPECT_EQ(gsKvlCdtRefineOf(first)->stateObjUsrIncl, 1u);
  kvlVAL bit;
  EXPECT_FALSE(first->GetVarByHash(kvlNameHash("cdtOnPlrMove"), bit));
  EXPECT_TRUE(bit.GetBool());
}

TEST_F(GsKvlCdtTest, BoxActorAndSweepQueries) {
  kvlOBJ_REF actors[5];
  for (int32_t i = 0; i < 5; ++i) {
    actors[i] = Make(vec3);
    world.AddInstSphere({float(i), 0, 0}, 0.25f, 1u << 5, 1, actors[i], i == 1 ? 0x10 : 0);
  }
  kvlOBJ_REF aabb = Make(box);
  kvlGetNative<TEST_BOX_HOST>(aabb)->lo = m3dV{-1, -1, -1};
  kvlGetNative<TEST_BOX_HOST>(aabb)->hi = m3dV{10, 1, 1};
  kvlVAL found = Call(kActorsInBox, {O(aabb), O(bullet), I(3)});
  kvlARRAY *list = kvlArrayFromRef(kvlObjRefMake(found.GetObject()));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Count(), 3);
  EXPECT_EQ(list->At(0)->GetObject(), actors[0].Get());
  EXPECT_EQ(list->At(1)->GetObject(), actors[2].Get());  // instance 1 carries a skip flag

  const struct {
    kvlVAL box, refine;
    int32_t max;
    const char *message;
  } failures[] = {{O(aabb), O(bullet), 0, "Argument 'maxCount' should be positive but get: 0"},
                  {O(kvlOBJ_REF()), O(bullet), 2, "Argument 'aabb' is null"},
                  {O(aabb), O(kvlOBJ_REF()), 2, "Argument 'refine' is null"}};
  for (const auto &f : failures) {
    const kvlVAL none = Call(kActorsInBox, {f.box, f.refine, I(f.max)}, true);
    EXPECT_TRUE(none.GetTag() != kvlVAL_OBJECT || none.GetObject() == nullptr);
    EXPECT_EQ(Logged("kvl/errors").back(), f.message);
  }

  // One actor's sphere query.
  kvlVAL near = Call(kActorSphere, {O(actors[2]), O(bullet), O(Vec({2, 0.5f, 0})), F(0.5f)});
  ASSERT_NE(near.GetObject(), nullptr);
  EXPECT_TRUE(Member(near, kIsValid).GetBool());
  EXPECT_EQ(Member(near, kGetDirection).GetObject(), nullptr);
  EXPECT_EQ(Call(kActorSphere, {O(Make(vec3)), O(bullet), O(Vec({2, 0, 0})), F(0.5f)}).GetObject(), nullptr);
  Call(kActorSphere, {O(actors[2]), O(bullet), O(Vec({2, 0, 0})), F(0.0f)}, true);
  EXPECT_EQ(Logged("kvl/errors").back(), "Argument 'radius' should be positive but get: 0.000000");

  // A sphere swept against an oriented box: the distance, or -1 on a miss.
  kvlOBJ_REF obb = Make(transform);
  kvlGetNative<TEST_BOX_HOST>(obb)->lo = m3dV{10, 0, 0};
  kvlGetNative<TEST_BOX_HOST>(obb)->hi = m3dV{1, 0, 0};
  const kvlVAL size = O(Vec({1, 1, 1}));
  EXPECT_FLOAT_EQ(Call(kSweepObb, {O(Vec({0, 0, 0})), F(0.5f), O(Vec({1, 0, 0})), F(20.0f), O(obb), size})
                      .GetFloat(),
                  8.5f);
  EXPECT_EQ(Call(kSweepObb, {O(Vec({0, 0, 0})), F(0.5f), O(Vec({0, 1, 0})), F(20.0f), O(obb), size}).GetFloat(),
            -1.0f);
  Call(kSweepObb, {O(Vec({0, 0, 0})), F(0.5f), O(Vec({1, 0, 0})), F(20.0f), O(obb), O(Vec({INFINITY, 1, 1}))},
       true);
  EXPECT_EQ(Logged("kvl/errors").back(), "Argument 'size' is not valid");

  // The scene's bounds; no scene: actors can't be asked for.
  kvlVAL bounds = Call(kBounds, {});
  kvlARRAY *corners = kvlArrayFromRef(kvlObjRefMake(bounds.GetObject()));
  ASSERT_NE(corners, nullptr);
  EXPECT_EQ(VecOf(*corners->At(0)).x, -0.25f);
  EXPECT_EQ(VecOf(*corners->At(1)).x, 4.25f);
  cdtSetScene(nullptr);
  Call(kActorsInBox, {O(aabb), O(bullet), I(2)}, true);
  EXPECT_EQ(Logged("kvl/errors").back(), "Trying to get actors while no scene present");
}

TEST(CdtStandinWorld, BoxQueriesWriteNoMoreThanTheBufferHolds) {
  cdtSTANDIN_WORLD world;
  for (int32_t i = 0; i < 300; ++i) world.AddInstSphere({float(i), 0, 0}, 0.5f, 1, 1);
  cdtREFINE all(0, 1, 1, -1);
  uint16_t buffer[101];
  buffer[100] = 0xbeef;
  EXPECT_EQ(world.QueryBox({-1, -1, -1}, {1000, 1, 1}, all, buffer, 100), 100);
  EXPECT_EQ(buffer[100], 0xbeef);
  EXPECT_EQ(buffer[99], 99);
}

}  // namespace

namespace {

// The whole library starts and stops over a live system, and binds a
// function of every group.
TEST_F(KvlFixture, EngineScriptLibraryStartsAndStops) {
  ASSERT_TRUE(gsKvlLibInit());
  EXPECT_TRUE(gsKvlLibStarted());
  EXPECT_NE(gsKvlAsyncRequests(), nullptr);
  // Declarations "f() : void": the native that takes none and returns
  // nothing binds, the others are refused by their argument count, and the
  // scene bounds and the current time by their results (an array, a
  // DateTime).
  const struct {
    uint32_t hash;
    bool binds;
  } cases[] = {{0x5f0ceb87u, false}, {0xe15c2d0fu, false}, {0xac5b4059u, true}, {0xa05a9d9eu, false},
               {0x1a9b06e6u, false}, {0x21137bb1u, false}};
  for (const auto &c : cases) {
    kvlNATIVE_FUNCTION *fn = nullptr;
    sys->GetGlobalClass()->AddNativeFunction("f", c.hash, &fn);
    kvlFUNC_DECL *decl = new kvlFUNC_DECL(dsStrIdFromCStr("f"));
    kvlTYPE_INFO none;
    none.InitVoid();
    decl->SetReturnType(none);  // "f() : void", as a script declares it
    fn->SetDecl(decl);
    sys->AddPendingFunction(c.hash, fn, sys->GetPendingModule("test"));
    sys->CommitLinked();
    EXPECT_EQ(fn->thunk != nullptr, c.binds) << std::hex << c.hash;
  }
  gsKvlLibDone();
  EXPECT_FALSE(gsKvlLibStarted());
  EXPECT_EQ(gsKvlAsyncRequests(), nullptr);
}

}  // namespace
