// The binary records of the resource layer that travel in arrays: their
// fields in wire order and the serializers that write and read them.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "common/m3d/m3d_matrix.h"
#include "engine/resources/desc/serialize/ds_value_serializers.h"

// A named transform with a list of values. Wire order: name, values, then the
// matrix, which is left out when it is the identity.
struct resNAMED_MATRIX_LIST {
  dsSTRING name;
  m3dMATRIX matrix = m3dIdentityMatrix();
  dsARRAY<uint32_t> values;

  static void DescribeFields(dsSTRUCT_RECORD_SERIALIZER &s);
};

// Two 64-bit values, zero when made.
struct resKEY_PAIR {
  uint64_t first = 0;
  uint64_t second = 0;

  static void DescribeFields(dsSTRUCT_RECORD_SERIALIZER &s);
};

// A list of values: arrays of it are arrays of arrays.
struct resVALUE_LIST {
  dsARRAY<uint32_t> values;

  static void DescribeFields(dsSTRUCT_RECORD_SERIALIZER &s);
};

// A name with a number; the run-time pointer is never written.
struct resNAMED_INT {
  dsSTRING name;
  int32_t value = 0;
  void *runtime = nullptr;

  static void DescribeFields(dsSTRUCT_RECORD_SERIALIZER &s);
};

// A counted list of names, held through a shared pointer.
class resSTRING_LIST_OBJECT final : public dsTYPED_OBJECT_OF<resSTRING_LIST_OBJECT> {
public:
  dsARRAY<dsSTRING> names;

  static void DescribeFields(dsSTRUCT_RECORD_SERIALIZER &s);
};

// Records that travel as plain bytes (their words are the owner's business):
// an array of them is one block of count x size bytes.
struct resPLAIN_RECORD108 {
  uint32_t words[27] = {};
};
struct resPLAIN_RECORD16 {
  uint32_t words[4] = {};
};
static_assert(sizeof(resPLAIN_RECORD108) == 108 && sizeof(resPLAIN_RECORD16) == 16, "plain record sizes");

// Within 1e-6 of the identity in every element.
bool resIsIdentityMatrix(const m3dMATRIX &m);

template <>
inline const dsVALUE_SERIALIZER *dsGetValueSerializer<resNAMED_MATRIX_LIST>() {
  return dsRECORD_ACCESSOR<resNAMED_MATRIX_LIST>::Get();
}
template <>
inline const dsVALUE_SERIALIZER *dsGetValueSerializer<resKEY_PAIR>() {
  return dsRECORD_ACCESSOR<resKEY_PAIR>::Get();
}
template <>
inline const dsVALUE_SERIALIZER *dsGetValueSerializer<resVALUE_LIST>() {
  return dsRECORD_ACCESSOR<resVALUE_LIST>::Get();
}
template <>
inline const dsVALUE_SERIALIZER *dsGetValueSerializer<resNAMED_INT>() {
  return dsRECORD_ACCESSOR<resNAMED_INT>::Get();
}

template <>
inline const dsVALUE_SERIALIZER *dsGetValueSerializer<resPLAIN_RECORD108>() {
  static const dsVALUE_SERIALIZER *s = new dsFIXED_SIZE_SERIALIZER<108>();
  return s;
}
template <>
inline const dsVALUE_SERIALIZER *dsGetValueSerializer<resPLAIN_RECORD16>() {
  static const dsVALUE_SERIALIZER *s = new dsFIXED_SIZE_SERIALIZER<16>();
  return s;
}

// The serializer of apREF_PTR<resSTRING_LIST_OBJECT>, made once.
const dsVALUE_SERIALIZER *resStringListPtrSerializer();
