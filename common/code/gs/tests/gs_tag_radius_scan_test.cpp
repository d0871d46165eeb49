// Tagged-object radius scan: the query core over a test world, and the
// request's round trip through the deferred-call queue into a script array.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/ds/ds_deferred_call.h"
#include "gs/scan/gs_tag_radius_scan.h"
#include "kvl/runtime/kvl_array.h"
#include "kvl/runtime/kvl_runtime.h"

namespace {

// A world of script objects with optional positions and tags.
struct TEST_WORLD : gsTAG_SCAN_WORLD {
  std::map<kvlOBJECT *, m3dV> positions;
  std::multimap<std::string, kvlOBJECT *> tags;
  kvlOBJECT *actor = nullptr;  // the one object accepted as origin

  void CollectTagged(const dsSTRING &tag, dsARRAY<kvlOBJECT *> &out) const override {
    auto range = tags.equal_range(tag.CStr());
    for (auto it = range.first; it != range.second; ++it) out.Add(it->second);
  }
  bool GetOriginPosition(kvlOBJECT *origin, m3dV &out) const override {
    return origin == actor && GetPosition(origin, out);
  }
  bool GetPosition(kvlOBJECT *candidate, m3dV &out) const override {
    auto it = positions.find(candidate);
    if (it == positions.end()) return false;
    out = it->second;
    return true;
  }
};

class TagRadiusScan : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(kvlSystemInit());
    sys = kvlGetSystem();
    for (int i = 0; i < 6; ++i) {
      kvlOBJ_REF o;
      ASSERT_FALSE(sys->MakeObj(nullptr, sys->GetObjectClass(), o));
      objs.push_back(o);
    }
    world.actor = objs[0].Get();
    world.positions[O(0)] = {1, 1, 1};
    world.positions[O(1)] = {1, 1, 4};   // 3 away
    world.positions[O(2)] = {2, 1, 1};   // 1 away
    world.positions[O(3)] = {1, 1, 1};   // at the origin
    world.positions[O(4)] = {9, 1, 1};   // 8 away
    for (int i : {1, 2, 3, 4, 5}) world.tags.insert({"crate", O(i)});  // 5 has no position
    world.tags.insert({"barrel", O(4)});
  }
  void TearDown() override {
    objs.clear();
    kvlSystemDone();
  }
  kvlOBJECT *O(int i) { return objs[i].Get(); }
  std::vector<kvlOBJECT *> Query(const char *tag, float radius, kvlOBJECT *origin = nullptr) {
    dsARRAY<kvlOBJECT *> out;
    out.Add(nullptr);  // replaced, not appended to
    gsTagRadiusQuery(world, origin ? origin : O(0), tag, radius, out);
    return std::vector<kvlOBJECT *>(out.begin(), out.end());
  }

  kvlSYSTEM *sys = nullptr;
  std::vector<kvlOBJ_REF> objs;
  TEST_WORLD world;
};

}  // namespace

TEST_F(TagRadiusScan, KeepsTaggedObjectsWithinTheRadiusNearestFirst) {
  using V = std::vector<kvlOBJECT *>;
  EXPECT_EQ(Query("crate", 3.0f), (V{O(3), O(2), O(1)}));  // the bound itself is inside
  EXPECT_EQ(Query("crate", 2.9f), (V{O(3), O(2)}));
  EXPECT_EQ(Query("crate", 0.0f), (V{O(3)}));               // only exactly at the origin
  EXPECT_EQ(Query("crate", 1e9f), (V{O(3), O(2), O(1), O(4)}));  // never the one without position
  EXPECT_EQ(Query("barrel", 100.0f), (V{O(4)}));
  EXPECT_EQ(Query("nothing", 100.0f), V{});
}

TEST_F(TagRadiusScan, RefusedOriginsGiveNothing) {
  EXPECT_TRUE(Query("crate", 100.0f, O(1)).empty());  // not an accepted actor
  world.positions.erase(O(0));
  EXPECT_TRUE(Query("crate", 100.0f).empty());
  world.positions[O(0)] = {1, 1, 1};
  kvlOBJ_REF origin = objs[0];
  ASSERT_TRUE(sys->DisposeObjRef(origin));
  EXPECT_TRUE(Query("crate", 100.0f).empty());
}

TEST_F(TagRadiusScan, RequestDeliversThroughTheDeferredQueue) {
  dsDEFERRED_CALL_QUEUE queue(1);
  kvlOBJ_REF requester;
  ASSERT_FALSE(sys->MakeObj(nullptr, sys->GetObjectClass(), requester));
  gsTAG_RADIUS_SCAN scan(requester, objs[0], "crate", 3.5f);
  scan.Run(world, queue, 41);  // not started: nothing runs
  EXPECT_EQ(queue.GetPendingCount(), 0);
  scan.Start();
  EXPECT_TRUE(scan.IsActive());
  scan.Run(world, queue, 42);
  EXPECT_FALSE(scan.IsActive());  // ran once and stopped
  EXPECT_FALSE(scan.HasResult());
  {
    dsDEFERRED_CALL_GUARD guard;
    queue.Execute(guard);
  }
  ASSERT_TRUE(scan.HasResult());
  EXPECT_EQ(scan.GetStamp(), 42u);
  kvlOBJ_REF array = scan.GetResults();
  kvlARRAY *a = kvlArrayFromRef(array);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->Count(), 3);
  const kvlOBJECT *expected[] = {O(3), O(2), O(1)};
  for (int32_t i = 0; i < 3; ++i) {
    kvlVAL v;
    ASSERT_FALSE(a->Get(i, v));
    EXPECT_EQ(v.GetObject(), expected[i]);
  }

  // A requester disposed before the result lands receives nothing.
  gsTAG_RADIUS_SCAN late(requester, objs[0], "crate", 3.5f);
  late.Start();
  late.Run(world, queue, 43);
  ASSERT_TRUE(sys->DisposeObjRef(requester));
  {
    dsDEFERRED_CALL_GUARD guard;
    queue.Execute(guard);
  }
  EXPECT_FALSE(late.HasResult());
  EXPECT_EQ(kvlArrayFromRef(late.GetResults())->Count(), 0);
}
