// The resources start-up step and its teardown. Everything the resource
// loading needs at start-up is made on first use or by the engine's own
// step, so this pair has nothing to do; it stays so that the start-up list
// keeps its place for the resources.
#pragma once

class apSERVICE_REGISTRY;

bool resourcesInit(apSERVICE_REGISTRY &registry);
void resourcesShutdown(apSERVICE_REGISTRY &registry);
