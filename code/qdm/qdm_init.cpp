// qdmInit: the game's last start-up step.
#include "qdm/qdm_init.h"

#include "gs/app/gs_startup_steps.h"
#include "qdm_game/swarm_sound/qdm_swarm_sound_init.h"

static bool SwarmSoundInit(apSERVICE_REGISTRY &) { return qdmSwarmSoundInit(); }
static void SwarmSoundDone(apSERVICE_REGISTRY &) { qdmSwarmSoundDone(); }

// The swarm sound prop class registers in the ".prop" library.
static const gsSTARTUP_STEP kNested[] = {
    {"qdmSwarmSoundInit", SwarmSoundInit, SwarmSoundDone},
};

bool qdmInit(apSERVICE_REGISTRY &registry) { return gsRunStartupSteps(kNested, 1, registry); }

void qdmDone(apSERVICE_REGISTRY &registry) { gsRunTeardownSteps(kNested, 1, registry); }
