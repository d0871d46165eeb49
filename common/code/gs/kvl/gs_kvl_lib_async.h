// Asynchronous requests: work a script asks for now, runs on the job workers
// in the next frame's parallel task and answers through a future completed at
// the start of the following script frame.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_parallel_task.h"
#include "kvl/runtime/kvl_object.h"
#include "kvl/runtime/kvl_value.h"

/*
  gsKvlAsyncRequest: the base of every request. Run does the work off the
  main thread; Complete gives the result on the main thread. The request is
  destroyed when its last reference goes.
*/
class gsKvlAsyncRequest {
public:
  virtual ~gsKvlAsyncRequest() = default;
  virtual void Run(int32_t item) = 0;
  virtual void Complete(kvlVAL &result) = 0;

  void AddRef() { refs.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (refs.fetch_sub(1, std::memory_order_acq_rel) <= 1) delete this;
  }

  std::atomic<int32_t> refs{1};
  kvlOBJ_REF future;  // the script's future; completed or failed once
};

/*
  gsKvlAsyncRequestManager: the pending requests, run as one parallel task.
  The list changes only on the main thread, outside the frame task.
*/
class gsKvlAsyncRequestManager : public gsPARALLEL_TASK {
public:
  gsKvlAsyncRequestManager();
  ~gsKvlAsyncRequestManager() override;

  const char *TypeName() const override { return "SingleUpdate"; }
  int32_t ItemCount() const override { return pending.Length(); }
  void RunItem(int32_t index) override { pending[index]->Run(index); }

  void Add(gsKvlAsyncRequest *request);
  // The frame task: runs every pending request's work.
  void RunFrameTask();
  // The start of the script frame: completes every pending future in order
  // and drops the requests.
  void CompleteAll();
  // Fails every pending future with the code and text and drops the requests.
  void FailAll(int32_t code, const char *message);
  // Cancels the request behind a future: fails it with code 0 and
  // "Cancelled" and removes it; false when no pending request has it.
  bool Cancel(const kvlOBJ_REF &future);
  int32_t PendingCount() const { return pending.Length(); }

private:
  dsARRAY<gsKvlAsyncRequest *> pending;
};

// The manager of the engine script library; null outside its start-up.
gsKvlAsyncRequestManager *gsKvlAsyncRequests();
bool gsKvlAsyncRequestsInit();
void gsKvlAsyncRequestsDone();

// Hands a new request to the manager: it takes the request's reference.
void gsKvlAsyncRequestInit(gsKvlAsyncRequest *request);
// The request's future, made now through the promise maker; null without one.
kvlOBJ_REF gsKvlAsyncRequestFuture(gsKvlAsyncRequest *request);
void gsKvlAsyncRequestComplete(gsKvlAsyncRequest *request, const kvlVAL &value);
void gsKvlAsyncRequestFail(gsKvlAsyncRequest *request, int32_t code, const char *message);
// The per-frame completion callback of the script frame.
void gsKvlAsyncRequestsFrame();
// Level destruction: fails every pending request.
void gsKvlClearAsyncRequests();
