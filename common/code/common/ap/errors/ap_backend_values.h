// The backend version text, kept beside the game's crash handling because it
// reads an engine configuration variable. The script values of backend
// results live with the backend script interface (backend/backend_script_values.h).
#pragma once

#include "common/ds/ds_string.h"

// "CONFIG.backendVersion" when it is set, else the caller's default.
dsSTRING apGetBackendVersion(const char *defaultText);
