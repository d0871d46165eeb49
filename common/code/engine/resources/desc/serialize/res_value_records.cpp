// Field tables of the resource layer's array records.
#include "engine/resources/desc/serialize/res_value_records.h"

#include <cmath>
#include <cstddef>

#include "common/ds/ds_string_stream.h"

bool resIsIdentityMatrix(const m3dMATRIX &m) {
  for (int32_t r = 0; r < 4; ++r) {
    for (int32_t c = 0; c < 4; ++c) {
      float want = r == c ? 1.0f : 0.0f;
      if (std::fabs(m.m[r][c] - want) > 1e-6f) return false;
    }
  }
  return true;
}

namespace {

bool MatrixIsSet(const void *element) {
  return !resIsIdentityMatrix(static_cast<const resNAMED_MATRIX_LIST *>(element)->matrix);
}

const dsVALUE_SERIALIZER *MatrixSerializer() {
  static const dsVALUE_SERIALIZER *s = new dsFIXED_SIZE_SERIALIZER<64>();
  return s;
}

}  // namespace

void resNAMED_MATRIX_LIST::DescribeFields(dsSTRUCT_RECORD_SERIALIZER &s) {
  static const dsMEMBER_SERIALIZER matrixMember(offsetof(resNAMED_MATRIX_LIST, matrix), MatrixIsSet,
                                                MatrixSerializer());
  s.AddField(dsGetStringSerializer(), offsetof(resNAMED_MATRIX_LIST, name));
  s.AddField(dsSerializerOnce<uint32_t>(), offsetof(resNAMED_MATRIX_LIST, values));
  s.AddField(&matrixMember, 0);
}

void resKEY_PAIR::DescribeFields(dsSTRUCT_RECORD_SERIALIZER &s) {
  s.AddField(dsGetValueSerializer<uint64_t>(), offsetof(resKEY_PAIR, first));
  s.AddField(dsGetValueSerializer<uint64_t>(), offsetof(resKEY_PAIR, second));
}

void resVALUE_LIST::DescribeFields(dsSTRUCT_RECORD_SERIALIZER &s) {
  s.AddField(dsSerializerOnce<uint32_t>(), offsetof(resVALUE_LIST, values));
}

void resNAMED_INT::DescribeFields(dsSTRUCT_RECORD_SERIALIZER &s) {
  s.AddField(dsGetStringSerializer(), offsetof(resNAMED_INT, name));
  s.AddField(dsGetValueSerializer<int32_t>(), offsetof(resNAMED_INT, value));
}

void resSTRING_LIST_OBJECT::DescribeFields(dsSTRUCT_RECORD_SERIALIZER &s) {
  // The pointee is handed over by its own address; the list is its only field.
  resSTRING_LIST_OBJECT probe;
  int32_t offset = static_cast<int32_t>(reinterpret_cast<const uint8_t *>(&probe.names) -
                                        reinterpret_cast<const uint8_t *>(&probe));
  s.AddField(dsSerializerOnce<dsSTRING>(), offset);
}

const dsVALUE_SERIALIZER *resStringListPtrSerializer() {
  static volatile int32_t state = apONCE_NOT_STARTED;
  static const dsVALUE_SERIALIZER *serializer = nullptr;
  if (apOnceBegin(&state)) {
    serializer = new dsSHARED_PTR_SERIALIZER<resSTRING_LIST_OBJECT>(dsRECORD_ACCESSOR<resSTRING_LIST_OBJECT>::Get());
    apOnceEnd(&state);
  }
  return serializer;
}
