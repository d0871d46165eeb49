// The backend version text and the script-value converters that the backend
// script interface hands its results through.
#pragma once

#include <cstdint>

#include "common/ds/ds_string.h"

struct kvlVAL;

// The configured backend version ("CONFIG.backendVersion") when it is set,
// else the caller's own default: each caller knows which version it speaks.
dsSTRING apGetBackendVersion(const char *defaultText);

// A script boolean holding the byte as it is: scripts read any non-zero
// byte as true, and the byte is passed on unchanged.
kvlVAL kvlValueFromBool(const uint8_t *value);
