// Start-up of the description module: its configuration variables and, once
// the loading module has installed its registrar, the "bindsc" loader.
#pragma once

// True; the loader registration waits for the registrar (resDescSetLoaderRegistrar).
bool resDescInit();
