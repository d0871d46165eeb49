// apJOB_MANAGER: a pool of named worker threads fed by three lock-free rings
// of operations, one per priority (2 is taken first). Workers sleep on an
// auto-reset event for at most 15 ms at a time and honour each operation's
// worker mask.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "common/ap/threads/ap_sync.h"
#include "common/ap/jobs/ap_async_op.h"
#include "common/ap/jobs/ap_event.h"
#include "common/ds/ds_callable.h"

// apJOB_RING: a bounded multi-producer multi-consumer ring. Slot i starts
// with sequence i; a producer owns position p when the slot's sequence is p,
// a consumer when it is p + 1.
class apJOB_RING {
public:
  explicit apJOB_RING(uint32_t capacity);  // rounded up to a power of two
  ~apJOB_RING();
  apJOB_RING(const apJOB_RING &) = delete;
  apJOB_RING &operator=(const apJOB_RING &) = delete;

  // False when the ring is full.
  bool Put(apASYNC_OP *op);
  // Null when the ring is empty.
  apASYNC_OP *Take();
  uint32_t Capacity() const { return mask_ + 1; }

private:
  struct SLOT {
    std::atomic<uint32_t> sequence;
    apASYNC_OP *op;
  };
  SLOT *slots_;
  uint32_t mask_;
  alignas(64) std::atomic<uint32_t> enqueue_{0};
  alignas(64) std::atomic<uint32_t> dequeue_{0};
};

class apJOB_MANAGER;

// apJOB_WORKER: one worker thread of a manager.
struct apJOB_WORKER {
  std::string name;
  std::atomic<int32_t> stop{0};
  int32_t index = 0;
  std::atomic<uint32_t> threadId{0xFFFFFFFFu};
  osHANDLE thread = nullptr;
  apJOB_MANAGER *manager = nullptr;
};

class apJOB_MANAGER {
public:
  // capacity: slots of the priority-0 ring (a power of two; others are
  // rounded up). stackSize -1 takes the default; affinity 0 means every
  // processor. priorityLevel 0 idle .. 3 normal .. 6 time critical.
  apJOB_MANAGER(const char *name, int32_t workerCount, int32_t priorityLevel = 3, uint32_t capacity = 1024,
                int32_t stackSize = -1, int32_t affinity = 0, bool priorityBoost = false);
  ~apJOB_MANAGER();
  apJOB_MANAGER(const apJOB_MANAGER &) = delete;
  apJOB_MANAGER &operator=(const apJOB_MANAGER &) = delete;

  // Queues an operation whose prerequisites are done. When its ring is full
  // the operation runs at once on the calling thread if that thread may run
  // it, else the caller waits for room: it is never dropped.
  void Enqueue(apASYNC_OP *op);
  // Runs one operation and releases its waiters.
  void RunTask(apASYNC_OP *op);
  // Takes one operation (priority 2, 1, 0) and runs it; false when none.
  bool RunOne();
  // The calling thread works for the manager until it has run `until`;
  // idle (if any) is called after each 15 ms wait that found nothing.
  void RunUntil(apASYNC_OP *until, const dsCALLABLE<void()> &idle = nullptr);
  void RunAndWait(const dsCALLABLE<void()> &call);
  // Runs call once on each worker, in index order (or reversed), waiting
  // for each before the next.
  void RunOnEachWorker(const dsCALLABLE<void()> &call, bool reverse = false);

  int32_t GetWorkerCount() const { return static_cast<int32_t>(workers_.size()); }
  uint32_t GetWorkerThreadId(int32_t index) const;
  void SetAffinity(int32_t mask);
  void SetPriority(int32_t level);
  int32_t PriorityLevel() const { return priorityLevel_; }
  int32_t AffinityMask() const { return affinity_; }
  bool IsSingleWorker() const { return singleWorker_; }
  const char *Name() const { return name_.c_str(); }
  // Operations that ran on the submitting thread because their ring was full.
  uint64_t InlineRuns() const { return inlineRuns_.load(std::memory_order_relaxed); }

private:
  friend struct apJOB_WORKER_START;
  void WorkerLoop(apJOB_WORKER *w);
  apASYNC_OP *TakeAny();
  apJOB_RING &RingOf(const apASYNC_OP *op) { return *rings_[op->priority > 2 ? 2 : op->priority]; }
  bool MayRunHere(const apASYNC_OP *op) const;

  std::string name_;
  apJOB_RING *rings_[3];
  std::vector<apJOB_WORKER *> workers_;
  osAUTO_EVENT event_;
  uint32_t capacity_;
  int32_t priorityLevel_;
  int32_t affinity_;
  bool singleWorker_;
  int32_t workerTotal_ = 0;  // fixed before any worker starts
  std::atomic<uint64_t> inlineRuns_{0};
};

// The calling thread's worker index in the manager, or -1.
int32_t apIsWorkerThread(const apJOB_MANAGER *manager);
