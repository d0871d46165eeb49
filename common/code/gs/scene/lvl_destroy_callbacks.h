// The level-destroyed callbacks: engine services that drop what a level
// leaves behind register here; the level system runs them after it has
// destroyed a level. Stands in for the level subsystem's list until that
// subsystem lands (it then calls lvlRunOnDestroyLevel where it destroys).
#pragma once

#include <cstdint>

typedef void (*lvlON_DESTROY_LEVEL)();

// Registers a callback; returns its id (0 when the list is full, logged).
int32_t lvlRegisterOnDestroyLevel(lvlON_DESTROY_LEVEL callback);
void lvlUnregisterOnDestroyLevel(int32_t id);
// Runs every registered callback in registration order (script thread).
void lvlRunOnDestroyLevel();
