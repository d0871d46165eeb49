// The start-up barrier: background tasks started during start-up (the
// hardware-probe report, for one) run on the engine's worker job manager,
// and the start-up waits for all of them before the post-start callbacks.
#pragma once

#include <cstdint>

class apASYNC_OP;
class apJOB_MANAGER;

// The engine's worker job manager ("engJobMng"), installed by the start-up
// that creates it; null until then and after its teardown. Changing it first
// waits for the tasks of rounds whose wait timed out.
void gsSetStartupJobManager(apJOB_MANAGER *engJobMng);

// Resets the task, makes the barrier wait for it and submits it. Without a
// job manager the task is refused (false, logged) and never runs.
bool gsAddStartupTask(apASYNC_OP *task);
// How long start-up waits for its background tasks by default.
constexpr int32_t gsSTARTUP_TASKS_WAIT_MS = 120000;

// Waits at most timeoutMs (negative: no limit) until every task added so far
// has completed; true at once when there is no job manager. The barrier is
// then ready for the next round. On time-out the wait is logged and false
// returned: start-up goes on, the late tasks finish on their own, and the
// next round waits on a new barrier.
bool gsWaitStartupTasks(int32_t timeoutMs = gsSTARTUP_TASKS_WAIT_MS);
