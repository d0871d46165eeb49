// How many workers the engine's and the misc job managers ("engJobMng",
// "gsMiscMng") start with: configured counts, else a number chosen from the
// machine's processors.
#pragma once

#include <cstdint>

struct apJOB_WORKER_COUNTS {
  int32_t engine = 0;
  int32_t misc = 0;  // 0: no misc manager (a dedicated server makes none)
};

/*
  The rule itself, kept free of the machine and the configuration so that it
  can be checked against a table of machines. A client with 7 or more
  physical cores leaves two of them to the main and render threads; anything
  smaller, and every dedicated server, counts logical processors instead.
  Derived engine counts lie in 3..8 and misc counts in 1..8; a non-zero
  configured count wins over the derived one, even below those bounds.
  physicalCores is 0 when the machine did not say.
*/
apJOB_WORKER_COUNTS apJobWorkerCountsDerive(bool dedicatedServer, int32_t physicalCores, int32_t logicalProcessors,
                                            int32_t configuredEngine, int32_t configuredMisc);

// The counts for this machine and the applied configuration
// (CONFIG.Threads.EngineWorkersCount, CONFIG.Threads.MiscWorkersCount,
// Multiplayer.IsDedicatedServer). Read once, when the job managers are made.
apJOB_WORKER_COUNTS apJobWorkerCounts();
