// Readers of description-valued fields that name their description through
// a library. (The arrays of resource references read through
// resDescField::PsRefArray and resDescField::JsonRefArray.)
#pragma once

#include "engine/resources/desc/core/ds_desc.h"

class psVALUE;

// A grass preset field: a section of overrides (with "__type" or
// "parentDesc" as resDESC_LIBRARY::ReadDescFromPs reads them) or the bare
// name of a preset, which is taken only when the field is empty. An unset
// value leaves the field.
void grsReadPresetRefPs(apREF_PTR<dsDESC> &field, const char *defaultType, const psVALUE &value);
