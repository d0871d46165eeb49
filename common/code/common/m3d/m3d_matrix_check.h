// Diagnostic text for a matrix check result.
#pragma once

#include <cstdint>

#include "common/ds/ds_string.h"

// "Matrix check result: <code>: <name>; elements: " followed by the sixteen
// elements, each as "%f;". Codes outside the known range are named
// UNKNOWN_CHECK_RESULT.
dsSTRING m3dMatrixCheckResultText(const float *m, int32_t code);
