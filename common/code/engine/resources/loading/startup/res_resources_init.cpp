// The resources start-up step: nothing to start.
#include "engine/resources/loading/startup/res_resources_init.h"

bool resourcesInit(apSERVICE_REGISTRY &) { return true; }

void resourcesShutdown(apSERVICE_REGISTRY &) {}
