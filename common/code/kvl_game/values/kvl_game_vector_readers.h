// Compact forms of Vector3d and Vector2d description fields: a property
// sheet or JSON may write such a field as a plain array of numbers ([1, 2, 3])
// instead of a section or object with named members. Each reader takes the
// source value and the description the field holds now, and answers the
// description the field takes, or null when the value is not in compact form
// (the field is then read the ordinary way). An empty array keeps the current
// description; otherwise a new default description of the class takes x, y
// (and z) from the leading elements, further elements ignored and missing
// ones keeping their defaults.
//
// The math start-up registers them as the per-class description converters
// of Vector3d and Vector2d. A library that declares no description class of
// that name gets a description bound to the script class of the name.
#pragma once

#include "engine/resources/desc/core/ds_desc.h"

class dsJSON;
class psVALUE;
class resDESC_LIBRARY;

apREF_PTR<dsDESC> kvlGameVector3DescFromPs(const psVALUE &value, dsDESC *current);
apREF_PTR<dsDESC> kvlGameVector2DescFromPs(const psVALUE &value, dsDESC *current);
apREF_PTR<dsDESC> kvlGameVector3DescFromJson(const dsJSON &value, dsDESC *current);
apREF_PTR<dsDESC> kvlGameVector2DescFromJson(const dsJSON &value, dsDESC *current);

// The same through a given library (the four above use the ".kvo" one);
// axes is 2 or 3. Null, logged, when neither the library nor the script
// system knows the class.
apREF_PTR<dsDESC> kvlGameVectorDescFromPs(resDESC_LIBRARY *library, const char *className, int32_t axes,
                                          const psVALUE &value, dsDESC *current);
apREF_PTR<dsDESC> kvlGameVectorDescFromJson(resDESC_LIBRARY *library, const char *className, int32_t axes,
                                            const dsJSON &value, dsDESC *current);
