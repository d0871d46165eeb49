// Value builders: a 3D vector appended to a property-sheet array as three
// numbers (string values are built by psVALUE::FromString).
#pragma once

class psARRAY;
struct m3dV;

// Appends x, y and z, creating the array when the handle is null.
void psArrayAppendVec3(psARRAY &array, const m3dV &v);
