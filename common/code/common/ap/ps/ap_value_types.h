// The reflected value types beside the basic property-sheet records: the
// other C scalars, wide strings, parameter lists and their shared holders,
// bit data and deferred errors; and the per-type index counter.
#pragma once

#include <cstdint>

#include "common/ap/ps/ps_type_info.h"
#include "common/ds/ds_string.h"

class ParamList;
class psVALUE;
template <class T> class dsARRAY;

// dsBIT_DATA payload: an 8-byte word and one byte.
struct dsBIT_DATA {
  int64_t word;
  uint8_t byte;
};

// dsDEFER_ERROR payload: an error kept to be reported later.
struct dsDEFER_ERROR {
  int32_t code = 0;
  dsSTRING text;
};

/*
  psSHARED_HOLDER: what a refParamList or refVector value points to. The
  count is plain (values holding a holder stay on one thread); the last
  release deletes the held object when the holder owns it, then the holder.
*/
template <class T>
struct psSHARED_HOLDER {
  T *object;
  int32_t notOwned;  // 0 when the holder owns the object
  int32_t count;
};
typedef psSHARED_HOLDER<ParamList> psPARAM_LIST_HOLDER;
typedef psSHARED_HOLDER<dsARRAY<psVALUE>> psVALUE_ARRAY_HOLDER;

// A new holder owning a new, empty object, with one reference.
psPARAM_LIST_HOLDER *psNewParamListHolder();
psVALUE_ARRAY_HOLDER *psNewValueArrayHolder();
void psReleaseHolder(psPARAM_LIST_HOLDER *holder);
void psReleaseHolder(psVALUE_ARRAY_HOLDER *holder);

// The records, created and entered in the kind table with the basic ones.
const psTYPE_INFO *psTypeNull();
const psTYPE_INFO *psTypeChar();
const psTYPE_INFO *psTypeByte();
const psTYPE_INFO *psTypeShort();
const psTYPE_INFO *psTypeWord();
const psTYPE_INFO *psTypeDword();
const psTYPE_INFO *psTypeDouble();
const psTYPE_INFO *psTypeInt64();
const psTYPE_INFO *psTypeBitData();
const psTYPE_INFO *psTypeWString();
const psTYPE_INFO *psTypeDeferError();
const psTYPE_INFO *psTypeParamList();
const psTYPE_INFO *psTypeRefParamList();
const psTYPE_INFO *psTypeRefVector();

// Run once by the registry as it enters the basic records: creates the
// records above and registers the remaining converters and comparators.
void psRegisterValueTypes();

// A process-wide counter: 0, 1, 2, ... in call order. Callers keep their
// index under a once state.
int32_t dsNewTypeIndex();
