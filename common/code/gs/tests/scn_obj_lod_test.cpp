#include "gs/scene/scn_obj_lod.h"

#include <gtest/gtest.h>

#include "common/ap/ps/ps_array.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "gs/scene/scn_obj_geometry.h"

namespace {
objLOD_SETTINGS Settings(std::initializer_list<float> d) {
  objLOD_SETTINGS s;
  for (float v : d) s.distances.Add(v);
  return s;
}

// An apply that records what it was handed, as the scene object would see it.
class RECORDING_SELECTOR final : public objLOD_SELECTOR {
public:
  using objLOD_SELECTOR::objLOD_SELECTOR;
  bool Apply(int32_t level, float d, int32_t ctx, uint32_t extra, bool cmp) override {
    extraFlags = extra;
    compare = cmp;
    return objLOD_SELECTOR::Apply(level, d, ctx, extra, cmp);
  }
  uint32_t extraFlags = 0;
  bool compare = false;
};

struct LOD : ::testing::Test {
  void Make(int32_t levels, std::initializer_list<float> d) {
    obj.lodLevelCount = levels;
    state.Init(&obj);
    state.CopySettings(Settings(d));
  }
  int32_t Step(float d) {
    state.Update(d, 0, 0, 0, false);
    return state.selector->currentLevel;
  }
  void TearDown() override { objSetLodQualityHook(nullptr); }
  scnOBJ obj;
  objLOD_STATE state;
};
}  // namespace

TEST_F(LOD, LevelFromDistance) {
  Make(3, {10, 20});  // one level more than distances: the last is m
  ASSERT_NE(state.selector, nullptr);
  EXPECT_EQ(Step(5), 0);
  EXPECT_EQ(Step(25), 2);
  EXPECT_EQ(Step(5), 0);   // no hysteresis towards finer levels
  EXPECT_EQ(Step(15), 1);

  Make(2, {10, 20});  // as many levels as distances: beyond the last, none
  EXPECT_EQ(Step(25), -1);
  state.forcedLevel = 7;  // forced levels are limited to the mesh
  EXPECT_EQ(Step(25), 1);
  state.forcedLevel = -4;
  EXPECT_EQ(Step(25), 0);
  state.forcedLevel = -1;
  state.flags = objLOD_ALWAYS_FINEST;
  EXPECT_EQ(Step(15), 0);
}

TEST_F(LOD, HysteresisHoldsAQuarterUnitTowardsCoarserLevels) {
  Make(3, {10, 20});
  EXPECT_EQ(Step(5), 0);
  EXPECT_EQ(Step(10.1f), 0);
  EXPECT_EQ(Step(10.3f), 1);
}

TEST_F(LOD, QualityLowestLevelAndBias) {
  Make(4, {10, 20, 30});
  objLOD_SETTINGS s = Settings({10, 20, 30});
  s.lowest[0] = 0;
  s.lowest[2] = 1;
  state.CopySettings(s);
  objSetLodQualityHook([] { return 9; });  // clamped to quality 2
  EXPECT_EQ(Step(5), 1);   // not finer than the quality's lowest level
  s.bias = true;
  state.CopySettings(s);
  state.selector->currentLevel = -3;
  EXPECT_EQ(Step(15), 2);  // shifted by the lowest level
  EXPECT_EQ(Step(35), 3);
}

TEST_F(LOD, DisabledOwnersAndCompareFlag) {
  obj.lodLevelCount = 3;
  state.Init(&obj);
  delete state.selector;
  auto *sel = new RECORDING_SELECTOR(&obj);
  state.selector = sel;
  objLOD_SETTINGS s = Settings({10, 20});
  s.compare = true;
  s.extraFlags = 0x10;
  state.CopySettings(s);
  EXPECT_TRUE(state.Update(5, 0, 0, 0x100, false));
  EXPECT_EQ(sel->extraFlags, 0x111u);  // tables differ: bit 0
  EXPECT_FALSE(sel->compare);
  EXPECT_FALSE(state.LevelTablesMatch());
  obj.lodLevelCount = 2;
  EXPECT_TRUE(state.Update(5, 0, 0, 0, false));
  EXPECT_EQ(sel->extraFlags, 0x10u);
  EXPECT_TRUE(sel->compare);

  obj.flags = 0x8000;
  sel->currentLevel = -3;
  EXPECT_FALSE(state.Update(5, 0, 0, 0, false));
  EXPECT_EQ(sel->currentLevel, -3);
}

TEST_F(LOD, NoSelectorWhenTheOwnerForbidsIt) {
  obj.flags = scnOBJ_LOD_NO_SELECTOR;
  Make(3, {10});
  EXPECT_EQ(state.selector, nullptr);
  EXPECT_FALSE(state.Update(5, 0, 0, 0, false));  // no part states
}

// Three levels over six parts: level 0 shows parts 0-1 (and 5 as a second
// list), level 1 parts 2-3 (5 shared), level 2 part 4; index 9 lies outside
// the table and is skipped.
TEST_F(LOD, CopySettingsSetsThePartFlagsOfEveryLevelForTheChosenOne) {
  const int32_t l0a[] = {0, 1}, l0b[] = {5}, l1a[] = {2, 3}, l1b[] = {5, 9}, l2a[] = {4};
  const scnLOD_LIST lists0[] = {{l0a, 2}, {l0b, 1}}, lists1[] = {{l1a, 2}, {l1b, 2}}, lists2[] = {{l2a, 1}};
  const scnLOD_LEVEL levels[] = {{lists0, 2}, {lists1, 2}, {lists2, 1}};
  uint32_t flags[6] = {0x400, 0x400, 0x400, 0x400, 0x400, 0x400};  // other bits are kept
  obj.lodLevels = levels;
  obj.partFlags = flags;
  obj.partTableCount = 6;
  Make(3, {10, 20});

  const uint32_t M = scnPART_LOD_MAIN, H = scnPART_LOD_HIDDEN, C = scnPART_LOD_COARSE, K = 0x400;
  static const struct {
    int32_t chosen;
    uint32_t expect[6];
  } kCases[] = {
      // Fresh selector (level -3): every level hidden.
      {-3, {K | M | H, K | M | H, K | M | H | C, K | M | H | C, K | M | H | C, K | H | C}},
      {0, {K | M, K | M, K | M | H | C, K | M | H | C, K | M | H | C, K | C}},
      {1, {K | M | H, K | M | H, K | M | C, K | M | C, K | M | H | C, K | C}},
      {2, {K | M | H, K | M | H, K | M | H | C, K | M | H | C, K | M | C, K | H | C}},
  };
  // The scene re-initialises the state after the flags are set.
  static uint32_t seenFlag0;
  static objLOD_STATE *seenState;
  objSetLodReinitHook([](objLOD_STATE *s) {
    seenState = s;
    seenFlag0 = s->owner->partFlags[0];
  });
  for (const auto &c : kCases) {
    state.selector->currentLevel = c.chosen;
    seenState = nullptr;
    state.CopySettings(Settings({10, 20}));
    for (int32_t p = 0; p < 6; ++p) EXPECT_EQ(flags[p], c.expect[p]) << "level " << c.chosen << " part " << p;
    EXPECT_EQ(seenState, &state);
    EXPECT_EQ(seenFlag0, c.expect[0]);
  }
  objSetLodReinitHook(nullptr);
  // Without a selector, nothing is switched.
  flags[0] = 0;
  obj.flags = scnOBJ_LOD_NO_SELECTOR;
  state.Init(&obj);
  state.CopySettings(Settings({10, 20}));
  EXPECT_EQ(flags[0], 0u);
}

TEST(LodNameIdSet, PatternsResolveOnceWithoutDuplicates) {
  objNAMED_OBJECT objects[] = {{"door_01", 4}, {"door_02", 5}, {"Window", 9}, {"roof", 2}};
  objNAME_ID_SET set;
  set.names.Add("door*");
  set.names.Add("*_01");     // matches door_01 again: added once
  set.names.Add("window");
  set.names.Add("chimney");  // matches nothing
  set.Resolve(objects, 4);
  ASSERT_EQ(set.ids.Length(), 3);
  EXPECT_EQ(set.ids[0], 4);
  EXPECT_EQ(set.ids[1], 5);
  EXPECT_EQ(set.ids[2], 9);
  set.names.Add("roof");
  set.Resolve(objects, 4);  // already resolved
  EXPECT_EQ(set.ids.Length(), 3);
}

TEST(LodNameList, JsonAndStreamForms) {
  dsARRAY<dsSTRING> list;
  list.Add("keep");
  objNameListFromJson(dsJSON::MakeString("x"), list);  // not an array: unchanged
  ASSERT_EQ(list.Length(), 1);
  dsJSON arr = dsJSON::MakeArray();
  arr.Append(dsJSON::MakeNull());
  arr.Append(dsJSON::MakeString("b"));
  arr.Append(dsJSON::MakeString("c"));
  objNameListFromJson(arr, list);
  ASSERT_EQ(list.Length(), 3);
  EXPECT_STREQ(list[0].CStr(), "keep");  // a null element leaves its position as it was
  EXPECT_STREQ(list[2].CStr(), "c");
  dsJSON back = objNameListToJson(list);
  EXPECT_EQ(back.Size(), 3);
  EXPECT_STREQ(back.At(1).GetString().CStr(), "b");

  apMEM_STREAM s;
  ASSERT_TRUE(s.Create(0, apSTREAM_WRITE | apSTREAM_READ));
  objNameListWrite(list, s);
  s.SeekTo(0);
  dsARRAY<dsSTRING> read;
  ASSERT_TRUE(objNameListRead(read, s));
  ASSERT_EQ(read.Length(), 3);
  EXPECT_STREQ(read[1].CStr(), "b");

  // A count larger than the data, or a cut string, is refused and changes nothing.
  apMEM_STREAM bad;
  ASSERT_TRUE(bad.Create(0, apSTREAM_WRITE | apSTREAM_READ));
  apStreamWrite(int32_t(1000000), &bad);
  bad.SeekTo(0);
  EXPECT_FALSE(objNameListRead(read, bad));
  EXPECT_EQ(read.Length(), 3);
  s.SetSize(s.GetSize() - 1);
  s.SeekTo(0);
  EXPECT_FALSE(objNameListRead(read, s));
  EXPECT_EQ(read.Length(), 3);
}

TEST(LodNameList, PropertySheetForms) {
  dsARRAY<dsSTRING> list;
  list.Add("keep");
  objNameListFromPs(psVALUE(), list);  // an empty value: unchanged
  ASSERT_EQ(list.Length(), 1);

  psVALUE empty = objNameListToPs(dsARRAY<dsSTRING>());
  EXPECT_EQ(empty.GetKind(), psVALUE_KIND_ARRAY);  // an empty array, not an empty value
  objNameListFromPs(empty, list);
  EXPECT_EQ(list.Length(), 0);

  dsARRAY<dsSTRING> names;
  names.Add("door*");
  names.Add("");
  names.Add("roof");
  psVALUE v = objNameListToPs(names);
  psARRAY array;
  ASSERT_TRUE(v.GetArray(array));
  ASSERT_EQ(array.GetCount(), 3);
  list.Add("stale");
  list.Add("stale");
  list.Add("stale");
  list.Add("stale");
  objNameListFromPs(v, list);
  ASSERT_EQ(list.Length(), 3);
  EXPECT_STREQ(list[0].CStr(), "door*");
  EXPECT_STREQ(list[1].CStr(), "");
  EXPECT_STREQ(list[2].CStr(), "roof");

  objNameListFromPs(psVALUE::FromString(dsSTRING("single")), list);  // one value: a list of one
  ASSERT_EQ(list.Length(), 1);
  EXPECT_STREQ(list[0].CStr(), "single");
}
