// Stream forms of string ids: a 32-bit (or, in older data, 16-bit) length and
// the text without a terminator, and the shared value serializer of ids.
#pragma once

#include "common/ds/ds_strid.h"
#include "common/ds/ds_value_serializer.h"

class apSTREAM;

// Writes the length and the text; a null text is written as the empty text.
void dsWriteCStr(apSTREAM &stream, const char *text);
// Reads a length and that many bytes, cuts the text at a NUL and interns it.
// A length that is negative or larger than what the stream still holds is
// refused: nothing more is read, the stream's end flag is set and the empty
// id comes back.
dsSTRID dsReadStrId(apSTREAM &stream);
dsSTRID dsReadStrId16(apSTREAM &stream);

/*
  dsSTRID_SERIALIZER: IsSet for an id that is neither the empty id nor an
  empty text; writes and reads the 32-bit length form.
*/
class dsSTRID_SERIALIZER final : public dsVALUE_SERIALIZER {
public:
  dsSTRID_SERIALIZER() : dsVALUE_SERIALIZER(dsSERIALIZER_OPTIONAL | dsSERIALIZER_WRITE_ALL) {}
  bool IsSet(const void *value) const override;
  void Write(const void *value, apSTREAM &stream, void *context = nullptr) const override;
  void Read(void *value, apSTREAM &stream, void *context = nullptr) const override;
};

// The one id serializer of the process, made on first use.
const dsSTRID_SERIALIZER *dsStrIdSerializer();
