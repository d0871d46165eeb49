// Material layer references: a material's main and layer entries of the
// material manager written to streams as their texts, read back by looking
// the texts up again, and re-resolved for another named variant.
#pragma once

#include <cstdint>

#include "common/ap/services/ap_mtl_manager.h"

class apSTREAM;

// The reference fields of a material record: the main entry (always set) and
// up to four layers, the first -1 ending the list.
struct mtlMATERIAL_REFS {
  int32_t mainRef = -1;
  int32_t layerRefs[4] = {-1, -1, -1, -1};
  mtlLAYER_BLOCK layers[4] = {};
};

// Writes the four texts of the reference's entry (nothing for -1). A
// reference to no entry is logged and written as four empty texts, so the
// stream stays readable; false then.
bool mtlWriteLayerRef(int32_t reference, apSTREAM &stream);
// For a reference other than -1, reads four texts and resolves them; a
// stream that runs out is logged, leaves -1 and gives false.
bool mtlReadLayerRef(int32_t &reference, apSTREAM &stream);
// The texts of the main and the four layer references, in this order.
bool mtlWriteMaterialRefs(const mtlMATERIAL_REFS &material, apSTREAM &stream);
bool mtlReadMaterialRefs(mtlMATERIAL_REFS &material, apSTREAM &stream);
// Re-resolves every reference for the variant and refreshes the layer
// blocks from the newly referenced entries' parameter records.
void mtlRefreshLayerRefs(mtlMATERIAL_REFS &material, uint32_t variantHash, const char *variantName,
                         const char *fourth);
