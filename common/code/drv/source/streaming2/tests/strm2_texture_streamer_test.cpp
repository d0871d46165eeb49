// The texture streamer: the entry table, the budget, the per-frame decision
// with its evictions (a simulation over all 8,000 entries), the whole-texture
// pass and the flush.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>
#include <vector>

#include "common/ds/ds_json.h"
#include "drv/source/streaming2/strm2_texture_streamer.h"
#include "engine/resources/desc/config/res_desc_cfg_vars.h"

namespace {

struct HOST : strm2HOST {
  int32_t GetAdapterKind() const override { return adapterKind; }
  int32_t GetVideoMemoryMb() const override { return videoMb; }
  uint32_t GetCaps() const override { return caps; }
  uint64_t GetSystemMemoryStatus() const override { return systemMemory; }
  int32_t GetTextureQuality() const override { return quality; }
  bool GetThresholdFlag() const override { return thresholdFlag; }
  int32_t GetCurrentFrame() const override { return frame; }
  int32_t adapterKind = 0, videoMb = 2000;
  uint32_t caps = strm2CAPS_MIP_STREAMING | strm2CAPS_WHOLE_STREAMING;
  uint64_t systemMemory = 0;
  int32_t quality = 0;
  bool thresholdFlag = false;
  int32_t frame = 0;
};

// A texture whose levels are bytes in a counter: loading takes the entry's
// target, committing makes it resident, giving back returns to the base levels.
struct TEXTURE : strm2TEXTURE {
  void AddRef() override { ++refs; }
  void Release() override { --refs; }
  const char *GetName() const override { return "tex"; }
  int32_t GetWidth() const override { return width; }
  int32_t GetHeight() const override { return height; }
  int32_t GetStreamingKind() const override { return kind; }
  bool HasCommitFlag() const override { return commitFlag; }
  int32_t GetResidentLevels() const override { return resident; }
  int64_t GetResidentBytes() const override {
    return resident <= entry->minLevels ? 0 : (int64_t(entry->fullSize) >> (2 * (entry->levels - resident)));
  }
  int32_t GetLastUsedFrame() const override { return lastUsed; }
  void LevelOp(int32_t argument) override {
    ops.push_back(argument);
    if (argument == LEVELS_COMMIT) resident = loaded;
    else if (argument == LEVELS_GIVE_BACK && !entry->HasFlags(strm2ENTRY_WHOLE)) resident = entry->minLevels, ++evictions;
    else if (argument == LEVELS_RELEASE_WHOLE) resident = 0;
    else resident = entry->levels;  // a whole load committed (flagged texture)
  }
  void CompleteReload() override { resident = loaded; ++reloads; }
  void FinishLoad(int32_t k) override { finishes.push_back(k); }
  bool LoadLevels(int32_t) override {
    loaded = entry->targetLevels;
    ++loads;
    return true;
  }
  bool LoadLevelsSecond(int32_t k) override { return LoadLevels(k); }

  strm2TEXTURE_ENTRY *entry = nullptr;
  int32_t width = 256, height = 256, kind = 2;
  bool commitFlag = false;
  int32_t resident = 0, loaded = 0, lastUsed = 0, refs = 0;
  int32_t loads = 0, reloads = 0, evictions = 0;
  std::vector<int32_t> ops, finishes;
};

class Strm2Streamer : public ::testing::Test {
protected:
  void SetUp() override {
    resCfgVars::Preload_usePaks.SetFromJson(dsJSON::MakeBool(true));
    strm2GetMemoryStats().Reset();
  }
  void TearDown() override { resCfgVars::Preload_usePaks.ResetToDefault(); }

  // One texture of 256 x 256 with 9 streamable levels (the full size of each
  // level below is a quarter of the one above), 4 always resident.
  strm2TEXTURE_ENTRY *Add(TEXTURE &t, int32_t flags = strm2ENTRY_SECOND_LOAD, int32_t levels = 9, int32_t minLevels = 4) {
    strm2TEXTURE_ENTRY *e = streamer.AllocEntry();
    if (!e) return nullptr;
    e->SetFlags(flags);
    strm2STREAM_DESC d;
    d.fullSize = 262144;
    d.levels = static_cast<uint8_t>(levels);
    d.minLevels = static_cast<uint8_t>(minLevels);
    t.entry = e;
    t.resident = minLevels;
    e->Setup(d, &t);
    e->sortKey = e->index;
    return e;
  }

  // One frame: the texture side's tick, then the worker serves what the
  // previous frame posted.
  void Frame() {
    ++host.frame;
    streamer.Tick();
    for (int i = 0; i < 20000 && loader.IsRunning(); ++i) std::this_thread::sleep_for(std::chrono::microseconds(20));
    ASSERT_FALSE(loader.IsRunning());
    loader.GetQueuedRequests();  // the worker's last state write is done under this lock
  }

  // Textures outlive the streamer, which drops its references last.
  TEXTURE &New() { return textures.emplace_back(); }

  std::deque<TEXTURE> textures;
  HOST host;
  strm2LOADER loader;
  strm2TEXTURE_STREAMER streamer{&host, &loader};
};

TEST_F(Strm2Streamer, EntryTableHandsOutFromZeroAndRefusesWhenFull) {
  std::vector<strm2TEXTURE_ENTRY *> got;
  for (int i = 0; i < strm2TEXTURE_STREAMER::kEntries; ++i) got.push_back(streamer.AllocEntry());
  for (int i = 0; i < strm2TEXTURE_STREAMER::kEntries; ++i) ASSERT_EQ(got[i]->index, i);
  EXPECT_EQ(streamer.FreeCount(), 0);
  EXPECT_EQ(streamer.HighestUsed(), 7999);
  EXPECT_EQ(streamer.AllocEntry(), nullptr);  // refused, the stack is not run below empty
  EXPECT_EQ(streamer.AllocEntry(), nullptr);
  EXPECT_TRUE(streamer.FreeEntry(1234));
  EXPECT_FALSE(streamer.FreeEntry(1234));  // a second free would hand 1234 out twice
  EXPECT_FALSE(streamer.FreeEntry(8000));
  EXPECT_FALSE(streamer.FreeEntry(-1));
  EXPECT_EQ(streamer.FreeCount(), 1);
  strm2TEXTURE_ENTRY *again = streamer.AllocEntry();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->index, 1234);
  EXPECT_EQ(again->GetFlags(), strm2ENTRY_IN_USE);
  EXPECT_EQ(streamer.AllocEntry(), nullptr);
}

TEST_F(Strm2Streamer, SetupTakesTheTextureAndResetGivesItBack) {
  static const struct {
    int32_t kind, flags, importance;
  } kCases[] = {{0, 0, 0}, {1, 0, 63}, {2, 0, 127}, {3, 0, 235}, {4, 0, 255}, {9, 0, 63}, {0, strm2ENTRY_WHOLE, 255}};
  for (const auto &c : kCases) {
    TEXTURE &t = New();
    t.kind = c.kind;
    strm2TEXTURE_ENTRY *e = Add(t, c.flags);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->importance, c.importance) << c.kind;
    EXPECT_EQ(e->GetFlags(), strm2ENTRY_IN_USE | strm2ENTRY_SETUP | strm2ENTRY_SETUP2 | c.flags);
    EXPECT_EQ(t.refs, 1);
    EXPECT_FLOAT_EQ(e->scale, 65536.f);
    EXPECT_EQ(streamer.Descriptor(e->index).fullSize, 262144);
    EXPECT_TRUE(streamer.FreeEntry(e->index));
    EXPECT_EQ(t.refs, 0);
    EXPECT_EQ(streamer.Descriptor(e->index).fullSize, 0);
  }
}

TEST_F(Strm2Streamer, PriorityPacksClassAboveAClampedRequestCount) {
  TEXTURE &t = New();
  t.kind = 4;
  strm2TEXTURE_ENTRY *e = Add(t);
  EXPECT_EQ(e->GetPriority(), 0xFF000000u);  // unset count (-1) adds nothing
  e->requestCount = 70000;
  EXPECT_EQ(e->GetPriority(), 0xFF00FFFFu);
  e->requestCount = 12;
  EXPECT_EQ(e->GetPriority(), 0xFF00000Cu);
}

TEST_F(Strm2Streamer, BudgetFromAdapter) {
  const uint64_t MiB = 1048576;
  static const struct {
    int32_t kind, mb;
    uint64_t systemMemory;
    bool thresholdFlag;
    int64_t budget, threshold1;
  } kCases[] = {
      {0, 2500, 0, false, 314572800, 1073741824},
      {0, 2501, 0, false, 851443712, 1073741824},
      {0, 3500, 0, false, 851443712, 1073741824},
      {0, 8000, 0, true, 1342177280, 0},  // 1,656,750,080 capped at 1,280 MiB
      {4, 0, 1024 * MiB, false, int64_t(724 * MiB), 1073741824},
      {4, 0, 64 * 1024 * MiB, false, 1342177280, 1073741824},
      // Less free memory than the reserve: nothing to stream, not a wrapped maximum.
      {4, 0, 200 * MiB, false, 0, 1073741824},
      {4, 0, 300 * MiB, false, 0, 1073741824},
  };
  for (const auto &c : kCases) {
    host.adapterKind = c.kind;
    host.videoMb = c.mb;
    host.systemMemory = c.systemMemory;
    host.thresholdFlag = c.thresholdFlag;
    streamer.ComputeBudget();
    EXPECT_EQ(strm2GetMemoryStats().Budget(), c.budget) << c.kind << " " << c.mb << " " << c.systemMemory;
    EXPECT_EQ(strm2GetMemoryStats().threshold1.load(), c.threshold1);
    EXPECT_EQ(strm2GetMemoryStats().threshold2.load(), c.thresholdFlag ? 0 : 268435456);
  }
  // Quality by budget against the thresholds (0 budget: the lowest quality).
  EXPECT_EQ(streamer.GetQualityLevel(), 2);
  strm2GetMemoryStats().budget = 851443712;
  EXPECT_EQ(streamer.GetQualityLevel(), 1);
  strm2GetMemoryStats().budget = 1342177280;
  EXPECT_EQ(streamer.GetQualityLevel(), 0);
}

TEST_F(Strm2Streamer, NothingHappensBeforeTheFifteenthTickOrWithoutPaks) {
  TEXTURE &t = New();
  strm2TEXTURE_ENTRY *e = Add(t);
  streamer.Flush(false);
  for (int i = 1; i < 15; ++i) {
    e->ReportDistance(0, 0.f);
    Frame();
    EXPECT_EQ(strm2GetMemoryStats().Budget(), -1) << i;
    EXPECT_EQ(e->GetState(), 0);
    EXPECT_EQ(streamer.Candidates().Length(), 0);
  }
  EXPECT_FALSE(loader.HasThread());
  e->ReportDistance(0, 0.f);
  Frame();
  EXPECT_EQ(strm2GetMemoryStats().Budget(), 314572800);
  EXPECT_EQ(e->GetState(), 1);  // queued for its levels
  EXPECT_EQ(e->targetLevels, 9);

  resCfgVars::Preload_usePaks.SetFromJson(dsJSON::MakeBool(false));
  streamer.Flush(false);
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_EQ(streamer.TickCount(), 0);
  EXPECT_EQ(strm2GetMemoryStats().Budget(), -1);
}

TEST_F(Strm2Streamer, TargetLevelsFromDistanceAndUnreportedTexturesAreNotLoaded) {
  TEXTURE &far = New(), &mid = New(), &near = New(), &unseen = New();
  far.width = far.height = 1;
  strm2TEXTURE_ENTRY *f = Add(far, strm2ENTRY_SECOND_LOAD, 13, 0);
  strm2TEXTURE_ENTRY *m = Add(mid);
  strm2TEXTURE_ENTRY *n = Add(near);
  strm2TEXTURE_ENTRY *u = Add(unseen);
  for (int i = 0; i < 14; ++i) Frame();
  f->ReportDistance(3, 10000.f);  // drop = (int)(ln(10,000) x 1.442695 - 1) = 12
  m->ReportDistance(0, 5000.f);
  m->ReportDistance(7, 2.f);  // the nearest of the slots counts: ln(131,072) -> drop 16, clamped to 9
  n->ReportDistance(1, 0.f);  // no drop
  n->ReportDistance(1, 0.f);
  EXPECT_FALSE(n->ReportDistance(8, 1.f));
  Frame();
  EXPECT_EQ(f->targetLevels, 1);
  EXPECT_EQ(f->wantedSize, 262144 >> 24);
  EXPECT_TRUE(f->HasFlags(strm2ENTRY_WANTED));
  EXPECT_EQ(m->targetLevels, 4);  // levels - 9, raised to minLevels
  EXPECT_FALSE(m->HasFlags(strm2ENTRY_WANTED));
  EXPECT_EQ(m->reported.load(), 0);
  EXPECT_FLOAT_EQ(m->distances[7].nearest, 10000.f);
  EXPECT_EQ(n->targetLevels, 9);
  EXPECT_EQ(n->wantedSize, 262144);
  EXPECT_FALSE(u->HasFlags(strm2ENTRY_WANTED));
  EXPECT_EQ(u->GetState(), 0);
  EXPECT_EQ(n->GetState(), 1);
  EXPECT_EQ(n->requestCount, 2);
  // Loaded on the next frame's start, committed by the frame after.
  Frame();
  Frame();
  EXPECT_EQ(near.resident, 9);
  EXPECT_TRUE(n->HasFlags(strm2ENTRY_LEVELS_RESIDENT));
  EXPECT_EQ(unseen.loads, 0);
  EXPECT_EQ(mid.loads, 0);
}

// All 8,000 entries want their full levels (2 GiB) against a 300 MiB budget:
// the recently used textures load, the rest stay at their base levels; when
// the other half becomes the recent one, the first half gives its levels back.
TEST_F(Strm2Streamer, SimulationOfEightThousandEntriesKeepsTheBudget) {
  const int kCount = strm2TEXTURE_STREAMER::kEntries;
  for (int i = 0; i < kCount; ++i) ASSERT_NE(Add(New()), nullptr);
  const int64_t budget = 314572800;

  auto run = [&](int recentFirst, int frames) {
    int64_t peak = 0;
    for (int f = 0; f < frames; ++f) {
      for (int i = 0; i < kCount; ++i) {
        bool recent = i >= recentFirst && i < recentFirst + kCount / 2;
        textures[i].lastUsed = recent ? host.frame + 1 : 0;
        streamer.Entry(i).ReportDistance(i % 8, 0.f);
      }
      Frame();
      EXPECT_LE(streamer.LoadsStarted(), 3);
      int64_t resident = 0;
      for (const TEXTURE &t : textures) resident += t.GetResidentBytes();
      if (resident > peak) peak = resident;
    }
    return peak;
  };

  int64_t peak = run(0, 450);
  int residentFirst = 0, residentSecond = 0;
  for (int i = 0; i < kCount; ++i)
    if (textures[i].resident == 9) ++(i < kCount / 2 ? residentFirst : residentSecond);
  EXPECT_LE(peak, budget);
  EXPECT_EQ(residentSecond, 0);
  // The budget holds 1,200 full textures; loading stops just short of it.
  EXPECT_GE(residentFirst, 1190);
  EXPECT_LE(residentFirst, 1200);
  EXPECT_GE(streamer.WantedTotal(), int64_t(kCount) * 262144);

  peak = run(kCount / 2, 450);
  int evictedFirst = 0;
  residentFirst = residentSecond = 0;
  for (int i = 0; i < kCount; ++i) {
    if (textures[i].resident == 9) ++(i < kCount / 2 ? residentFirst : residentSecond);
    if (i < kCount / 2) evictedFirst += textures[i].evictions;
  }
  EXPECT_LE(peak, budget);
  EXPECT_EQ(residentFirst, 0);
  EXPECT_GE(evictedFirst, 1190);
  EXPECT_GE(residentSecond, 1190);
  EXPECT_LE(residentSecond, 1200);
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(textures[i].evictions > 0, i < kCount / 2 && textures[i].loads > 0) << i;
}

TEST_F(Strm2Streamer, WholeTexturesFollowTheirOwners) {
  TEXTURE &plain = New(), &flagged = New();
  flagged.commitFlag = true;
  strm2TEXTURE_ENTRY *p = Add(plain, strm2ENTRY_WHOLE);
  strm2TEXTURE_ENTRY *f = Add(flagged, strm2ENTRY_WHOLE);
  p->SetFlags(strm2ENTRY_WHOLE_WANTED);
  f->SetFlags(strm2ENTRY_WHOLE_WANTED);
  streamer.UpdateWholeNow();
  EXPECT_EQ(p->GetState(), 1);
  EXPECT_TRUE(p->deferCommit);
  EXPECT_EQ(p->wantedSize, 262144);
  streamer.UpdateWholeNow();  // the worker loads them
  for (int i = 0; i < 2000 && loader.IsRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  loader.GetQueuedRequests();
  streamer.UpdateWholeNow();  // loads are committed in the whole-texture pass
  EXPECT_EQ(p->GetState(), 0);
  EXPECT_TRUE(p->HasFlags(strm2ENTRY_WHOLE_RESIDENT));
  EXPECT_EQ(plain.ops, (std::vector<int32_t>{2}));
  EXPECT_EQ(flagged.ops, (std::vector<int32_t>{1}));
  EXPECT_TRUE(p->IsReady());
  // No longer wanted: released and its finish queued.
  p->ClearFlags(strm2ENTRY_WHOLE_WANTED);
  streamer.UpdateWholeNow();
  EXPECT_EQ(plain.ops.back(), 0);
  EXPECT_FALSE(p->HasFlags(strm2ENTRY_WHOLE_RESIDENT));
  EXPECT_EQ(p->GetState(), 2);
  // A flush that keeps whole textures leaves the wanted one resident.
  streamer.Flush(true);
  EXPECT_EQ(plain.finishes, (std::vector<int32_t>{2}));
  EXPECT_TRUE(f->HasFlags(strm2ENTRY_WHOLE_RESIDENT));
  streamer.Flush(false);
  EXPECT_FALSE(f->HasFlags(strm2ENTRY_WHOLE_RESIDENT));
  EXPECT_EQ(flagged.ops.back(), 0);
}

TEST_F(Strm2Streamer, FlushReturnsStreamedLevelsAndRestartsTheDelay) {
  TEXTURE &t = New();
  strm2TEXTURE_ENTRY *e = Add(t);
  for (int i = 0; i < 18; ++i) {
    e->ReportDistance(0, 0.f);
    Frame();
  }
  ASSERT_EQ(t.resident, 9);
  ASSERT_TRUE(e->HasFlags(strm2ENTRY_LEVELS_RESIDENT));
  e->ReportDistance(2, 1.f);
  streamer.Flush(false);
  EXPECT_EQ(t.resident, 4);
  EXPECT_FALSE(e->HasFlags(strm2ENTRY_LEVELS_RESIDENT));
  EXPECT_EQ(t.finishes.back(), 2);
  EXPECT_EQ(e->reported.load(), 0);
  EXPECT_EQ(strm2GetMemoryStats().Budget(), -1);
  EXPECT_EQ(streamer.TickCount(), 0);
}

}  // namespace
