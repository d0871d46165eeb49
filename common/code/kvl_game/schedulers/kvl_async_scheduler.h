// The two delegate schedulers of the game library (the game one and the
// system one): time-ordered entries of script delegates that run once after
// a delay, repeatedly at an interval, or once per frame; the clients that
// scripts hold (AsyncScheduler, AsyncSystemScheduler) and the task handles
// (AsyncSchedulerTask) through which one entry is cancelled.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_weak_ref.h"
#include "kvl/runtime/kvl_object.h"

constexpr uint32_t kvlASYNC_SCHEDULER_CLASS_HASH = kvlNameHash("AsyncScheduler");
constexpr uint32_t kvlASYNC_SYSTEM_SCHEDULER_CLASS_HASH = kvlNameHash("AsyncSystemScheduler");
constexpr uint32_t kvlASYNC_SCHEDULER_TASK_CLASS_HASH = kvlNameHash("AsyncSchedulerTask");

struct kvlASYNC_SCHEDULER_ENTRY {
  int32_t ownerId = 0;   // -1: cancelled, dropped when due
  int32_t seq = 0;       // unique within the scheduler, kept across repeats
  int32_t due = 0;       // milliseconds of the scheduler's clock
  int32_t interval = -1; // below 0: runs once
  kvlOBJ_REF delegate;
};

// Runs one delegate; true when it raised an error (the tick goes on).
typedef bool (*kvlSCHEDULER_INVOKE)(const kvlOBJ_REF &delegate);

/*
 * kvlASYNC_SCHEDULER
 *
 * entries is a binary heap ordered by due, then seq: the next entry to run
 * is on top, so adding and taking one out cost log n however many wait (a
 * sorted array moves half of them on every insert). Among entries due at
 * the same millisecond the one scheduled first runs first: seq is unique,
 * so the order is total. Cancelled entries stay in place, marked, and are
 * dropped when they come up. Main thread only; clients and tasks see it
 * through weak references.
 */
class kvlASYNC_SCHEDULER : public dsWEAK_TARGET {
public:
  kvlASYNC_SCHEDULER();
  ~kvlASYNC_SCHEDULER() override;
  kvlASYNC_SCHEDULER(const kvlASYNC_SCHEDULER &) = delete;
  kvlASYNC_SCHEDULER &operator=(const kvlASYNC_SCHEDULER &) = delete;

  // Scheduling
  // Schedules the delegate delayMs after the last tick; out (when given)
  // receives the entry's seq, due and interval. Refuses a delegate whose
  // target function carries the "managed" attribute (reported as the
  // pending native error): false then.
  bool Add(int32_t ownerId, int32_t delayMs, int32_t intervalMs, const kvlOBJ_REF &delegate,
           kvlASYNC_SCHEDULER_ENTRY *out = nullptr);
  void Insert(const kvlASYNC_SCHEDULER_ENTRY &entry);
  // Runs every entry due before trunc(totalSeconds * 1000).
  void Tick(float totalSeconds);

  // Cancelling
  void CancelAll(int32_t ownerId);
  // The task's entry; false when nothing was found.
  bool CancelTask(int32_t seq, int32_t due, int32_t interval);
  int32_t NewClientId() { ++clientsCreated; return ++lastClientId; }

  // Reading
  int32_t Count() const { return entries.Length(); }
  float Now() const { return now; }
  bool IsShuttingDown() const { return shuttingDown; }

  // Milliseconds of work per tick; zero or less: no limit.
  float execTimeLimit = -1.0f;
  kvlSCHEDULER_INVOKE invoke;

  // Diagnostic counters, never reset
  int32_t clientsCreated = 0, cancelAllRequests = 0, inserted = 0, callsRun = 0, tasksFound = 0,
          repeats = 0, cancelledDropped = 0;

private:
  float now = 0.0f;
  kvlASYNC_SCHEDULER_ENTRY *current = nullptr;
  dsARRAY<kvlASYNC_SCHEDULER_ENTRY> entries;
  int32_t lastClientId = 0;
  int32_t lastSeq = 0;
  bool shuttingDown = false;
};

// The two schedulers (null outside kvlAsyncSchedulersCreate/Destroy).
kvlASYNC_SCHEDULER *kvlGetGameScheduler();
kvlASYNC_SCHEDULER *kvlGetSystemScheduler();
// Creates both schedulers and registers the binders of AsyncSchedulerTask,
// AsyncScheduler and AsyncSystemScheduler, in this order.
void kvlAsyncSchedulersCreate();
// Removes the binders (while the script system exists), then destroys the
// game scheduler and the system scheduler; pending delegates are released
// without being called.
void kvlAsyncSchedulersDestroy();
