// apASYNC_OP: a unit of work with a completion state, a completion event
// made on demand and the operations that wait for it, so that work can be
// arranged as a graph and run by job managers.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_callable.h"

class apJOB_MANAGER;
class osEVENT;

class apASYNC_OP {
public:
  enum { kIdle = 0, kSubmitted = 1, kDone = 2 };

  // workerMask: bit i lets worker i run it; -1 any worker.
  explicit apASYNC_OP(int32_t workerMask = -1);
  virtual ~apASYNC_OP();
  apASYNC_OP(const apASYNC_OP &) = delete;
  apASYNC_OP &operator=(const apASYNC_OP &) = delete;

  // The work itself.
  virtual void Run() = 0;
  virtual void SetPriority(uint8_t p) { priority = p > 2 ? 2 : p; }

  // The completion event, made (manual-reset, not set) on first call.
  osEVENT *GetEvent();
  // Back to idle: no waiters, pending 1, event reset.
  void Reset();
  int32_t State() const { return __atomic_load_n(&state, __ATOMIC_ACQUIRE); }
  bool IsDone() const { return State() == kDone; }
  // Waits until the operation is done and its runner has let go of it; after
  // this the operation may be destroyed.
  void Wait();

  // Graph building
  // waiter runs after prerequisite (nothing when the prerequisite is done).
  static void AddWaiter(apASYNC_OP *waiter, apASYNC_OP *prerequisite);
  static void AddWaiters(apASYNC_OP *waiter, std::initializer_list<apASYNC_OP *> prerequisites);
  static void RunAfter(apASYNC_OP *op, std::initializer_list<apASYNC_OP *> prerequisites);
  // Submission
  static void Submit(apJOB_MANAGER *manager, apASYNC_OP *op);
  static void ResetAndSubmit(apJOB_MANAGER *manager, apASYNC_OP *op);
  static void SubmitAndWait(apJOB_MANAGER *manager, apASYNC_OP *op);

  uint32_t workerMask;
  int32_t state = kIdle;
  osCRITICAL_SECTION lock;
  std::atomic<int32_t> pending{1};
  std::vector<apASYNC_OP *> waiters;
  osEVENT *event = nullptr;
  uint8_t priority = 0;
  bool freeWhenDone = false;
  apJOB_MANAGER *manager = nullptr;
};

// apCALL_SEQ_OP: runs a list of callables in order.
class apCALL_SEQ_OP : public apASYNC_OP {
public:
  using apASYNC_OP::apASYNC_OP;
  void Add(const dsCALLABLE<void()> &call) { calls.push_back(call); }
  void Run() override {
    for (auto &c : calls) c();
  }
  std::vector<dsCALLABLE<void()>> calls;
};
