// Outer scope hooks and the shutdown release list.
#include "common/ap/startup/ap_outer_scope.h"

#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_array.h"

#include <utility>

namespace {

struct OUTER_SCOPE {
  osCRITICAL_SECTION lock;
  int32_t depth = 0;
  apSCOPE_HOOK enter, leave, action;
  bool hasPending = false;
  apSCOPE_HOOK pendingEnter, pendingLeave, pendingAction;
  OUTER_SCOPE() { osInitCriticalSection(&lock); }
};

// Never destroyed: scopes may still be entered while statics go away.
OUTER_SCOPE &Scope() {
  static OUTER_SCOPE *scope = new OUTER_SCOPE();
  return *scope;
}

// Called with the lock held.
void ApplyHooks(OUTER_SCOPE &s, const apSCOPE_HOOK &enter, const apSCOPE_HOOK &leave, const apSCOPE_HOOK &action) {
  if (s.depth > 0) {
    s.pendingEnter = enter;
    s.pendingLeave = leave;
    s.pendingAction = action;
    s.hasPending = true;
    return;
  }
  s.enter = enter;
  s.leave = leave;
  if (action) action();
}

struct RELEASE_ENTRY {
  void **variable;
  apSHUTDOWN_RELEASE release;
};

struct RELEASE_LIST {
  osCRITICAL_SECTION lock;
  dsARRAY<RELEASE_ENTRY> entries;
  RELEASE_LIST() { osInitCriticalSection(&lock); }
};

RELEASE_LIST &Releases() {
  static RELEASE_LIST *list = new RELEASE_LIST();
  return *list;
}

}  // namespace

void apOuterScopeEnterNoValue() {
  OUTER_SCOPE &s = Scope();
  osEnterCriticalSection(&s.lock);
  if (s.depth++ == 0 && s.enter) s.enter();
  osLeaveCriticalSection(&s.lock);
}

void apOuterScopeLeave() {
  OUTER_SCOPE &s = Scope();
  osEnterCriticalSection(&s.lock);
  // An unbalanced leave must not drive the depth negative, which would make
  // every later first entry miss its hook.
  if (s.depth > 0 && --s.depth == 0) {
    if (s.leave) s.leave();
    if (s.action) s.action();
    if (s.hasPending) {
      // Copies: applying replaces the hooks the pending record came from.
      apSCOPE_HOOK enter = s.pendingEnter, leave = s.pendingLeave, action = s.pendingAction;
      ApplyHooks(s, enter, leave, action);
    }
  }
  osLeaveCriticalSection(&s.lock);
}

void apOuterScopeSetHooks(apSCOPE_HOOK enter, apSCOPE_HOOK leave, apSCOPE_HOOK action) {
  OUTER_SCOPE &s = Scope();
  osEnterCriticalSection(&s.lock);
  ApplyHooks(s, enter, leave, action);
  osLeaveCriticalSection(&s.lock);
}

void apOuterScopeReset(apSCOPE_HOOK action) {
  OUTER_SCOPE &s = Scope();
  osEnterCriticalSection(&s.lock);
  if (s.depth > 0) {
    s.hasPending = false;
    s.pendingEnter.Reset();
    s.pendingLeave.Reset();
    s.pendingAction.Reset();
    if (!s.action) s.action = action;
  } else {
    // The pending change would otherwise bring the removed hooks back at the
    // next outermost exit.
    s.hasPending = false;
    s.pendingEnter.Reset();
    s.pendingLeave.Reset();
    s.pendingAction.Reset();
    s.action.Reset();
    s.enter.Reset();
    s.leave.Reset();
    if (action) action();
  }
  osLeaveCriticalSection(&s.lock);
}

int32_t apOuterScopeDepth() {
  OUTER_SCOPE &s = Scope();
  osEnterCriticalSection(&s.lock);
  int32_t depth = s.depth;
  osLeaveCriticalSection(&s.lock);
  return depth;
}

void apRegisterShutdownRelease(void **variable, apSHUTDOWN_RELEASE release) {
  if (!variable || !release) return;
  RELEASE_LIST &list = Releases();
  osEnterCriticalSection(&list.lock);
  int32_t at = 0;
  while (at < list.entries.Length() && list.entries[at].variable < variable) ++at;
  if (at == list.entries.Length() || list.entries[at].variable != variable)
    list.entries.Insert(at, RELEASE_ENTRY{variable, release});
  osLeaveCriticalSection(&list.lock);
}

void apRunShutdownReleases() {
  RELEASE_LIST &list = Releases();
  for (int32_t i = 0; i < list.entries.Length(); ++i) {
    RELEASE_ENTRY e = list.entries[i];
    e.release(*e.variable);
    *e.variable = nullptr;
  }
  list.entries.Clear();
}
