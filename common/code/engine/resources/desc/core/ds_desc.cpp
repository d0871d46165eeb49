// The root description's own operations.
#include "engine/resources/desc/core/ds_desc.h"

#include "common/ap/ps/ps_section.h"

void dsDESC::SavePs(psSECTION &out) const { out.Release(); }
