// Building record serializers.
#include "engine/resources/desc/serialize/ds_value_serializers.h"

void dsSTRUCT_RECORD_SERIALIZER::AddField(const dsVALUE_SERIALIZER *serializer, int32_t offset, int32_t key) {
  fields_.Add(dsRECORD_MEMBER{serializer, offset, key});
  single_.AddField(serializer, offset, key);
}

void dsSTRUCT_RECORD_SERIALIZER::Finish() {
  // Keyed members by ascending key, as the keyed section lists them.
  keyed_.Clear();
  for (int32_t i = 0; i < fields_.Length(); ++i) {
    if (fields_[i].key == -1) continue;
    int32_t at = keyed_.Length();
    while (at > 0 && fields_[keyed_[at - 1]].key > fields_[i].key) --at;
    keyed_.Insert(at, i);
  }
  members = fields_.Begin();
  memberCount = fields_.Length();
  indexList = keyed_.Begin();
  indexCount = keyed_.Length();
  // A record whose every written field is optional is optional itself.
  bool allOptional = memberCount > 0;
  for (const dsRECORD_MEMBER &m : fields_) {
    if (m.serializer && !m.serializer->HasFlags(dsSERIALIZER_NEVER_WRITTEN) &&
        !m.serializer->HasFlags(dsSERIALIZER_OPTIONAL))
      allOptional = false;
  }
  if (allOptional) flags_ |= dsSERIALIZER_OPTIONAL;
  dsDescFinalizeFields(single_);
}
