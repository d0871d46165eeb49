// The game's own start-up step and its nested step.
#pragma once

class apSERVICE_REGISTRY;

// Runs qdmSwarmSoundInit; when it fails, reports it by name and fails.
bool qdmInit(apSERVICE_REGISTRY &registry);
void qdmDone(apSERVICE_REGISTRY &registry);
