// Value serializers of the bounding volumes (boxes, oriented boxes, spheres)
// for the description and serialisation layer, and the sphere's stream form.
#pragma once

#include "common/ds/ds_value_serializer.h"

struct m3dSPHERE;
class apSTREAM;

// New plain-data serializers owned by the caller (released with delete);
// null when the allocation fails.
dsPLAIN_SERIALIZER *m3dGetBoxSerializer();
dsPLAIN_SERIALIZER *m3dGetOBBSerializer();
// The sphere's handler: one shared object (flags 0), made on first use and
// never released.
const dsVALUE_SERIALIZER *m3dGetSphereSerializer();

// The serializer of curve fields held as a plain-curve pointer: writes the
// chunked form, reads it into the holder (an empty holder writes an empty
// scalar curve). One shared object, made on first use.
const dsVALUE_SERIALIZER *m3dGetCurveFieldSerializer();

// A sphere streams as its centre (one 12-byte block, element size 4) and then
// its radius: the same 16 bytes as the record.
void m3dSphereWrite(apSTREAM &s, const m3dSPHERE &sphere);
void m3dSphereRead(apSTREAM &s, m3dSPHERE &sphere);
