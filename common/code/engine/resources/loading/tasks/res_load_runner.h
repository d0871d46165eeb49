// Running a load command list: its tasks scheduled on the calling thread.
#pragma once

#include <cstdint>

#include "engine/resources/loading/cmdlist/res_load_cmd.h"

class resLOAD_CALLBACKS;
class resLOADING_ENVIRONMENT;
class resSERVICE_SET;

// At most this many tasks are taken out of the ready queue and not finished
// at a time; a pass that can do nothing waits this long for a read to land.
constexpr int32_t resLOAD_MAX_IN_FLIGHT = 1000;
constexpr int32_t resLOAD_WAIT_SLICE_MS = 10;

/*
  Builds the tasks of list and runs them until every task that can run has
  run: each command's task starts when all its parent commands have
  finished, and hands its services on to the tasks that wait for it. Tasks
  without parents start with a copy of services. Loaders run on this thread;
  the disk queue's worker only reports that data is in place. Failed reads
  and loads are logged by their tasks and never stop the graph.
  Returns the number of tasks that finished.
*/
int32_t resRunLoadCmdList(const resSERVICE_SET *services, const resLOAD_CMD_LIST &list,
                          resLOADING_ENVIRONMENT *environment, resLOAD_CALLBACKS *callbacks);
