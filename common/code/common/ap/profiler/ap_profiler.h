// Trace-event profiler output: timed events collected in memory and written
// in batches as the trace-event JSON that trace viewers read.
#pragma once

#include <cstdint>

#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_hash_map.h"
#include "common/ds/ds_string.h"

class apSTREAM;

// Event kinds and their phase letters.
enum : int32_t {
  apTRACE_BEGIN = 0,     // "B"
  apTRACE_END = 1,       // "E"
  apTRACE_COMPLETE = 2,  // "X", with a duration
  apTRACE_METADATA = 3,  // "M", the thread's name
};

struct apTRACE_EVENT {
  int64_t processId = 0;
  int64_t threadId = 0;
  dsSTRING name;
  int32_t kind = apTRACE_BEGIN;
  int64_t timestamp = 0;
  int64_t duration = 0;
  uint64_t id = 0;
};

/*
  apTRACE_EVENTS: the one trace output of the process. Events wait in memory
  and are formatted and written 1,000 at a time; every thread that adds an
  event gets one metadata event with its name, once per file, when it has a
  name.
*/
class apTRACE_EVENTS {
public:
  apTRACE_EVENTS();
  ~apTRACE_EVENTS();

  // Opens a new file and writes the header; false when already active or
  // when the file does not open.
  bool Start(const dsSTRING_REF &path);
  void AddEvent(const apTRACE_EVENT &event);
  // Writes the pending events (the caller holds the lock or is the only user).
  void Flush();
  // Flushes, closes the array and the object, and releases the file.
  void Stop();
  bool IsActive() const { return __atomic_load_n(&m_active, __ATOMIC_ACQUIRE) != 0; }
  uint64_t NextId() { return __atomic_add_fetch(&m_idCounter, 1, __ATOMIC_RELAXED); }
  static dsSTRING FormatEvent(const apTRACE_EVENT &event);

  int32_t PendingCount() const { return m_pending.Length(); }

private:
  void WriteText(const dsSTRING &text);

  apSTREAM *m_stream = nullptr;
  osCRITICAL_SECTION m_lock;
  dsARRAY<apTRACE_EVENT> m_pending;
  int32_t m_active = 0;
  const char *m_separator = "";
  uint64_t m_idCounter = 0;
  dsHASH_MAP<int64_t, uint8_t> m_threads;
};

void apTraceCreate();
void apTraceShutdown();
// The global output, null before apTraceCreate.
apTRACE_EVENTS *apTraceGet();
