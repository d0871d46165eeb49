// The engine's inner start-up table, run by the start-up list's step gsInit:
// job managers, the application window, the engine services and the script
// bindings, in groups; between groups a quit request stops it quietly.
#pragma once

class apSERVICE_REGISTRY;

// False when a step failed (reported by its name) or a quit was requested
// between groups (reported by nobody here: the list names "gsInit").
bool gsInit(apSERVICE_REGISTRY &registry);
// Undoes every step in reverse order; safe after a partial start-up.
void gsDone(apSERVICE_REGISTRY &registry);
