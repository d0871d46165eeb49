// The module start-up list of the game executable and its teardown: 49 named
// steps from commonInit to qdmInit, torn down in exact reverse order.
#pragma once

#include <cstdint>

class apSERVICE_REGISTRY;
struct gsSTARTUP_STEP;

// True when every step succeeded; false at the first failure, which is
// reported by the step's name at level critical.
bool qdmStartupList(apSERVICE_REGISTRY &registry);
// Every shut-down function, last step first; each accepts a module that
// never started.
void qdmTeardownList(apSERVICE_REGISTRY &registry);

// The table itself (for the tests and the start-up report).
const gsSTARTUP_STEP *qdmStartupSteps(int32_t *count);
// Replaces the table (tests); null restores the program's own.
void qdmSetStartupSteps(const gsSTARTUP_STEP *steps, int32_t count);
