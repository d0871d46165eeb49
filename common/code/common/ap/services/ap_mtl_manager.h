// The material manager's entry table as the platform layer uses it: entries
// found by material name, third and fourth text and variant hash, the
// named-variant table that falls back to "default", parameter records and
// the layer parameter blocks filled from them.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_strid.h"
#include "common/ds/ds_string.h"

// A parameter record of the manager.
struct mtlPARAM_RECORD {
  float color[4];
  float scalars[4];
};

// One of a material's four layer parameter blocks.
struct mtlLAYER_BLOCK {
  uint8_t color[4];
  float scalars[4];
};

// Colour components clamped to [0, 1] and stored as bytes; scalars copied.
void mtlFillLayerBlock(mtlLAYER_BLOCK &block, const mtlPARAM_RECORD &record);

struct mtlENTRY {
  dsSTRID material, variant, third, fourth;
  uint32_t variantHash;
  int32_t paramIndex;  // -1: no parameter record
};

// The hash of a variant name: CRC-32 of its bytes, of "default" when empty.
uint32_t mtlVariantHash(const char *variantName);

/*
  mtlMTL_MNG: the process-wide material manager. Entry indexes are valid for
  one run only; the texts and hash of an entry are what persists.
*/
class mtlMTL_MNG {
public:
  static mtlMTL_MNG &Get();

  // Declares that a material has a named variant with this hash.
  void AddVariant(const char *material, uint32_t variantHash);
  // The parameter record a new entry of (material, third) loads, -1 none.
  void SetDefinition(const char *material, const char *third, int32_t paramIndex);
  int32_t AddParamRecord(const mtlPARAM_RECORD &record);

  int32_t FindOrAdd(const char *material, const char *variant, const char *third, uint32_t variantHash,
                    const char *fourth);
  int32_t FindOrAddByName(const char *material, const char *variant, const char *third, const char *fourth);

  // The entry of a reference (its low 24 bits), null when out of range.
  const mtlENTRY *GetEntry(int32_t reference) const;
  const mtlPARAM_RECORD *GetParamRecord(int32_t index) const;
  int32_t EntryCount() const { return m_entries.Length(); }
  // Entry name "%s_%s_%08X_%s" (material, variant, hash, fourth).
  dsSTRING EntryName(int32_t reference) const;
  void Reset();

private:
  struct VARIANT {
    dsSTRID material;
    uint32_t hash;
  };
  struct DEFINITION {
    dsSTRID material, third;
    int32_t paramIndex;
  };
  dsARRAY<mtlENTRY> m_entries;
  dsARRAY<VARIANT> m_variants;
  dsARRAY<DEFINITION> m_definitions;
  dsARRAY<mtlPARAM_RECORD> m_params;
};
