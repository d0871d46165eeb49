// Rings, workers and the running of operations.
#include "common/ap/jobs/ap_job_manager.h"

#include <string>

#include "common/ap/threads/ap_atomic.h"
#include "common/ap/startup/ap_outer_scope.h"
#include "common/ap/threads/ap_thread.h"

// ---------------------------------------------------------------------------
// Ring
// ---------------------------------------------------------------------------

namespace {
uint32_t RoundUpPow2(uint32_t n) {
  uint32_t c = 1;
  while (c < n && c < 0x80000000u) c <<= 1;
  return c;
}
}  // namespace

apJOB_RING::apJOB_RING(uint32_t capacity) {
  uint32_t c = RoundUpPow2(capacity < 2 ? 2 : capacity);
  mask_ = c - 1;
  slots_ = new SLOT[c];
  for (uint32_t i = 0; i < c; ++i) {
    slots_[i].sequence.store(i, std::memory_order_relaxed);
    slots_[i].op = nullptr;
  }
}

apJOB_RING::~apJOB_RING() { delete[] slots_; }

bool apJOB_RING::Put(apASYNC_OP *op) {
  uint32_t p = enqueue_.load(std::memory_order_relaxed);
  for (;;) {
    SLOT &s = slots_[p & mask_];
    uint32_t seq = s.sequence.load(std::memory_order_acquire);
    int32_t diff = static_cast<int32_t>(seq - p);
    if (diff == 0) {
      if (enqueue_.compare_exchange_weak(p, p + 1, std::memory_order_relaxed)) {
        s.op = op;
        s.sequence.store(p + 1, std::memory_order_release);
        return true;
      }
    } else if (diff < 0) {
      return false;  // full
    } else {
      p = enqueue_.load(std::memory_order_relaxed);
    }
  }
}

apASYNC_OP *apJOB_RING::Take() {
  uint32_t p = dequeue_.load(std::memory_order_relaxed);
  for (;;) {
    SLOT &s = slots_[p & mask_];
    uint32_t seq = s.sequence.load(std::memory_order_acquire);
    int32_t diff = static_cast<int32_t>(seq - (p + 1));
    if (diff == 0) {
      if (dequeue_.compare_exchange_weak(p, p + 1, std::memory_order_relaxed)) {
        apASYNC_OP *op = s.op;
        s.sequence.store(p + mask_ + 1, std::memory_order_release);
        return op;
      }
    } else if (diff < 0) {
      return nullptr;  // empty
    } else {
      p = dequeue_.load(std::memory_order_relaxed);
    }
  }
}

// ---------------------------------------------------------------------------
// Workers
// ---------------------------------------------------------------------------

namespace {
// The worker identity of the calling thread (not a worker: null), and the
// process-wide count of worker threads started.
thread_local apJOB_WORKER *t_worker = nullptr;
thread_local int32_t t_workerNumber = -1;
std::atomic<int32_t> g_workerCount{0};
}  // namespace

struct apJOB_WORKER_START {
  static void Run(void *arg) {
    apJOB_WORKER *w = static_cast<apJOB_WORKER *>(arg);
    w->manager->WorkerLoop(w);
  }
};

int32_t apIsWorkerThread(const apJOB_MANAGER *manager) {
  return (t_worker && t_worker->manager == manager) ? t_worker->index : -1;
}

apJOB_MANAGER::apJOB_MANAGER(const char *name, int32_t workerCount, int32_t priorityLevel, uint32_t capacity,
                             int32_t stackSize, int32_t affinity, bool priorityBoost)
    : name_(name ? name : ""), event_(false), capacity_(RoundUpPow2(capacity < 2 ? 2 : capacity)),
      priorityLevel_(priorityLevel), affinity_(affinity), singleWorker_(workerCount < 2) {
  rings_[0] = new apJOB_RING(capacity_);
  rings_[1] = new apJOB_RING(256);
  rings_[2] = new apJOB_RING(16);
  // A worker's bit in the 32-bit masks is its index: more are never used.
  if (workerCount > 32) workerCount = 32;
  workerTotal_ = workerCount < 0 ? 0 : workerCount;
  apOuterScopeEnterNoValue();
  for (int32_t i = 0; i < workerCount; ++i) {
    auto *w = new apJOB_WORKER;
    w->name = workerCount >= 2 ? name_ + std::to_string(i) : name_;
    w->index = i;
    w->manager = this;
    workers_.push_back(w);
    w->thread = osCreateThread(&apJOB_WORKER_START::Run, w, dsSTRING_REF(w->name.c_str()), stackSize);
    if (!w->thread) continue;
    if (affinity != 0) osSetThreadAffinity(w->thread, affinity);
    osSetThreadPriority(w->thread, priorityLevel);
    osSetThreadPriorityBoost(w->thread, priorityBoost);
  }
  apOuterScopeLeave();
}

apJOB_MANAGER::~apJOB_MANAGER() {
  for (apJOB_WORKER *w : workers_) w->stop.store(1, std::memory_order_release);
  for (apJOB_WORKER *w : workers_) {
    event_.Set();
    if (w->thread) {
      osWaitForObject(w->thread, osINFINITE);
      osCloseHandle(w->thread);
    }
    delete w;
  }
  for (apJOB_RING *r : rings_) delete r;
}

uint32_t apJOB_MANAGER::GetWorkerThreadId(int32_t index) const {
  if (index < 0 || index >= GetWorkerCount()) return 0xFFFFFFFFu;
  return workers_[index]->threadId.load(std::memory_order_acquire);
}

void apJOB_MANAGER::SetAffinity(int32_t mask) {
  affinity_ = mask;
  for (apJOB_WORKER *w : workers_)
    if (w->thread) osSetThreadAffinity(w->thread, mask);
}

void apJOB_MANAGER::SetPriority(int32_t level) {
  priorityLevel_ = level;
  for (apJOB_WORKER *w : workers_)
    if (w->thread) osSetThreadPriority(w->thread, level);
}

apASYNC_OP *apJOB_MANAGER::TakeAny() {
  for (int p = 2; p >= 0; --p)
    if (apASYNC_OP *op = rings_[p]->Take()) return op;
  return nullptr;
}

bool apJOB_MANAGER::MayRunHere(const apASYNC_OP *op) const {
  if (workerTotal_ == 0 || op->workerMask == 0xFFFFFFFFu) return true;
  // An operation pinned to workers runs only on one of them.
  int32_t index = apIsWorkerThread(this);
  return index >= 0 && (op->workerMask & (1u << index)) != 0;
}

void apJOB_MANAGER::WorkerLoop(apJOB_WORKER *w) {
  t_worker = w;
  t_workerNumber = g_workerCount.fetch_add(1, std::memory_order_acq_rel) + 1;
  w->threadId.store(osGetCurrentThreadId(), std::memory_order_release);
  const uint32_t bit = 1u << w->index;
  // A mask that names none of our workers would circle the ring for ever:
  // any worker runs such an operation.
  const uint32_t ours = workerTotal_ >= 32 ? 0xFFFFFFFFu : (1u << workerTotal_) - 1;
  while (!w->stop.load(std::memory_order_acquire)) {
    event_.Wait(15);
    while (!w->stop.load(std::memory_order_acquire)) {
      apASYNC_OP *op = TakeAny();
      if (!op) break;
      if ((op->workerMask & bit) || (op->workerMask & ours) == 0) {
        event_.Set();  // another sleeping worker may find more
        RunTask(op);
        continue;
      }
      // Not ours: back to the end of its ring for the worker it names.
      Enqueue(op);
      osYield();
    }
  }
  t_worker = nullptr;
}

void apJOB_MANAGER::Enqueue(apASYNC_OP *op) {
  apJOB_RING &ring = RingOf(op);
  while (!ring.Put(op)) {
    // Full: run it here when this thread may, else wait for room (the
    // workers it names are taking from this ring).
    if (MayRunHere(op)) {
      inlineRuns_.fetch_add(1, std::memory_order_relaxed);
      RunTask(op);
      return;
    }
    event_.Set();
    osYield();
  }
  event_.Set();
}

void apJOB_MANAGER::RunTask(apASYNC_OP *op) {
  op->Run();
  // The waiters are copied out under the lock and released only after it is
  // left: a released waiter may be the join its owner waits for, and the
  // owner frees the prerequisites as soon as the join is done, so the
  // runner must be finished with this operation before any waiter can run.
  // They are gathered on the stack; only an operation that holds more than
  // that at once (a join of a large batch) needs the heap.
  apASYNC_OP *local[32];
  std::vector<apASYNC_OP *> more;
  size_t count = 0;
  bool freeIt;
  {
    osCRITICAL_SECTION_LOCK hold(&op->lock);
    __atomic_store_n(&op->state, apASYNC_OP::kDone, __ATOMIC_RELEASE);
    for (apASYNC_OP *w : op->waiters) {
      if (count < 32) local[count++] = w;
      else more.push_back(w);
    }
    freeIt = op->freeWhenDone;
    // The event is set while the lock is held: a thread woken by it waits
    // for the lock (apASYNC_OP::Wait) before it may destroy the operation.
    if (op->event) op->event->Set();
  }
  // From here on `op` may already be gone unless we free it ourselves.
  auto release = [this](apASYNC_OP *w) {
    if (w->pending.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    apJOB_MANAGER *m = w->manager ? w->manager : this;
    m->Enqueue(w);
    if (priorityLevel_ < m->priorityLevel_ && m->singleWorker_) osYield();
  };
  for (size_t i = 0; i < count; ++i) release(local[i]);
  for (apASYNC_OP *w : more) release(w);
  if (freeIt) delete op;
}

bool apJOB_MANAGER::RunOne() {
  apASYNC_OP *op = TakeAny();
  if (!op) return false;
  RunTask(op);
  return true;
}

void apJOB_MANAGER::RunUntil(apASYNC_OP *until, const dsCALLABLE<void()> &idle) {
  for (;;) {
    // Run elsewhere (a worker took it): done once its runner let go of it.
    if (until && until->IsDone()) {
      osCRITICAL_SECTION_LOCK hold(&until->lock);
      return;
    }
    apASYNC_OP *op = TakeAny();
    if (op) {
      event_.Set();
      RunTask(op);
      if (op == until) return;
      continue;
    }
    if (!event_.Wait(15) && idle) idle();
  }
}

void apJOB_MANAGER::RunAndWait(const dsCALLABLE<void()> &call) {
  apCALL_SEQ_OP op(-1);
  op.Add(call);
  apASYNC_OP::SubmitAndWait(this, &op);
}

void apJOB_MANAGER::RunOnEachWorker(const dsCALLABLE<void()> &call, bool reverse) {
  int32_t n = GetWorkerCount();
  for (int32_t k = 0; k < n; ++k) {
    int32_t i = reverse ? n - 1 - k : k;
    apCALL_SEQ_OP op(static_cast<int32_t>(1u << i));
    op.Add(call);
    apASYNC_OP::SubmitAndWait(this, &op);
  }
}
