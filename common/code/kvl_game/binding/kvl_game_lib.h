// The game library's binding start-up step: object pools for the script
// system's built-in classes, and the registration of the library's own global
// functions and class binders with the script system.
#pragma once

// Builds the pools (with "KVL.Runtime.Pools.Enabled") and registers the
// binders; always true. Needs the live script system.
bool kvlGameLibInit();
// Removes the pools again (the classes go back to the default allocator).
void kvlGameLibDone();
