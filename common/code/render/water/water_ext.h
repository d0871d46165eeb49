// The water module's per-instance extension: its process-wide type index and
// the start-up step that lets the scene find it in instance slots.
#pragma once

#include <cstdint>

// Stores the water extension type index in out and returns out. Taken once
// from the process-wide counter; safe from any thread.
int32_t &waterExtTypeIndex(int32_t &out);

// Start-up step: installs the type index as the scene's water extension hook.
bool waterExtInit();
// Teardown step: removes the hook.
void waterExtDone();
