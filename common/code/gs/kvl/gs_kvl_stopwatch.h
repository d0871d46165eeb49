// The script stopwatch: a named timer scripts use to measure their own work in
// milliseconds with the high-resolution performance counter.
#pragma once

#include <cstdint>

#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_string.h"
#include "common/ds/ds_weak_ref.h"
#include "kvl/runtime/kvl_object.h"

class kvlCLASS;

// The class is found by this name hash; the binder is registered under it.
// Its script name is not known, so the binder also answers to "Stopwatch",
// the name scripts of this engine declare it with.
constexpr uint32_t gsKVL_STOPWATCH_CLASS_HASH = 0x8d3172d9u;
constexpr uint32_t gsKVL_STOPWATCH_NAME_HASH = kvlNameHash("Stopwatch");

/*
  gsKVL_STOPWATCH: the native part of a stopwatch object. It runs from the
  moment its object is made; a reading does not stop it. Owns its name.
*/
class gsKVL_STOPWATCH : public kvlNATIVE_HOST {
public:
  gsKVL_STOPWATCH();

  // Restarts from now; the last reading stays.
  void Start();
  // The milliseconds since the start, kept as the last reading.
  float Read();

  dsSTRING name;
  int64_t startTick = 0;
  float lastReading = 0.0f;
};

// Registers the binder with the live script system (false, logged, when there
// is none); shutdown removes it and forgets the class.
bool gsKvlStopwatchInit();
void gsKvlStopwatchDone();

// The binder: keeps the class, installs the native hooks and binds the members
// ("Start", "Stop" reading the time, "GetTime" the last reading, and the
// property "name").
void gsKvlStopwatchBind(kvlCLASS &cls);
dsWEAK_PTR<kvlCLASS> &gsKvlStopwatchClass();
