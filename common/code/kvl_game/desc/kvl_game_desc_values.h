// Member values of script-bound descriptions: the stored form a description
// keeps for each member (a psVALUE shaped by the member's declared type), how
// property-sheet and binary inputs become that form, and how a stored value
// becomes the script value a member receives and goes back to a sheet.
//
// Stored form by declared type: int and enum "dword", bool psBOOL, float
// "float", string "string", array<T> refVector of stored T, dict<T> and keyed
// collections refParamList of stored T, any other script class a counted
// nested description ("kvlDESC_SP"), or "null".
#pragma once

#include <cstdint>

#include "common/ap/ps/ps_value.h"

#include "engine/resources/desc/core/ds_desc.h"

class apSTREAM;
class dsJSON;
class kvlATTRIBUTES;
class kvlTYPE_INFO;
class kvlVAL;

// Nested descriptions
// The record of "kvlDESC_SP" values: the payload is one counted dsDESC.
const psTYPE_INFO *gsKvlTypeDescSp();
// A value holding another reference to desc.
psVALUE gsKvlMakeDescValue(dsDESC *desc);
// The description a "kvlDESC_SP" value holds, null for any other value.
dsDESC *gsKvlDescOfValue(const psVALUE &value);

// Per-class converters: a value that is not a section or object (a vector
// written as three numbers) made into a description of a script class, keyed
// by kvlNameHash of the class name; stored is the description read so far,
// or null. A second registration replaces the first; null removes it.
typedef apREF_PTR<dsDESC> (*gsKVL_DESC_FROM_PS)(const psVALUE &value, dsDESC *stored);
typedef apREF_PTR<dsDESC> (*gsKVL_DESC_FROM_JSON)(const dsJSON &value, dsDESC *stored);
void gsKvlRegisterDescFromPs(uint32_t classHash, gsKVL_DESC_FROM_PS converter);
void gsKvlRegisterDescFromJson(uint32_t classHash, gsKVL_DESC_FROM_JSON converter);

// Reading
// The JSON value converted to the stored form of the type (an object
// standing for its "__value" for scalars; enums have no JSON form).
psVALUE kvlPsValueFromJson(const kvlTYPE_INFO &type, const dsJSON &json, const psVALUE &stored);
// The property-sheet value converted to the stored form of the type; empty
// when it does not convert. A section stands for its "__value" key.
psVALUE kvlPsValueFromPs(const kvlTYPE_INFO &type, const psVALUE &source, const psVALUE &stored = psVALUE());
// One value of the type from a binary member payload. False, out unchanged,
// for a type that has no binary form, an enum index outside the enum, a
// count larger than the stream or a cut stream.
bool kvlPsValueFromStream(apSTREAM &stream, const kvlTYPE_INFO &type, psVALUE &out);
// Writes a stored value in the form kvlPsValueFromStream reads (an empty or
// unconvertible value as the type's default); false for a type without one.
bool kvlPsValueToStream(apSTREAM &stream, const kvlTYPE_INFO &type, const psVALUE &stored);

// Script values
// The script value a member of the type receives from a stored value (out
// stays empty when none). "enum_collection" on the member turns a keyed list
// into an array indexed by the enum values of its keys.
void gsKvlValueFromPs(kvlVAL &out, const psVALUE &stored, const kvlTYPE_INFO &type, const kvlATTRIBUTES &attributes);
// A stored value as a plain property-sheet value (arrays as psARRAY, keyed
// lists as sections); empty when there is nothing to write.
psVALUE gsKvlStoredValueToPs(const psVALUE &stored, const kvlTYPE_INFO &type);

// The generic class of a declared type: "array", "dict" or "" for others.
const char *gsKvlGenericName(const kvlTYPE_INFO &type);

// The links of nested node descriptions, resolved once their objects exist:
// walks a stored value beside the member's live value; a dictionary of nodes
// is the graph its nodes' links resolve in.
void gsKvlNestedValuePass(const psVALUE &stored, const kvlTYPE_INFO &type, const kvlVAL &live);

// Writing live values back
// A live value of a declared type as a plain sheet value: scalars as
// themselves, arrays as ps arrays (keyed collections as sections under the
// elements' names or their enum constants' names), dictionaries as sections,
// objects as sections of their editor variables. Empty for a null object or
// a value without a sheet form.
psVALUE gsKvlValueToPs(const kvlVAL &value, const kvlTYPE_INFO &type, const kvlATTRIBUTES &attributes);

// A member's new live value when an object moves from one description to
// another that both set it, reusing what it can: arrays and dictionaries are
// changed in place, nested objects of the same description type are
// reloaded in place, anything else is converted afresh.
void gsKvlReloadValue(kvlVAL &out, const kvlVAL &live, const psVALUE &oldStored, const psVALUE &newStored,
                      const kvlTYPE_INFO &type, const kvlATTRIBUTES &attributes);
