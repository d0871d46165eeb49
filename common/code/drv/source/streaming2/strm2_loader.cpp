// strm2LOADER: the texture streaming worker and its queues.
#include "drv/source/streaming2/strm2_loader.h"

#include "common/ap/config/ap_config.h"
#include "common/ap/startup/ap_outer_scope.h"
#include "common/ap/threads/ap_thread.h"

namespace {

strm2LOADER *g_loader = nullptr;

void WorkerEntry(void *self) { static_cast<strm2LOADER *>(self)->WorkerLoop(); }

int32_t AffinityMask() {
  const apCONFIG *config = apGetConfig();
  dsJSON v;
  if (!config || !apCfgTryGetValue(config, "CONFIG.ResourceStreamingAffinityMask", v)) return 0;
  return static_cast<int32_t>(v.GetInt());
}

}  // namespace

strm2LOADER::strm2LOADER()
    : thread_(nullptr), threadId_(-1), workEvent_(osCreateEvent(false)), idleEvent_(osCreateEvent(true)),
      running_(false), quit_(false) {
  osInitCriticalSection(&mainLock_);
  osInitCriticalSection(&requestLock_);
  osInitCriticalSection(&callbackLock_);
  osInitCriticalSection(&spareLock_);
}

strm2LOADER::~strm2LOADER() {
  if (thread_) {
    osEnterCriticalSection(&mainLock_);
    SetRunning(false);
    quit_.store(true, std::memory_order_release);
    osLeaveCriticalSection(&mainLock_);
    // Wake the worker so that it sees quit without waiting out its time-out.
    osSetEvent(workEvent_);
    osWaitForObject(thread_, osINFINITE);
    osCloseHandle(thread_);
    thread_ = nullptr;
  }
  osCloseHandle(workEvent_);
  osCloseHandle(idleEvent_);
  osDeleteCriticalSection(&mainLock_);
  osDeleteCriticalSection(&requestLock_);
  osDeleteCriticalSection(&callbackLock_);
  osDeleteCriticalSection(&spareLock_);
}

void strm2LOADER::PostRequest(strm2STREAM_ENTRY *entry, int32_t kind, bool deferCommit) {
  osCRITICAL_SECTION_LOCK hold(&requestLock_);
  pendingRequests_.Add(RECORD{entry, kind});
  entry->SetState(strm2STREAM_ENTRY::STATE_POSTED);
  entry->deferCommit = deferCommit;
}

void strm2LOADER::PostCallback(strm2STREAM_ENTRY *entry, int32_t kind) {
  osCRITICAL_SECTION_LOCK hold(&callbackLock_);
  pendingCallbacks_.Add(RECORD{entry, kind});
  entry->SetState(strm2STREAM_ENTRY::STATE_CALLBACK_POSTED);
}

void strm2LOADER::Cancel(strm2STREAM_ENTRY *entry) {
  osCRITICAL_SECTION_LOCK hold(&requestLock_);
  for (dsARRAY<RECORD> *queue : {&pendingRequests_, &requests_}) {
    for (int32_t i = 0; i < queue->Length(); ++i) {
      if ((*queue)[i].entry != entry) continue;
      if ((*queue)[i].kind == 1) {
        // A cancelled reload gives its flag back, so the streamer decides anew.
        entry->ClearFlags(strm2STREAM_ENTRY::FLAG_RELOAD);
      }
      queue->RemoveAt(i);
      entry->SetState(strm2STREAM_ENTRY::STATE_IDLE);
      break;
    }
  }
}

void strm2LOADER::MovePending() {
  {
    osCRITICAL_SECTION_LOCK hold(&callbackLock_);
    for (const RECORD &r : pendingCallbacks_) callbacks_.Add(r);
    pendingCallbacks_.Clear();
  }
  osCRITICAL_SECTION_LOCK hold(&requestLock_);
  for (const RECORD &r : pendingRequests_) requests_.Add(r);
  pendingRequests_.Clear();
}

void strm2LOADER::SetRunning(bool run) {
  if (run) {
    osResetEvent(idleEvent_);
    osSetEvent(workEvent_);
  } else {
    osSetEvent(idleEvent_);
    osResetEvent(workEvent_);
  }
  running_.store(run, std::memory_order_release);
}

bool strm2LOADER::WaitState(bool run) { return osWaitForObject(run ? workEvent_ : idleEvent_, 1000) == 0; }

void strm2LOADER::Start() {
  MovePending();
  if (!thread_) {
    apOuterScopeEnterNoValue();
    thread_ = osCreateThread(WorkerEntry, this, dsSTRING_REF(""), 16384);
    apOuterScopeLeave();
    if (thread_) {
      osSetThreadPriority(thread_, 2);
      osSetThreadPriorityBoost(thread_, true);
      int32_t mask = AffinityMask();
      if (mask != 0) osSetThreadAffinity(thread_, mask);
    }
  }
  // Under the request lock, as the worker's own switch to idle is: otherwise
  // the two can interleave and leave the loader running with its work event
  // reset, so the worker sleeps through its time-out on every request.
  osCRITICAL_SECTION_LOCK hold(&requestLock_);
  if (!running_.load(std::memory_order_relaxed)) SetRunning(true);
}

void strm2LOADER::RunCallbacks() {
  for (;;) {
    RECORD r;
    {
      osCRITICAL_SECTION_LOCK hold(&callbackLock_);
      if (callbacks_.IsEmpty()) return;
      r = callbacks_.Back();
      callbacks_.RemoveAt(callbacks_.Length() - 1);
    }
    r.entry->Finish(r.kind);
    // Release: the streamer that sees the entry idle again sees what Finish did.
    r.entry->SetState(strm2STREAM_ENTRY::STATE_IDLE);
  }
}

int32_t strm2LOADER::GetQueuedRequests() {
  osCRITICAL_SECTION_LOCK hold(&requestLock_);
  return requests_.Length();
}

void strm2LOADER::WorkerLoop() {
  threadId_.store(static_cast<int32_t>(osGetCurrentThreadId()), std::memory_order_release);
  for (;;) {
    osWaitForObject(workEvent_, 1000);
    osEnterCriticalSection(&mainLock_);
    if (quit_.load(std::memory_order_acquire)) {
      osLeaveCriticalSection(&mainLock_);
      return;
    }
    RunCallbacks();
    osEnterCriticalSection(&requestLock_);
    if (requests_.IsEmpty()) {
      // Also when not running: a wake-up from StopAndFlush must not leave the
      // work event set behind it.
      SetRunning(false);
      osLeaveCriticalSection(&requestLock_);
      osLeaveCriticalSection(&mainLock_);
      continue;
    }
    // The highest priority wins; of equals, the first queued.
    int32_t best = 0;
    uint32_t bestPriority = requests_[0].entry->GetPriority();
    for (int32_t i = 1; i < requests_.Length(); ++i) {
      uint32_t p = requests_[i].entry->GetPriority();
      if (p > bestPriority) {
        best = i;
        bestPriority = p;
      }
    }
    RECORD r = requests_[best];
    requests_.RemoveAt(best);
    r.entry->SetState(strm2STREAM_ENTRY::STATE_LOADING);
    osLeaveCriticalSection(&requestLock_);
    bool ok = r.entry->Load(r.kind);
    osEnterCriticalSection(&requestLock_);
    // The work event is auto-reset and this pass consumed it: with requests
    // left, set it again so the next one is served now, not after the wait's
    // time-out.
    if (requests_.IsEmpty()) {
      if (running_.load(std::memory_order_relaxed)) SetRunning(false);
    } else {
      osSetEvent(workEvent_);
    }
    // Release: the streamer that reads loaded or reloaded sees the levels Load wrote.
    r.entry->SetState(ok ? (r.kind == 0 ? strm2STREAM_ENTRY::STATE_LOADED : strm2STREAM_ENTRY::STATE_RELOADED)
                         : strm2STREAM_ENTRY::STATE_IDLE);
    osLeaveCriticalSection(&requestLock_);
    osLeaveCriticalSection(&mainLock_);
  }
}

void strm2LOADER::StopAndFlush() {
  if (!thread_) return;
  {
    osCRITICAL_SECTION_LOCK hold(&requestLock_);
    for (const RECORD &r : pendingRequests_) r.entry->SetState(strm2STREAM_ENTRY::STATE_IDLE);
    for (const RECORD &r : requests_) r.entry->SetState(strm2STREAM_ENTRY::STATE_IDLE);
    pendingRequests_.Clear();
    requests_.Clear();
  }
  MovePending();
  for (;;) {
    {
      osCRITICAL_SECTION_LOCK hold(&callbackLock_);
      if (callbacks_.IsEmpty()) break;
    }
    // The worker needs a wake-up to run them.
    osSetEvent(workEvent_);
    osWaitForObject(idleEvent_, 1000);
  }
  osCRITICAL_SECTION_LOCK hold(&mainLock_);
  if (running_.load(std::memory_order_relaxed)) SetRunning(false);
}

strm2LOADER *strm2CreateLoader() {
  delete g_loader;
  g_loader = new strm2LOADER;
  return g_loader;
}
strm2LOADER *strm2GetLoader() { return g_loader; }
void strm2DestroyLoader() {
  delete g_loader;
  g_loader = nullptr;
}
