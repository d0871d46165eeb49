// The start-up barrier: background tasks started during start-up (the
// hardware-probe report, for one) run on the engine's worker job manager,
// and the start-up waits for all of them before the post-start callbacks.
#pragma once

class apASYNC_OP;
class apJOB_MANAGER;

// The engine's worker job manager ("engJobMng"), installed by the start-up
// that creates it; null until then and after its teardown.
void gsSetStartupJobManager(apJOB_MANAGER *engJobMng);

// Resets the task, makes the barrier wait for it and submits it. Without a
// job manager the task is refused (false, logged) and never runs.
bool gsAddStartupTask(apASYNC_OP *task);
// Waits without time-out until every task added so far has completed;
// returns at once when there is no job manager. The barrier is then ready
// for the next round.
void gsWaitStartupTasks();
