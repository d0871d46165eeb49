// dsDESC_FIELD_TABLE: how the members of one native structure travel in the
// compact binary form of descriptions: only members that differ from their
// defaults, ordinary ones under a bit mask, keyed ones by 16-bit index.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_value_serializer.h"

class apSTREAM;

typedef void (*dsDESC_HOOK)(void *structure, apSTREAM &stream, void *context);
typedef void (*dsDESC_TYPE_ID_HOOK)(void *context, int32_t typeId);

/*
  dsDESC_FIELD_TABLE: one per described structure, built once. A table is a
  value serializer itself, so a member can be described by a nested table.
  Reading refuses a keyed index or a mask that reaches beyond the table's
  fields: the read stops there and the stream's error flag is set.
*/
class dsDESC_FIELD_TABLE : public dsVALUE_SERIALIZER {
public:
  struct FIELD {
    const dsVALUE_SERIALIZER *serializer;
    int32_t offset;  // of the member inside the structure
    int32_t key;     // -1 for an ordinary field
  };

  dsDESC_FIELD_TABLE() : dsVALUE_SERIALIZER(0) {}

  // Building (then dsDescFinalizeFields)
  void AddField(const dsVALUE_SERIALIZER *serializer, int32_t offset, int32_t key = -1);
  void Finalize();

  bool IsSet(const void *structure) const override;
  void Write(const void *structure, apSTREAM &stream, void *context = nullptr) const override;
  void Read(void *structure, apSTREAM &stream, void *context = nullptr) const override;

  uint32_t version = 0;  // written before the data when not 0
  int32_t typeId = -1;   // written as 16 bits when set
  dsDESC_TYPE_ID_HOOK onTypeId = nullptr;
  dsDESC_HOOK beforeRead = nullptr;
  dsDESC_HOOK afterRead = nullptr;
  dsDESC_HOOK beforeWrite = nullptr;
  dsDESC_HOOK afterWrite = nullptr;

  const dsARRAY<FIELD> &Fields() const { return m_fields; }

private:
  bool Written(const FIELD &f, const void *structure) const;
  bool ReadField(int32_t index, void *structure, apSTREAM &stream, void *context) const;

  dsARRAY<FIELD> m_fields;
  dsARRAY<int32_t> m_keyed;  // field indexes of keyed fields, by ascending key
};

// Sets bit 0 of the table's type code when every serialised field can tell
// its default, and rebuilds the keyed index.
void dsDescFinalizeFields(dsDESC_FIELD_TABLE &table);
