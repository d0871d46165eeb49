// Fixed text forms of the math types for logs, asserts and diagnostics:
// vectors, quaternions, matrices, boxes and frames, built like the other
// value forms of ds_format_value.h.
#pragma once

#include "common/ds/ds_string.h"

struct m3dV;
struct m3dV2;
struct m3dV4;
struct m3dQUAT;
struct m3dMATRIX;

// Vectors and matrices (components printed as doubles)
dsSTRING dsToStringVec2(const m3dV2 &v);
dsSTRING dsToStringVec3(const m3dV &v);
dsSTRING dsToStringVec4(const m3dV4 &v);
dsSTRING dsToStringVec4(const m3dQUAT &q);  // components in stored order
dsSTRING dsToStringMatrix(const m3dMATRIX &m);
// A box by its two corners (bottom-left-lower, far-upper-right).
dsSTRING dsToStringBox(const m3dV &bll, const m3dV &fur);
dsSTRING dsToStringFrame(const m3dV &org, const m3dV &vx, const m3dV &vy, const m3dV &vz, const m3dV &size);
