// strm2TEXTURE_STREAMER: the per-frame budget of streamed texture levels.
#include "drv/source/streaming2/strm2_texture_streamer.h"

#include <cfloat>
#include <cmath>

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/log/ap_log.h"
#include "common/ds/ds_sort.h"
#include "engine/resources/desc/config/res_desc_cfg_vars.h"

namespace {

using ENTRY = strm2STREAM_ENTRY;

const char *const kChannel = "res/loading/texture";

// What this build streams: levels of mip-mapped textures and whole textures.
constexpr bool kMipStreamingBuilt = true;
constexpr bool kWholeStreamingBuilt = true;
// Streams also when textures come from loose files rather than packages.
constexpr bool kStreamWithoutPaks = false;

constexpr int64_t kSystemReserve = 314572800;  // 300 MiB left to the rest of the process
constexpr int64_t kBudgetCap = 1342177280;     // 1,280 MiB
constexpr int64_t kReloadDownsizeBytes = 1048576;

strm2MEMORY_STATS g_memoryStats;
strm2TEXTURE_STREAMER *g_streamer = nullptr;

int32_t WholeCommitArgument(const strm2TEXTURE *t) {
  return t->HasCommitFlag() ? strm2TEXTURE::LEVELS_GIVE_BACK : strm2TEXTURE::LEVELS_COMMIT;
}

// Levels to drop for a texture of scale texels seen from nearest: one level
// per halving of the texel footprint. Distances of 0, infinities and NaN
// (an unset scale is FLT_MAX) are clamped before the conversion to int.
int32_t DropForDistance(float nearest, float scale, int32_t levels) {
  double area = static_cast<double>(nearest) * static_cast<double>(scale);
  if (!(area > 0.0)) return 0;
  double drop = std::log(area) * 1.442695 - 1.0;
  if (!(drop > 0.0)) return 0;
  if (drop >= static_cast<double>(levels)) return levels;
  return static_cast<int32_t>(drop);
}

}  // namespace

uint32_t strm2CapsFromConfig(uint32_t caps) {
  if (apCfgVars::CONFIG_disableTexturesStreaming.Get()) caps &= ~strm2CAPS_MIP_STREAMING;
  if (apCfgVars::CONFIG_disableTexturesLoadOnDemand.Get()) caps &= ~strm2CAPS_WHOLE_STREAMING;
  return caps;
}

strm2MEMORY_STATS &strm2GetMemoryStats() { return g_memoryStats; }

void strm2MEMORY_STATS::Reset() {
  threshold1.store(0, std::memory_order_relaxed);
  threshold2.store(0, std::memory_order_relaxed);
  other.store(0, std::memory_order_relaxed);
  plainBytes.store(0, std::memory_order_relaxed);
  flaggedBytes.store(0, std::memory_order_relaxed);
  budget.store(-1, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Entries

void strm2TEXTURE_ENTRY::QueueLoad(int32_t kind, bool defer) { owner_->GetLoader()->PostRequest(this, kind, defer); }

void strm2TEXTURE_ENTRY::QueueFinish(int32_t kind) { owner_->GetLoader()->PostCallback(this, kind); }

uint32_t strm2TEXTURE_ENTRY::GetPriority() {
  // An unset request count (-1) must not fill the low bits with ones.
  int32_t count = requestCount < 0 ? 0 : (requestCount > 65535 ? 65535 : requestCount);
  return (static_cast<uint32_t>(importance) << 24) | static_cast<uint32_t>(count);
}

bool strm2TEXTURE_ENTRY::Load(int32_t kind) {
  if (!texture) return false;
  return HasFlags(strm2ENTRY_SECOND_LOAD) ? texture->LoadLevelsSecond(kind) : texture->LoadLevels(kind);
}

void strm2TEXTURE_ENTRY::Finish(int32_t kind) {
  if (texture) texture->FinishLoad(kind);
}

void strm2TEXTURE_ENTRY::Setup(const strm2STREAM_DESC &desc, strm2TEXTURE *tex) {
  owner_->Descriptor(index) = desc;
  fullSize = desc.fullSize;
  if (tex) tex->AddRef();
  if (texture) texture->Release();
  texture = tex;
  id = tex ? dsStrIdFromCStr(tex->GetName()) : dsSTRID();
  scale = tex ? static_cast<float>(tex->GetWidth()) * static_cast<float>(tex->GetHeight()) : FLT_MAX;
  if (HasFlags(strm2ENTRY_WHOLE)) {
    importance = 255;
  } else {
    static const uint8_t kByKind[5] = {0, 63, 127, 235, 255};
    int32_t kind = tex ? tex->GetStreamingKind() : -1;
    importance = (kind >= 0 && kind < 5) ? kByKind[kind] : 63;
  }
  levels = static_cast<int8_t>(desc.levels);
  minLevels = static_cast<int8_t>(desc.minLevels);
  SetFlags(strm2ENTRY_SETUP | strm2ENTRY_SETUP2);
}

void strm2TEXTURE_ENTRY::Reset() {
  ClearFlags(strm2ENTRY_SETUP | strm2ENTRY_WHOLE | strm2ENTRY_WHOLE_WANTED | strm2ENTRY_SECOND_LOAD);
  if (texture) texture->Release();
  texture = nullptr;
  if (owner_ && index >= 0) owner_->Descriptor(index) = strm2STREAM_DESC();
}

bool strm2TEXTURE_ENTRY::IsReady() const {
  if (!HasFlags(strm2ENTRY_WHOLE)) return HasFlags(strm2ENTRY_SECOND_LOAD | strm2ENTRY_LEVELS_RESIDENT);
  if (HasFlags(strm2ENTRY_SECOND_LOAD)) return HasFlags(strm2ENTRY_WHOLE_RESIDENT | strm2ENTRY_LEVELS_RESIDENT);
  return HasFlags(strm2ENTRY_WHOLE_RESIDENT);
}

void strm2TEXTURE_ENTRY::GetMemory(int64_t &resident, int64_t &pending) const {
  resident = wantedSize;
  pending = wantedSize;
  if (HasFlags(strm2ENTRY_LEVELS_RESIDENT)) {
    bool reloading = HasFlags(strm2ENTRY_RELOAD);
    resident = (texture ? texture->GetResidentBytes() : 0) + (reloading ? wantedSize : 0);
    pending = reloading ? wantedSize : 0;
  }
}

bool strm2TEXTURE_ENTRY::ReportDistance(int32_t slot, float distance) {
  if (slot < 0 || slot >= kSlots) return false;
  DISTANCE &d = distances[slot];
  if (distance < d.nearest) d.nearest = distance;
  ++d.reports;
  reported.store(1, std::memory_order_release);
  return true;
}

void strm2TEXTURE_ENTRY::ResetDistances() {
  for (DISTANCE &d : distances) d = DISTANCE{10000.f, 0};
  reported.store(0, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// The streamer

strm2TEXTURE_STREAMER::strm2TEXTURE_STREAMER(strm2HOST *host, strm2LOADER *loader)
    : entries_(new strm2TEXTURE_ENTRY[kEntries]), descriptors_(new strm2STREAM_DESC[kEntries]), host_(host),
      loader_(loader) {
  if (!loader_) loader_ = strm2GetLoader() ? strm2GetLoader() : strm2CreateLoader();
  candidates_.Reserve(1000);
  for (int32_t k = 0; k < kEntries; ++k) {
    freeStack_[k] = kEntries - 1 - k;
    strm2TEXTURE_ENTRY &e = entries_[k];
    e.owner_ = this;
    e.index = k;
    e.ResetDistances();
  }
  osInitCriticalSection(&lock_);
}

strm2TEXTURE_STREAMER::~strm2TEXTURE_STREAMER() {
  // The loader must hold no entry of this table once it is gone.
  loader_->StopAndFlush();
  for (int32_t k = 0; k <= highestUsed_; ++k) {
    strm2TEXTURE_ENTRY &e = entries_[k];
    if (e.GetState() == ENTRY::STATE_POSTED) loader_->Cancel(&e);
    if (e.texture) e.texture->Release();
    e.texture = nullptr;
  }
  osDeleteCriticalSection(&lock_);
}

strm2TEXTURE_ENTRY *strm2TEXTURE_STREAMER::AllocEntry() {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  if (freeTop_ < 0) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Texture streamer: all %d stream entries are in use", int32_t(kEntries));
    return nullptr;
  }
  int32_t index = freeStack_[freeTop_--];
  if (index > highestUsed_) highestUsed_ = index;
  strm2TEXTURE_ENTRY &e = entries_[index];
  e.Reset();
  e.SetState(ENTRY::STATE_IDLE);
  e.deferCommit = false;
  e.scale = FLT_MAX;
  e.fullSize = -1;
  e.wantedSize = 0;
  e.requestCount = -1;
  e.targetLevels = 0;
  e.ResetDistances();
  e.SetFlags(strm2ENTRY_IN_USE);
  return &e;
}

bool strm2TEXTURE_STREAMER::FreeEntry(int32_t index) {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  if (index < 0 || index >= kEntries || !entries_[index].HasFlags(strm2ENTRY_IN_USE)) {
    // A second free would put the index on the stack twice and hand one
    // entry to two textures.
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Texture streamer: entry %d is not in use and can't be freed", index);
    return false;
  }
  strm2TEXTURE_ENTRY &e = entries_[index];
  if (e.GetState() == ENTRY::STATE_POSTED) loader_->Cancel(&e);
  e.ClearFlags(-1);
  e.Reset();
  freeStack_[++freeTop_] = index;
  return true;
}

int32_t strm2TEXTURE_STREAMER::GetQualityLevel() const {
  int64_t budget = g_memoryStats.Budget();
  if (budget < 0) return 0;  // unlimited
  if (budget > g_memoryStats.threshold1.load(std::memory_order_relaxed)) return 0;
  if (budget > g_memoryStats.threshold2.load(std::memory_order_relaxed)) return 1;
  return 2;
}

void strm2TEXTURE_STREAMER::ComputeBudget() {
  uint64_t budget;
  if (host_->GetAdapterKind() == 4) {
    // Saturates: with less free memory than the reserve the budget is 0
    // (everything drops to its base levels), never a wrapped huge value.
    uint64_t available = host_->GetSystemMemoryStatus();
    budget = available > static_cast<uint64_t>(kSystemReserve) ? available - kSystemReserve : 0;
  } else {
    int32_t mb = host_->GetVideoMemoryMb();
    budget = mb <= 2500 ? 314572800u : (mb <= 3500 ? 851443712u : 1656750080u);
  }
  if (budget > static_cast<uint64_t>(kBudgetCap)) budget = kBudgetCap;
  g_memoryStats.budget.store(static_cast<int64_t>(budget), std::memory_order_relaxed);
  bool zero = host_->GetThresholdFlag();
  g_memoryStats.threshold1.store(zero ? 0 : 1073741824, std::memory_order_relaxed);
  g_memoryStats.threshold2.store(zero ? 0 : 268435456, std::memory_order_relaxed);
}

void strm2TEXTURE_STREAMER::Tick() {
  if (!(kMipStreamingBuilt || kWholeStreamingBuilt)) return;
  if (!(resCfgVars::Preload_usePaks.Get() || kStreamWithoutPaks)) return;
  // Counts up to the delay and stays there, so it never wraps.
  if (tickCount_ <= budgetDelay_) ++tickCount_;
  if (tickCount_ < budgetDelay_) return;
  if (tickCount_ == budgetDelay_) {
    ComputeBudget();
    ++tickCount_;
  }
  osCRITICAL_SECTION_LOCK hold(&lock_);
  loader_->Start();
  uint32_t caps = host_->GetCaps();
  if ((caps & strm2CAPS_WHOLE_STREAMING) && kWholeStreamingBuilt) WholePass();
  if ((caps & strm2CAPS_MIP_STREAMING) && kMipStreamingBuilt) MipUpdate();
}

void strm2TEXTURE_STREAMER::UpdateWholeNow() {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  loader_->Start();
  WholePass();
}

void strm2TEXTURE_STREAMER::WholePass() {
  for (int32_t k = 0; k <= highestUsed_; ++k) {
    strm2TEXTURE_ENTRY &e = entries_[k];
    if (!e.HasFlags(strm2ENTRY_IN_USE | strm2ENTRY_WHOLE) || !e.texture) continue;
    const int32_t state = e.GetState();
    if (state != ENTRY::STATE_IDLE) {
      if (state == ENTRY::STATE_LOADED && e.deferCommit) {
        e.SetFlags(strm2ENTRY_WHOLE_RESIDENT);
        e.texture->LevelOp(WholeCommitArgument(e.texture));
        e.deferCommit = false;
        e.SetState(ENTRY::STATE_IDLE);
      }
      continue;
    }
    bool wanted = e.HasFlags(strm2ENTRY_WHOLE_WANTED), resident = e.HasFlags(strm2ENTRY_WHOLE_RESIDENT);
    if (wanted && !resident) {
      e.targetLevels = e.levels;
      e.wantedSize = e.fullSize;
      e.QueueLoad(0, true);
    } else if (resident && !wanted) {
      e.SetState(ENTRY::STATE_LOADED);
      e.texture->LevelOp(strm2TEXTURE::LEVELS_RELEASE_WHOLE);
      e.ClearFlags(strm2ENTRY_WHOLE_RESIDENT | strm2ENTRY_LEVELS_RESIDENT);
      e.deferCommit = false;
      e.SetState(ENTRY::STATE_IDLE);
      e.QueueFinish(2);
    }
  }
}

void strm2TEXTURE_STREAMER::RequestReload(strm2TEXTURE_ENTRY &e) {
  e.SetFlags(strm2ENTRY_RELOAD);
  e.QueueLoad(1, false);
  ++reloadsRequested_;
}

void strm2TEXTURE_STREAMER::MipUpdate() {
  previousLoadsStarted_ = loadsStarted_;
  loadsStarted_ = 0;
  reloadsRequested_ = 0;
  wantedTotal_ = 0;
  pendingTotal_ = 0;
  int32_t last = candidates_.Length();
  candidates_.Clear();
  candidates_.Reserve(last * 2);

  int32_t quality = host_->GetTextureQuality();
  int32_t q = quality == 0 ? 2 : (quality == 1 ? 1 : 0);
  bias_ = GetQualityLevel() - q;
  if (bias_ < 0) bias_ = 0;
  int32_t frame = host_->GetCurrentFrame();

  for (int32_t k = 0; k <= highestUsed_; ++k) {
    strm2TEXTURE_ENTRY &e = entries_[k];
    if (!e.HasFlags(strm2ENTRY_IN_USE | strm2ENTRY_SECOND_LOAD) || !e.texture) continue;
    strm2TEXTURE *t = e.texture;
    if (e.GetState() == ENTRY::STATE_LOADED && !e.deferCommit) {
      e.SetFlags(strm2ENTRY_LEVELS_RESIDENT);
      t->LevelOp(strm2TEXTURE::LEVELS_COMMIT);
      e.SetState(ENTRY::STATE_IDLE);
    } else if (e.GetState() == ENTRY::STATE_RELOADED) {
      t->CompleteReload();
      e.SetState(ENTRY::STATE_IDLE);
      e.ClearFlags(strm2ENTRY_RELOAD);
      e.QueueFinish(3);
    }

    float nearest = 10000.f;
    int32_t reports = 0;
    if (e.reported.load(std::memory_order_acquire)) {
      for (strm2TEXTURE_ENTRY::DISTANCE &d : e.distances) {
        if (d.nearest < nearest) nearest = d.nearest;
        reports += d.reports;
        d = strm2TEXTURE_ENTRY::DISTANCE{10000.f, 0};
      }
      e.reported.store(0, std::memory_order_relaxed);
    }

    if (e.GetState() == ENTRY::STATE_IDLE) {
      if (reports == 0) {
        e.ClearFlags(strm2ENTRY_WANTED);
      } else {
        int32_t drop = DropForDistance(nearest, e.scale, e.levels);
        int32_t target = e.levels - drop - bias_;
        if (target < e.minLevels) target = e.minLevels;
        e.targetLevels = static_cast<int8_t>(target);
        // A shift of 32 or more is undefined; such a target holds nothing.
        int32_t shift = 2 * (e.levels - target);
        e.wantedSize = shift >= 31 ? 0 : (e.fullSize >> shift);
        if (target > e.minLevels) e.SetFlags(strm2ENTRY_WANTED);
        else e.ClearFlags(strm2ENTRY_WANTED);
      }
      if (e.HasFlags(strm2ENTRY_SETUP2 | strm2ENTRY_LEVELS_RESIDENT | strm2ENTRY_WANTED) &&
          reloadsRequested_ < kMaxReloads) {
        int32_t r = t->GetResidentLevels();
        if (e.targetLevels > r + 1 || (e.targetLevels > r && e.targetLevels == e.levels - bias_)) RequestReload(e);
      }
    }

    if (e.HasFlags(strm2ENTRY_WANTED)) {
      int64_t resident, pending;
      e.GetMemory(resident, pending);
      wantedTotal_ += resident;
      pendingTotal_ += pending;
    }
    if (e.GetFlags() & (strm2ENTRY_WANTED | strm2ENTRY_LEVELS_RESIDENT))
      candidates_.Add(CANDIDATE{frame - t->GetLastUsedFrame(), e.importance, reports, e.sortKey, k});
  }

  if (pendingTotal_ > 0) BudgetPass();
}

void strm2TEXTURE_STREAMER::BudgetPass() {
  int32_t limit = candidates_.Length();
  int64_t budget = g_memoryStats.Budget();
  if (budget >= 0 && budget < pendingTotal_ + g_memoryStats.flaggedBytes.load(std::memory_order_relaxed)) {
    // Least important last: oldest use, then lowest class, then fewest reports.
    dsSort(candidates_.begin(), candidates_.end(), [](const CANDIDATE &a, const CANDIDATE &b) {
      if (a.age != b.age) return a.age < b.age;
      if (a.importance != b.importance) return a.importance > b.importance;
      if (a.reports != b.reports) return a.reports > b.reports;
      return a.sortKey < b.sortKey;
    });
    int64_t sum = 0;
    for (int32_t pos = 0; pos < candidates_.Length(); ++pos) {
      strm2TEXTURE_ENTRY &e = entries_[candidates_[pos].index];
      strm2TEXTURE *t = e.texture;
      if (e.HasFlags(strm2ENTRY_WANTED | strm2ENTRY_LEVELS_RESIDENT | strm2ENTRY_SECOND_LOAD) &&
          e.GetState() == ENTRY::STATE_IDLE && e.targetLevels <= t->GetResidentLevels() - 2 &&
          t->GetResidentBytes() > kReloadDownsizeBytes && reloadsRequested_ < kMaxReloads)
        RequestReload(e);
      int64_t size = e.wantedSize;
      if (e.HasFlags(strm2ENTRY_LEVELS_RESIDENT))
        size = t->GetResidentBytes() + (e.HasFlags(strm2ENTRY_RELOAD) ? e.wantedSize : 0);
      if (sum + size < budget) {
        limit = pos;
      } else if (!e.HasFlags(strm2ENTRY_RELOAD)) {
        if (e.GetState() == ENTRY::STATE_IDLE && e.HasFlags(strm2ENTRY_LEVELS_RESIDENT)) {
          e.SetState(ENTRY::STATE_LOADED);
          t->LevelOp(strm2TEXTURE::LEVELS_GIVE_BACK);
          e.ClearFlags(strm2ENTRY_LEVELS_RESIDENT);
          e.SetState(ENTRY::STATE_IDLE);
          e.QueueFinish(2);
        } else if (e.GetState() == ENTRY::STATE_POSTED) {
          loader_->Cancel(&e);
        }
      }
      sum += size;
    }
  }
  for (int32_t pos = 0; loadsStarted_ < kMaxLoads && pos < limit; ++pos) {
    const CANDIDATE &c = candidates_[pos];
    strm2TEXTURE_ENTRY &e = entries_[c.index];
    if (e.HasFlags(strm2ENTRY_LEVELS_RESIDENT) || e.GetState() != ENTRY::STATE_IDLE || c.reports <= 0)
      continue;
    e.requestCount = c.reports;
    e.QueueLoad(0, false);
    ++loadsStarted_;
  }
}

void strm2TEXTURE_STREAMER::Flush(bool keepWholeResident) {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  loader_->StopAndFlush();
  for (int32_t k = 0; k < kEntries; ++k) {
    strm2TEXTURE_ENTRY &e = entries_[k];
    e.ResetDistances();
    strm2TEXTURE *t = e.texture;
    if (!t) {
      e.SetState(ENTRY::STATE_IDLE);
      continue;
    }
    if (keepWholeResident && e.HasFlags(strm2ENTRY_WHOLE_WANTED | strm2ENTRY_WHOLE_RESIDENT)) continue;
    if (e.GetState() == ENTRY::STATE_RELOADED) {
      e.SetState(ENTRY::STATE_IDLE);
      e.Finish(3);
      e.ClearFlags(strm2ENTRY_RELOAD);
    } else if (e.GetState() == ENTRY::STATE_LOADED) {
      if (e.deferCommit) {
        e.SetFlags(strm2ENTRY_WHOLE_RESIDENT);
        t->LevelOp(WholeCommitArgument(t));
        e.deferCommit = false;
      } else {
        e.SetFlags(strm2ENTRY_LEVELS_RESIDENT);
        t->LevelOp(strm2TEXTURE::LEVELS_COMMIT);
      }
      e.SetState(ENTRY::STATE_IDLE);
    }
    if (!e.HasFlags(strm2ENTRY_IN_USE)) continue;
    if (e.HasFlags(strm2ENTRY_LEVELS_RESIDENT)) {
      e.SetState(ENTRY::STATE_LOADED);
      t->LevelOp(strm2TEXTURE::LEVELS_GIVE_BACK);
      e.ClearFlags(strm2ENTRY_LEVELS_RESIDENT);
      e.SetState(ENTRY::STATE_IDLE);
      e.Finish(2);
    } else if (e.HasFlags(strm2ENTRY_WHOLE_RESIDENT)) {
      e.SetState(ENTRY::STATE_LOADED);
      t->LevelOp(strm2TEXTURE::LEVELS_RELEASE_WHOLE);
      e.ClearFlags(strm2ENTRY_WHOLE_RESIDENT | strm2ENTRY_LEVELS_RESIDENT);
      e.deferCommit = false;
      e.SetState(ENTRY::STATE_IDLE);
      e.Finish(2);
    }
  }
  g_memoryStats.budget.store(-1, std::memory_order_relaxed);
  g_memoryStats.threshold1.store(0, std::memory_order_relaxed);
  g_memoryStats.threshold2.store(0, std::memory_order_relaxed);
  tickCount_ = 0;
}

// ---------------------------------------------------------------------------
// The process's streamer

strm2TEXTURE_STREAMER *strm2CreateTextureStreamer(strm2HOST *host) {
  delete g_streamer;
  g_streamer = new strm2TEXTURE_STREAMER(host);
  return g_streamer;
}

void strm2DestroyTextureStreamer() {
  delete g_streamer;
  g_streamer = nullptr;
}

strm2TEXTURE_STREAMER *resGetTextureStreamer() { return g_streamer; }
