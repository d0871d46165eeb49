// The compiled-module sink of the script resource loaders: ".kvlbin" images
// are read as they load and linked into the running system together.
#pragma once

#include <cstdint>

// Installs the sink (kvlSetCompiledModuleSink) over the module-file reader
// and the linker; Remove drops it with any images still queued.
void kvlInstallCompiledModuleSink();
void kvlRemoveCompiledModuleSink();
// The sink's two steps: read one module's bytes into the queue (false and
// logged when they are no module), and link the queued set as one (nothing
// is committed when it fails; the queue is emptied either way).
bool kvlQueueCompiledModule(const char *name, const uint8_t *bytes, int32_t size);
bool kvlLinkCompiledModules();
// How many read images wait for the next link.
int kvlQueuedCompiledModules();
