// Small helpers of the backend script interface kept beside the game's crash
// handling: the backend version text and the script value of a bool result.
#pragma once

#include <cstdint>

#include "common/ds/ds_string.h"
#include "kvl/runtime/kvl_value.h"

// "CONFIG.backendVersion" when it is set, else the caller's default.
dsSTRING apGetBackendVersion(const char *defaultText);

// A bool script value holding the byte as it is (any non-zero byte stays
// what it was).
kvlVAL kvlValueFromBool(const uint8_t *value);
