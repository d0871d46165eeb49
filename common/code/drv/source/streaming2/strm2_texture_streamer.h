// strm2TEXTURE_STREAMER: decides once per frame how many mip levels of each
// streamable texture stay resident within a video-memory budget, and asks the
// streaming loader to load or give back levels.
//
// The streamer sits below the video driver and the texture manager: they use
// it (the driver creates it, the texture manager hands out entries and ticks
// it), so what it needs of them comes through two small interfaces they
// implement, strm2TEXTURE and strm2HOST.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_strid.h"
#include "drv/source/streaming2/strm2_loader.h"

// Capability flags of the video driver that the streamer reads.
enum : uint32_t {
  strm2CAPS_MIP_STREAMING = 0x8,
  strm2CAPS_WHOLE_STREAMING = 0x10,
};

// Clears the streaming capabilities that "CONFIG.disableTexturesStreaming"
// and "CONFIG.disableTexturesLoadOnDemand" turn off (the texture side applies
// it to the driver's flags at start-up).
uint32_t strm2CapsFromConfig(uint32_t caps);

/*
  strm2TEXTURE: the operations of a texture that the streamer drives. The
  texture manager's textures implement it.
*/
class strm2TEXTURE {
public:
  enum : int32_t {
    LEVELS_RELEASE_WHOLE = 0,  // release a whole texture
    LEVELS_GIVE_BACK = 1,      // give the streamed levels back, or commit a whole load (flagged texture)
    LEVELS_COMMIT = 2,         // commit a finished load
  };

  virtual ~strm2TEXTURE() = default;
  virtual void AddRef() = 0;
  virtual void Release() = 0;
  virtual const char *GetName() const = 0;
  virtual int32_t GetWidth() const = 0;
  virtual int32_t GetHeight() const = 0;
  virtual int32_t GetStreamingKind() const = 0;  // 0 to 4
  // The texture flag that selects commit argument 1 for whole loads (and the
  // flagged byte count of the memory figures).
  virtual bool HasCommitFlag() const = 0;
  virtual int32_t GetResidentLevels() const = 0;
  virtual int64_t GetResidentBytes() const = 0;
  virtual int32_t GetLastUsedFrame() const = 0;
  virtual void LevelOp(int32_t argument) = 0;
  virtual void CompleteReload() = 0;
  virtual void FinishLoad(int32_t kind) = 0;
  virtual bool LoadLevels(int32_t kind) = 0;
  virtual bool LoadLevelsSecond(int32_t kind) = 0;
};

/*
  strm2HOST: what the streamer asks of the video driver, the video settings
  and the texture manager.
*/
class strm2HOST {
public:
  virtual ~strm2HOST() = default;
  virtual int32_t GetAdapterKind() const = 0;       // 4: budget from system memory
  virtual int32_t GetVideoMemoryMb() const = 0;
  virtual uint32_t GetCaps() const = 0;             // strm2CAPS_*
  virtual uint64_t GetSystemMemoryStatus() const = 0;  // available physical memory, bytes
  virtual int32_t GetTextureQuality() const = 0;    // 0, 1 or higher
  virtual bool GetThresholdFlag() const = 0;        // sets both memory thresholds to 0
  virtual int32_t GetCurrentFrame() const = 0;      // the texture manager's frame number
};

// The process's memory figures of texture streaming. The texture side adds
// and subtracts plainBytes and flaggedBytes from its own threads; the streamer
// sets the rest. They are figures, not guards of other data, so relaxed
// operations are enough.
struct strm2MEMORY_STATS {
  std::atomic<int64_t> threshold1{0};
  std::atomic<int64_t> threshold2{0};
  std::atomic<int64_t> other{0};
  std::atomic<int64_t> plainBytes{0};
  std::atomic<int64_t> flaggedBytes{0};
  std::atomic<int64_t> budget{-1};  // -1: unlimited

  void Reset();
  int64_t Budget() const { return budget.load(std::memory_order_relaxed); }
};
strm2MEMORY_STATS &strm2GetMemoryStats();

// The stream description, copied unchanged from the texture side.
struct strm2STREAM_DESC {
  int32_t fullSize = 0;     // bytes of all streamable levels
  uint8_t levels = 0;       // streamable mip levels
  uint8_t minLevels = 0;    // levels that always stay resident
  uint8_t reserved[10] = {};
};

class strm2TEXTURE_STREAMER;

// Entry flags.
enum : int32_t {
  strm2ENTRY_SETUP = 0x1,
  strm2ENTRY_IN_USE = 0x2,
  strm2ENTRY_WHOLE = 0x10,
  strm2ENTRY_WHOLE_WANTED = 0x20,
  strm2ENTRY_WHOLE_RESIDENT = 0x40,
  strm2ENTRY_SECOND_LOAD = 0x100,
  strm2ENTRY_WANTED = 0x200,
  strm2ENTRY_LEVELS_RESIDENT = 0x400,
  strm2ENTRY_SETUP2 = 0x1000,
  strm2ENTRY_RELOAD = strm2STREAM_ENTRY::FLAG_RELOAD,
};

/*
  strm2TEXTURE_ENTRY: one streamable texture in the streamer's table.
*/
class strm2TEXTURE_ENTRY final : public strm2STREAM_ENTRY {
public:
  enum { kSlots = 8 };
  struct DISTANCE {
    float nearest;
    int32_t reports;
  };

  void QueueLoad(int32_t kind, bool defer);
  void QueueFinish(int32_t kind);
  uint32_t GetPriority() override;
  bool Load(int32_t kind) override;
  void Finish(int32_t kind) override;

  void Setup(const strm2STREAM_DESC &desc, strm2TEXTURE *texture);
  void Reset();
  bool IsReady() const;
  void GetMemory(int64_t &resident, int64_t &pending) const;
  // A reporter (one per slot) tells how near the texture is seen; false for a
  // slot out of range.
  bool ReportDistance(int32_t slot, float distance);
  void ResetDistances();

  dsSTRID id;
  int32_t index = -1;
  strm2TEXTURE *texture = nullptr;
  float scale = 0.f;
  int32_t fullSize = -1;
  int32_t wantedSize = 0;
  int32_t requestCount = -1;
  int32_t sortKey = 0;
  uint8_t importance = 0;  // class 0 to 255
  int8_t levels = 0;
  int8_t minLevels = 0;
  int8_t targetLevels = 0;
  // Reports arrive between ticks (the frame's culling runs before the
  // texture side's tick), so distances are plain; reported is the word the
  // streamer tests first, released after the distance it announces.
  DISTANCE distances[kSlots];
  std::atomic<uint8_t> reported{0};

private:
  friend class strm2TEXTURE_STREAMER;
  strm2TEXTURE_STREAMER *owner_ = nullptr;
};

class strm2TEXTURE_STREAMER {
public:
  enum { kEntries = 8000, kMaxLoads = 3, kMaxReloads = 2, kBudgetDelay = 15 };

  struct CANDIDATE {
    int32_t age;
    int32_t importance;
    int32_t reports;
    int32_t sortKey;
    int32_t index;
  };

  // host must outlive the streamer; loader null means the process's loader
  // (created when there is none).
  explicit strm2TEXTURE_STREAMER(strm2HOST *host, strm2LOADER *loader = nullptr);
  ~strm2TEXTURE_STREAMER();

  // Null (logged) when all entries are in use.
  strm2TEXTURE_ENTRY *AllocEntry();
  // False (logged) for an index out of range or an entry not in use.
  bool FreeEntry(int32_t index);
  void Tick();
  void UpdateWholeNow();
  void Flush(bool keepWholeResident);
  int32_t GetQualityLevel() const;
  // Computes the budget and thresholds from the host (run by Tick).
  void ComputeBudget();

  strm2TEXTURE_ENTRY &Entry(int32_t index) { return entries_[index]; }
  strm2STREAM_DESC &Descriptor(int32_t index) { return descriptors_[index]; }
  strm2LOADER *GetLoader() const { return loader_; }
  int32_t FreeCount() const { return freeTop_ + 1; }
  int32_t HighestUsed() const { return highestUsed_; }
  int32_t TickCount() const { return tickCount_; }
  int64_t WantedTotal() const { return wantedTotal_; }
  int64_t PendingTotal() const { return pendingTotal_; }
  int32_t LoadsStarted() const { return loadsStarted_; }
  int32_t ReloadsRequested() const { return reloadsRequested_; }
  int32_t Bias() const { return bias_; }
  const dsARRAY<CANDIDATE> &Candidates() const { return candidates_; }

private:
  void WholePass();
  void MipUpdate();
  void BudgetPass();
  void RequestReload(strm2TEXTURE_ENTRY &e);
  void Commit(strm2TEXTURE_ENTRY &e);

  dsARRAY<CANDIDATE> candidates_;
  int32_t bias_ = 0;
  int32_t loadsStarted_ = 0;
  int32_t previousLoadsStarted_ = 0;
  int32_t reloadsRequested_ = 0;
  int64_t wantedTotal_ = 0;
  int64_t pendingTotal_ = 0;
  int32_t freeStack_[kEntries];
  int32_t freeTop_ = kEntries - 1;
  int32_t highestUsed_ = -1;
  std::unique_ptr<strm2TEXTURE_ENTRY[]> entries_;
  std::unique_ptr<strm2STREAM_DESC[]> descriptors_;
  osCRITICAL_SECTION lock_;
  int32_t tickCount_ = 0;
  int32_t budgetDelay_ = kBudgetDelay;
  strm2HOST *host_;
  strm2LOADER *loader_;
};

// The process's streamer: Create replaces (and destroys) an earlier one.
strm2TEXTURE_STREAMER *strm2CreateTextureStreamer(strm2HOST *host);
void strm2DestroyTextureStreamer();
strm2TEXTURE_STREAMER *resGetTextureStreamer();
