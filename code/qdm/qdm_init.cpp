// qdmInit: the game's last start-up step.
#include "qdm/qdm_init.h"

#include "gs/app/gs_startup_steps.h"

// The swarm sound prop class registers with the script system; the swarm
// sound module is not in this build yet.
static const gsSTARTUP_STEP kNested[] = {
    {"qdmSwarmSoundInit", nullptr, nullptr},
};

bool qdmInit(apSERVICE_REGISTRY &registry) { return gsRunStartupSteps(kNested, 1, registry); }

void qdmDone(apSERVICE_REGISTRY &registry) { gsRunTeardownSteps(kNested, 1, registry); }
