// Field labels of the bit stream: the label record, its compile-time name
// hashing, the label writer and checker of the three label modes, and the
// scope that brackets a labelled field.
#pragma once

#include <cstdint>

#include "common/ds/ds_bit_streams_impl/ds_bit_stream.h"
#include "common/ds/ds_name_hash.h"

// What a field carries; the label functions do not look at it.
enum class dsBIT_DATA_TYPE : uint8_t {
  DBG = 1,   // debug text (the "len" and "str" fields of hashed strings)
  DATA = 3,  // every ordinary field
};

// Compile-time name hashing for labels of fixed names. consteval: a label can
// never fall back to hashing its name at run time by accident.
struct dsSTRING_HASHER_CT {
  static consteval uint32_t Calc(const char *name) { return kvlNameHash(name); }
};

// A name already reduced to its hash, as label constructors take it.
struct dsHASHED_STRING_BUILDER_CT {
  uint32_t value;
};

/*
 * dsBIT_STREAM_LABEL
 *
 * The label of one field, passed by value: the field name's kvlNameHash, an
 * element number appended to the name (-1 for none; arrays use "element" with
 * a running number) and the data type.
 */
struct dsBIT_STREAM_LABEL {
  uint32_t hash;
  int16_t index;
  dsBIT_DATA_TYPE dataType;

  constexpr explicit dsBIT_STREAM_LABEL(uint32_t nameHash, int16_t elementIndex = -1,
                                        dsBIT_DATA_TYPE type = dsBIT_DATA_TYPE::DATA)
      : hash(nameHash), index(elementIndex), dataType(type) {}
  constexpr dsBIT_STREAM_LABEL(dsHASHED_STRING_BUILDER_CT name, dsBIT_DATA_TYPE type = dsBIT_DATA_TYPE::DATA)
      : hash(name.value), index(-1), dataType(type) {}
};

namespace impl {

// Writes one label in the stream's label mode. Fails (false) without writing and
// without an error text of its own when the label does not fit; the caller
// reports it.
bool WriteLabel(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, int32_t nBits = 8);
// Reads one label and checks it against the expected one; a mismatch or a short
// stream appends its message to the read-error text and sets the error flag.
bool ReadLabel(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, int32_t nBits = 8);
// Bits a label takes in a label mode, for callers that budget space first.
int32_t LabelBitCount(uint8_t labelMode, uint32_t hash);

}  // namespace impl

/*
 * dsBIT_STREAM_LABEL_SCOPE
 *
 * Brackets one labelled field: the label is written (or read and verified) when
 * the scope opens, and, for a guarded scope on a stream still free of errors,
 * a second time when it closes, so that a reader notices a field whose body
 * took a different number of bits than its writer's.
 */
class dsBIT_STREAM_LABEL_SCOPE {
public:
  enum DIRECTION { READING, WRITING };

  dsBIT_STREAM_LABEL_SCOPE(dsBIT_STREAM &stream, dsBIT_STREAM_LABEL label, DIRECTION direction,
                           bool guarded = false);
  ~dsBIT_STREAM_LABEL_SCOPE();
  dsBIT_STREAM_LABEL_SCOPE(const dsBIT_STREAM_LABEL_SCOPE &) = delete;
  dsBIT_STREAM_LABEL_SCOPE &operator=(const dsBIT_STREAM_LABEL_SCOPE &) = delete;

private:
  dsBIT_STREAM &stream;
  dsBIT_STREAM_LABEL label;
  DIRECTION direction;
  bool guarded;
};
