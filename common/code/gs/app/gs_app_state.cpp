// The application state word and the driver's callback lists.
#include "gs/app/gs_app_state.h"

#include <atomic>

static std::atomic<uint32_t> g_appState{0};

uint32_t gsGetAppState() { return g_appState.load(std::memory_order_acquire); }
void gsSetAppState(uint32_t bits) { g_appState.fetch_or(bits, std::memory_order_acq_rel); }
void gsClearAppState(uint32_t bits) { g_appState.fetch_and(~bits, std::memory_order_acq_rel); }
void gsRequestQuit() { g_appState.fetch_or(GS_STA_QUIT, std::memory_order_acq_rel); }

int32_t gsCALLBACK_LIST::Add(const CALL &call) {
  const int32_t id = nextId++;
  entries.Add(ENTRY{id, call});
  return id;
}

bool gsCALLBACK_LIST::Remove(int32_t id) {
  for (int32_t i = 0; i < entries.Length(); ++i) {
    if (entries[i].id != id) continue;
    entries.RemoveAt(i);
    return true;
  }
  return false;
}

void gsCALLBACK_LIST::Clear() { entries.Clear(); }

void gsCALLBACK_LIST::Run() {
  for (int32_t i = 0; i < entries.Length(); ++i) {
    // A copy: the call may append, and the array may move under it.
    CALL call = entries[i].call;
    if (!call.IsEmpty()) call();
  }
}

gsCALLBACK_LIST &gsPostStartCallbacks() {
  static gsCALLBACK_LIST list;
  return list;
}
gsCALLBACK_LIST &gsPreLoopCallbacks() {
  static gsCALLBACK_LIST list;
  return list;
}
gsCALLBACK_LIST &gsShutdownCallbacks() {
  static gsCALLBACK_LIST list;
  return list;
}
gsCALLBACK_LIST &gsPreKvlLoadCallables() {
  static gsCALLBACK_LIST list;
  return list;
}
gsCALLBACK_LIST &gsKvlTerminationCallables() {
  static gsCALLBACK_LIST list;
  return list;
}
gsCALLBACK_LIST &gsActivationCallbacks() {
  static gsCALLBACK_LIST list;
  return list;
}
gsCALLBACK_LIST &gsDeactivationCallbacks() {
  static gsCALLBACK_LIST list;
  return list;
}
