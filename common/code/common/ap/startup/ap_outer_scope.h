// The outer scope (a process-wide nesting counter with hooks on the first
// entry and last exit) and the shutdown release list of late singletons.
#pragma once

#include "common/ds/ds_callable.h"

#include <cstdint>

typedef dsCALLABLE<void()> apSCOPE_HOOK;

// depth + 1; the enter hook runs when the depth was 0. Returns value, so the
// call can wrap an expression.
template <typename T>
T apOuterScopeEnter(T value);
void apOuterScopeEnterNoValue();
// depth - 1; at the outermost exit the leave hook, the exit action and a
// pending hook change run (each when set).
void apOuterScopeLeave();
// Outside a scope: new hooks at once and the action runs now. Inside: kept
// as a pending change for the outermost exit.
void apOuterScopeSetHooks(apSCOPE_HOOK enter, apSCOPE_HOOK leave, apSCOPE_HOOK action);
// Outside a scope: removes the hooks and the exit action and runs action.
// Inside: drops a pending change and makes action the exit action when none
// is set.
void apOuterScopeReset(apSCOPE_HOOK action);
int32_t apOuterScopeDepth();

template <typename T>
T apOuterScopeEnter(T value) {
  apOuterScopeEnterNoValue();
  return value;
}

// A late singleton: release(*variable) runs at platform shutdown, then the
// variable is set to null. A variable already registered keeps its first
// registration.
typedef void (*apSHUTDOWN_RELEASE)(void *object);
void apRegisterShutdownRelease(void **variable, apSHUTDOWN_RELEASE release);
// Runs every registered release in address order and empties the list.
void apRunShutdownReleases();
