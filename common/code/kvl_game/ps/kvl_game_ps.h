// PsSection and PsArray: script handles on property-sheet sections and
// arrays. Reads never fail (missing keys, indices out of range and null
// handles give defaults); Set and Add store script values, sharing a section
// or array passed as a value rather than copying it.
#pragma once

#include <cstdint>

#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_section.h"
#include "common/ds/ds_weak_ref.h"
#include "kvl/runtime/kvl_object.h"

class kvlCLASS;

class kvlPS_ARRAY : public kvlNATIVE_HOST {
public:
  static constexpr uint32_t CLASS_HASH = 0x012BEA90u;  // "PsArray"
  static constexpr const char *TYPE_NAME = "kvlOBJ<kvlPS_ARRAY>";
  static dsWEAK_PTR<kvlCLASS> &Class();

  // Store the converted value over element index / append it. Set refuses
  // an index outside the array with an error, so a script bug shows.
  void Set(int32_t index, const kvlVAL &value);
  void Add(const kvlVAL &value);

  psARRAY array;
};

class kvlPS_SECTION : public kvlNATIVE_HOST {
public:
  static constexpr uint32_t CLASS_HASH = 0xED82B86Cu;  // "PsSection"
  static constexpr const char *TYPE_NAME = "kvlOBJ<kvlPS_SECTION>";
  static dsWEAK_PTR<kvlCLASS> &Class();

  // Stores the converted value at the key path, replacing a value already
  // there and making the section and the sections on the way as needed.
  void Set(const char *path, const kvlVAL &value);

  psSECTION section;
};

// Registers the binders of PsSection, then PsArray, then the global
// LoadPsFile; kvlPsDone undoes the class binders.
bool kvlPsInit();
void kvlPsDone();
