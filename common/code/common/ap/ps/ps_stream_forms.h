// Stream forms of property sheets inside apSTREAM data: a section as its
// text, a value as its type index and payload, and the value serializer of
// section members of descriptions.
#pragma once

#include "common/ap/ps/ps_section.h"
#include "common/ds/ds_value_serializer.h"

class apSTREAM;

// A 32-bit length and the section's text (indented, not compact).
void psWriteSectionText(apSTREAM &stream, const psSECTION &section);
// Reads the text (cut at its first NUL) and loads it under the stream's name;
// section is null on failure, the reason in the loader's error text. A
// length beyond what the stream holds is refused.
void psReadSectionText(apSTREAM &stream, psSECTION &section);

// A 32-bit type index (-1 for an empty value, nothing after it), then a
// string id's text, a vector's count and elements, a parameter list's count
// and (key text, value) pairs, or the type's own stream form.
void psWriteValueBinary(apSTREAM &stream, const psVALUE &value);
// An index above 31 or of a type that value streams do not carry reads
// nothing more and leaves value as it was. A corrupt stream (a count that
// does not fit the bytes left, nesting past 64 levels, a short read) is
// logged, sets the stream's end flag and leaves value as it was.
void psReadValueBinary(apSTREAM &stream, psVALUE &value);

/*
  psSECTION_SERIALIZER: section members of descriptions (flags 9); IsSet for
  a non-null handle; the section travels as its text.
*/
class psSECTION_SERIALIZER final : public dsVALUE_SERIALIZER {
public:
  psSECTION_SERIALIZER() : dsVALUE_SERIALIZER(dsSERIALIZER_OPTIONAL | dsSERIALIZER_WRITE_ALL) {}
  bool IsSet(const void *value) const override;
  void Write(const void *value, apSTREAM &stream, void *context = nullptr) const override;
  void Read(void *value, apSTREAM &stream, void *context = nullptr) const override;
};

const psSECTION_SERIALIZER *psSectionSerializer();
