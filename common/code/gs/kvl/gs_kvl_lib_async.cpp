// The asynchronous request manager.
#include "gs/kvl/gs_kvl_lib_async.h"

#include "gs/kvl/gs_kvl_lib.h"

namespace {
gsKvlAsyncRequestManager *g_manager = nullptr;
}

gsKvlAsyncRequestManager::gsKvlAsyncRequestManager() : gsPARALLEL_TASK(-1, 16) {}

gsKvlAsyncRequestManager::~gsKvlAsyncRequestManager() {
  FailAll(-1, "Cancelled by gsKvlClearAsyncRequests");
}

void gsKvlAsyncRequestManager::Add(gsKvlAsyncRequest *request) { pending.Add(request); }

void gsKvlAsyncRequestManager::RunFrameTask() {
  if (pending.Length() == 0) return;
  ResetCounters();
  RunSubTasks();
}

void gsKvlAsyncRequestManager::CompleteAll() {
  // Completing a future may run script code that queues new requests: those
  // wait for the next frame, so take the current list first.
  dsARRAY<gsKvlAsyncRequest *> done;
  done = pending;
  pending.Clear();
  for (gsKvlAsyncRequest *request : done) {
    kvlVAL value;
    request->Complete(value);
    gsKvlAsyncRequestComplete(request, value);
  }
  for (gsKvlAsyncRequest *request : done) request->Release();
}

void gsKvlAsyncRequestManager::FailAll(int32_t code, const char *message) {
  dsARRAY<gsKvlAsyncRequest *> failed;
  failed = pending;
  pending.Clear();
  for (gsKvlAsyncRequest *request : failed) gsKvlAsyncRequestFail(request, code, message);
  for (gsKvlAsyncRequest *request : failed) request->Release();
}

bool gsKvlAsyncRequestManager::Cancel(const kvlOBJ_REF &future) {
  for (int32_t i = 0; i < pending.Length(); ++i) {
    gsKvlAsyncRequest *request = pending[i];
    if (request->future.Get() != future.Get() || future.IsNull()) continue;
    pending.RemoveAtFast(i);
    gsKvlAsyncRequestFail(request, 0, "Cancelled");
    request->Release();
    return true;
  }
  return false;
}

gsKvlAsyncRequestManager *gsKvlAsyncRequests() { return g_manager; }

bool gsKvlAsyncRequestsInit() {
  if (!g_manager) g_manager = new gsKvlAsyncRequestManager;
  return true;
}

void gsKvlAsyncRequestsDone() {
  delete g_manager;
  g_manager = nullptr;
}

void gsKvlAsyncRequestInit(gsKvlAsyncRequest *request) {
  request->refs.store(1);
  if (!g_manager) {
    // No manager to run it: the future fails now rather than stay pending.
    gsKvlAsyncRequestFail(request, -1, "Cancelled by gsKvlClearAsyncRequests");
    request->Release();
    return;
  }
  g_manager->Add(request);
}

kvlOBJ_REF gsKvlAsyncRequestFuture(gsKvlAsyncRequest *request) {
  if (request->future.IsNull()) request->future = gsKvlMakeFuture();
  const gsKVL_VALUE_HOOKS &hooks = gsKvlValueHooks();
  if (!hooks.makeFuture || request->future.IsNull()) return request->future;
  // The request keeps the promise it completes; the script gets a Future over
  // it, whose cancel drops the request if it is still pending.
  const kvlOBJ_REF promise = request->future;
  return hooks.makeFuture(promise, [promise](const kvlVAL &) {
    gsKvlAsyncRequestManager *manager = gsKvlAsyncRequests();
    return manager && manager->Cancel(promise);
  });
}

void gsKvlAsyncRequestComplete(gsKvlAsyncRequest *request, const kvlVAL &value) {
  const gsKVL_VALUE_HOOKS &hooks = gsKvlValueHooks();
  if (!request->future.IsDead() && hooks.completeFuture) hooks.completeFuture(request->future, value);
  request->future.Reset();
}

void gsKvlAsyncRequestFail(gsKvlAsyncRequest *request, int32_t code, const char *message) {
  const gsKVL_VALUE_HOOKS &hooks = gsKvlValueHooks();
  if (!request->future.IsDead() && hooks.failFuture) hooks.failFuture(request->future, code, message);
  request->future.Reset();
}

void gsKvlAsyncRequestsFrame() {
  if (g_manager) g_manager->CompleteAll();
}

void gsKvlClearAsyncRequests() {
  if (g_manager) g_manager->FailAll(-1, "Cancelled by gsKvlClearAsyncRequests");
}
