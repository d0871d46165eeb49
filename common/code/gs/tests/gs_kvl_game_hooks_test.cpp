// The engine script library over the game library's own value classes: the
// script system step installs the value hooks and starts the library, a
// collision query hands back a real Vector3d, and an asynchronous query's
// future completes at the next frame.
#include <tuple>

#include "gs/app/gs_engine_startup.h"
#include "gs/app/gs_frame.h"
#include "gs/app/gs_frame_tasks.h"
#include "gs/collision/cdt_standin_world.h"
#include "gs/kvl/gs_kvl_lib.h"
#include "gs/kvl/gs_kvl_lib_async.h"
#include "gs/kvl/gs_kvl_water_query.h"
#include "kvl_game/binding/kvl_game_binding.h"
#include "kvl_game/futures/kvl_future.h"
#include "kvl_game/tests/kvl_game_runtime_test_util.h"
#include "kvl_game/values/kvl_game_box_color.h"
#include "kvl_game/values/kvl_game_vectors.h"

namespace {

constexpr uint32_t kCastRay = 0xa05a9d9e, kCastRayAsync = 0x290d81b4, kGetOrigin = 0xb25d2b00;

class GsKvlGameHooks : public KvlGameRuntimeFixture {
protected:
  void SetUp() override {
    KvlGameRuntimeFixture::SetUp();
    kvlTYPE_INFO floatType;
    floatType.InitFloat();
    vec3 = NewClass("Vector3d");
    for (const char *v : {"x", "y", "z"}) vec3->AddNativeVar(v, floatType);
    Commit(vec3);
    kvlCLASS *color = NewClass("Color");
    for (const char *v : {"r", "g", "b", "a"}) color->AddNativeVar(v, floatType);
    Commit(color);
    DeclareClass("Future", {{"HasResult", 0}, {"GetResult", 0}, {"AddCallback", 1}, {"AddErrback", 1}, {"Cancel", 1}});
    DeclareClass("Promise", {{"SetResult", 1}, {"SetError", 2}, {"CreateFuture", 1}});
    gsKvlSetPromiseMaker(&kvlPromiseMake);
    ASSERT_TRUE(gsKvlSystemStepInit());

    kvlTYPE_INFO vecType;
    vecType.InitClass(vec3);
    kvlCLASS *info = NewClass("CdtInfo");
    info->AddNativeFunction("GetOrigin", kGetOrigin);
    for (const char *v : {"origin", "normal", "direction"}) info->AddNativeVar(v, vecType);
    Commit(info);
    refineClass = NewClass("CdtRefine");
    kvlTYPE_INFO boolType;
    boolType.InitBool();
    for (const char *v : {"cdtOnPlrMove", "cdtOnWpnBullet", "cdtOnAbilityProjectile"})
      refineClass->AddNativeVar(v, boolType);
    Commit(refineClass);
    // The two casts declared with the types their signature checks expect.
    kvlTYPE_INFO infoType, refineType, futureType;
    infoType.InitClass(info);
    refineType.InitClass(refineClass);
    futureType.InitClass(*sys->FindClassByName("Future"));
    for (const auto &[name, key, result] : {std::tuple{"CdtCastRay", kCastRay, infoType},
                                            std::tuple{"CdtCastRayAsync", kCastRayAsync, futureType}}) {
      kvlNATIVE_DECLARER d(sys->GetGlobalClass(), key, name);
      d.AddArgument("from", vecType);
      d.AddArgument("dir", vecType);
      d.AddArgument("distance", floatType);
      d.AddArgument("refine", refineType);
      d.SetReturnType(result);
      d.Finish();
      sys->AddPendingFunction(key, d.GetFunction(), sys->GetPendingModule("lib"));
      sys->CommitLinked();
    }

    world.AddStaticBox({10, -1, -1}, {11, 1, 1}, 1u << 5);
    cdtSetScene(&world);
    bullet = Make(refineClass);
    kvlCDT_REFINE *filter = gsKvlCdtRefineOf(bullet);
    ASSERT_NE(filter, nullptr);
    filter->stateObjUsrIncl = 1u << 5;
    filter->layerBits = 0xffffff;
  }
  void TearDown() override {
    cdtSetScene(nullptr);
    bullet.Reset();
    gsKvlSystemStepDone();
    gsKvlSetPromiseMaker(nullptr);
    KvlGameRuntimeFixture::TearDown();
  }

  static m3dV Origin(const kvlOBJ_REF &info) {
    kvlVAL origin;
    EXPECT_FALSE(info->CallFunctionByHash(kGetOrigin, 0, nullptr, &origin)) << Pending();
    const kvlVECTOR_3D *v = kvlOBJ<kvlVECTOR_3D>(origin.GetObjRef()).Host();
    EXPECT_NE(v, nullptr) << "the origin is not a Vector3d";
    return v ? v->V() : m3dV{-1, -1, -1};
  }
  kvlVAL Cast(uint32_t key, const kvlOBJ_REF &from, bool expectError = false) {
    const kvlOBJ_REF dir = kvlGameMakeVector3({1, 0, 0}).ref;
    kvlVAL result;
    const char *name = key == kCastRay ? "CdtCastRay" : "CdtCastRayAsync";
    EXPECT_EQ(CallGlobal(name, {Obj(from), Obj(dir), Float(20.0f), Obj(bullet)}, &result, key), expectError)
        << Pending();
    return result;
  }

  cdtSTANDIN_WORLD world;
  kvlCLASS *vec3 = nullptr, *refineClass = nullptr;
  kvlOBJ_REF bullet;
};

TEST_F(GsKvlGameHooks, CollisionQueriesReadAndMakeTheGameLibrarysVectors) {
  EXPECT_TRUE(gsKvlLibStarted());
  const kvlVAL info = Cast(kCastRay, kvlGameMakeVector3({0, 0, 0}).ref);
  ASSERT_EQ(info.GetTag(), kvlVAL_OBJECT);
  const m3dV origin = Origin(info.GetObjRef());
  EXPECT_FLOAT_EQ(origin.x, 10.0f);
  EXPECT_FLOAT_EQ(origin.y, 0.0f);
  // An object of another class is not read as a vector.
  Cast(kCastRay, bullet, true);
  EXPECT_NE(Pending().find("Argument 'from' must be non null"), std::string::npos) << Pending();
  // Colours are read on their own 0..255 scale, alpha first.
  kvlOBJ_REF color = Make(kvlCOLOR::Class().Get());
  kvlCOLOR *c = kvlOBJ<kvlCOLOR>(color).Host();
  ASSERT_NE(c, nullptr);
  c->a = 255, c->r = 10, c->g = 20, c->b = 30;
  float argb[4] = {0, 0, 0, 0};
  ASSERT_TRUE(gsKvlValueHooks().readColor(color, argb));
  EXPECT_EQ((std::vector<float>{argb[0], argb[1], argb[2], argb[3]}), (std::vector<float>{255, 10, 20, 30}));
  EXPECT_FALSE(gsKvlValueHooks().readColor(bullet, argb));
}

TEST_F(GsKvlGameHooks, AsyncQueryFutureCompletesAtTheNextFrame) {
  // Scripts get a Future, as the query declares, not the promise behind it.
  const kvlVAL future = Cast(kCastRayAsync, kvlGameMakeVector3({0, 0, 0}).ref);
  ASSERT_NE(kvlFutureOf(future.GetObjRef()), nullptr);
  ASSERT_FALSE(Call(future.GetObjRef(), "AddCallback", {Obj(ValueDelegate())})) << Pending();
  EXPECT_TRUE(notes().empty());
  EXPECT_EQ(gsKvlAsyncRequests()->PendingCount(), 1);

  gsUpdateFrame();
  EXPECT_EQ(notes(), std::vector<std::string>{"object"});
  EXPECT_EQ(gsKvlAsyncRequests()->PendingCount(), 0);
  kvlVAL result;
  ASSERT_FALSE(Call(future.GetObjRef(), "GetResult", {}, &result)) << Pending();
  EXPECT_FLOAT_EQ(Origin(result.GetObjRef()).x, 10.0f);
  gsUpdateFrame();
  EXPECT_EQ(notes().size(), 1u);  // nothing completes twice

  // Cancelling a pending query's future drops the request and fails the future.
  const kvlVAL cancelled = Cast(kCastRayAsync, kvlGameMakeVector3({0, 0, 0}).ref);
  ASSERT_FALSE(Call(cancelled.GetObjRef(), "AddErrback", {Obj(ErrorDelegate())})) << Pending();
  kvlVAL accepted;
  ASSERT_FALSE(Call(cancelled.GetObjRef(), "Cancel", {Null()}, &accepted)) << Pending();
  EXPECT_EQ(Show(accepted), "true");
  EXPECT_EQ(notes().back(), "error 0 'Cancelled'");
  EXPECT_EQ(gsKvlAsyncRequests()->PendingCount(), 0);

  // The step's teardown fails what is still pending and takes its hooks and
  // frame entry away.
  const kvlVAL pending = Cast(kCastRayAsync, kvlGameMakeVector3({0, 0, 0}).ref);
  ASSERT_FALSE(Call(pending.GetObjRef(), "AddErrback", {Obj(ErrorDelegate())})) << Pending();
  const int32_t entries = gsGetFrameHub().processFrame.Count();
  gsKvlSystemStepDone();
  EXPECT_EQ(gsGetFrameHub().processFrame.Count(), entries - 1);
  EXPECT_EQ(gsKvlValueHooks().readVector3d, nullptr);
  EXPECT_EQ(gsKvlAsyncRequests(), nullptr);
  EXPECT_EQ(notes().back(), "error -1 'Cancelled by gsKvlClearAsyncRequests'");
}

TEST_F(GsKvlGameHooks, APromiseIsCompletedOnce) {
  const gsKVL_VALUE_HOOKS &hooks = gsKvlValueHooks();
  const kvlOBJ_REF promise = kvlPromiseMake();
  ASSERT_FALSE(promise.IsNull());
  EXPECT_TRUE(hooks.completeFuture(promise, Int(7)));
  // A second outcome would overwrite the first unheard.
  EXPECT_FALSE(hooks.completeFuture(promise, Int(8)));
  EXPECT_FALSE(hooks.failFuture(promise, 1, "late"));
  EXPECT_EQ(Show(kvlPromiseStateOf(promise)->GetValue()), "7");
  // Objects that are not promises are refused.
  EXPECT_FALSE(hooks.completeFuture(bullet, Int(1)));
  EXPECT_TRUE(hooks.makeFuture(bullet, {}).IsNull());
}

}  // namespace

namespace {

TEST_F(GsKvlGameHooks, TransformsAreMadeAndReadBackThroughTheGameLibrary) {
  kvlCLASS *transform = Commit(NewClass("Transform3d"));
  ASSERT_NE(transform, nullptr);
  const m3dV axes[3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 2}};
  const kvlOBJ_REF made = gsKvlValueHooks().makeTransform(axes, m3dV{4, 5, 6});
  ASSERT_FALSE(made.IsNull());
  EXPECT_EQ(made->GetClass(), transform);
  m3dV back[3], position;
  ASSERT_TRUE(gsKvlValueHooks().readTransform(made, back, position));
  EXPECT_EQ(position.x, 4.0f);
  EXPECT_EQ(position.z, 6.0f);
  EXPECT_EQ(back[0].y, 1.0f);
  EXPECT_EQ(back[1].x, -1.0f);
  EXPECT_EQ(back[2].z, 2.0f);
}

}  // namespace
