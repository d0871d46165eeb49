// Names of scene-object stream records.
#include "gs/scene/scn_stream_name_map.h"

void scnSTREAM_NAME_MAP::Set(int16_t index, const dsSTRID &name) {
  if (name.IsEmpty()) return;
  names.FindOrInsertNode(scnRECORD_INDEX{index}, name);
}

dsSTRID scnSTREAM_NAME_MAP::Get(int16_t index) const {
  const dsSTRID *name = names.FindValue(scnRECORD_INDEX{index});
  return name ? *name : dsSTRID();
}
