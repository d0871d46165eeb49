// Stream forms of engine strings: the zero-terminated form and the string
// serializer. The length-prefixed form is dsSTRING::Write / dsSTRING::Read.
#pragma once

#include "common/ds/ds_string.h"
#include "common/ds/ds_value_serializer.h"

class apSTREAM;

// The characters and one NUL byte (measures a -1 length).
void apStreamWriteStringZ(const dsSTRING_REF &text, apSTREAM &stream);
// Reads up to a NUL byte or the end of the stream.
void apStreamReadStringZ(dsSTRING &out, apSTREAM &stream);

/*
  dsSTRING_SERIALIZER: the value serializer of dsSTRING (flags 9: optional,
  and every value written in columns); IsSet is a non-empty string.
*/
class dsSTRING_SERIALIZER final : public dsVALUE_SERIALIZER {
public:
  dsSTRING_SERIALIZER() : dsVALUE_SERIALIZER(dsSERIALIZER_OPTIONAL | dsSERIALIZER_WRITE_ALL) {}
  bool IsSet(const void *value) const override;
  void Write(const void *value, apSTREAM &stream, void *context = nullptr) const override;
  void Read(void *value, apSTREAM &stream, void *context = nullptr) const override;
};

// The one string serializer of the process, made on first use.
const dsSTRING_SERIALIZER *dsGetStringSerializer();

/*
  dsSTRID_SERIALIZER: string ids (flags 9), written as an int32 length and
  the characters and read back by interning; IsSet is an id with a
  non-empty text.
*/
class dsSTRID_SERIALIZER final : public dsVALUE_SERIALIZER {
public:
  dsSTRID_SERIALIZER() : dsVALUE_SERIALIZER(dsSERIALIZER_OPTIONAL | dsSERIALIZER_WRITE_ALL) {}
  bool IsSet(const void *value) const override;
  void Write(const void *value, apSTREAM &stream, void *context = nullptr) const override;
  void Read(void *value, apSTREAM &stream, void *context = nullptr) const override;
};

const dsSTRID_SERIALIZER *dsGetStrIdSerializer();
