// The header a resource file may begin with: the resource's type (which picks
// its loader), a guid, the version of the tool that wrote it and links to
// other resources by tag. Binary form: a 64-byte block starting with the
// magic 0x52455331 and the link records; text form: a property-sheet section
// inside a C comment, so text resources stay readable.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

class apSTREAM;

constexpr uint32_t resRESOURCE_MAGIC = 0x52455331;  // "1SER" in file order
// The first four bytes of the text form, "/* Q", as a little-endian word.
constexpr uint32_t resRESOURCE_TEXT_MAGIC = 0x51202A2F;
constexpr int32_t resRESOURCE_BLOCK_BYTES = 64;
constexpr int32_t resRESOURCE_TYPE_FIELD = 32;  // type name and its NUL
constexpr int32_t resRESOURCE_LINK_FIXED = 24;  // link record before its tag
constexpr int32_t resRESOURCE_TEXT_VERSION = 1000;

// One reference to another resource. The text form keeps no kind.
struct resRESOURCE_LINK {
  int32_t kind = 0;     // 8 bits in the binary form
  int32_t hasGuid = 0;  // 24 bits in the binary form
  uint8_t guid[16] = {};
  dsSTRING tag;
};

/*
  resRESOURCE: one header, a plain value. An empty type means "no header";
  the readers give such an empty header for anything they do not recognise
  or that is damaged, and the caller decides what that means.
*/
class resRESOURCE {
public:
  // The 16 bytes of a header made from a type name alone.
  static const uint8_t kDefaultGuid[16];

  // Empty: no type, zero guid, tool version 0, no links.
  resRESOURCE() = default;
  // From a type name: the default guid "QVXRESOURCE     ".
  resRESOURCE(const char *typeName, int32_t toolVersionValue);
  resRESOURCE(const uint8_t guidBytes[16], const char *typeName, int32_t toolVersionValue);

  bool IsEmpty() const { return type.IsEmpty(); }

  // Links
  void AddLink(const char *tag, int32_t kind);
  void AddLink(const char *tag, const uint8_t guidBytes[16], int32_t kind);
  void AddLink(const resRESOURCE_LINK &link);

  // Writing. False, with nothing written and an error logged, when the type
  // does not fit its 31-character field (binary form) or a kind or tag does
  // not fit its record.
  bool WriteBinary(apSTREAM *stream) const;
  bool WriteText(apSTREAM *stream) const;

  int32_t textVersion = 0;  // the number on a text header's first line; 0 otherwise
  dsSTRING type;
  uint8_t guid[16] = {};
  int32_t toolVersion = 0;
  dsARRAY<resRESOURCE_LINK> links;
};

// Reads a header at the stream's position. Never fails outright: a stream
// without a recognisable header gives the empty header and is left where it
// was, so the loader reads the file from its first byte. A damaged header
// (truncated, sizes beyond the stream, malformed records, text that does not
// parse) gives the empty header and an error on "res/loading".
resRESOURCE resReadHeader(apSTREAM *stream);
// The header of the file at path, or the empty header when it does not open.
resRESOURCE resReadHeaderOfFile(const char *path);
// Pictures ("pct") and texture descriptions ("td") carry no header: their
// extension (compared without case, kept as written) is the type and the
// stream is not read. Otherwise resReadHeader, falling back to the extension
// when the stream has none and useExtensionWhenEmpty is set.
resRESOURCE resReadHeaderForFile(const char *path, apSTREAM *stream, bool useExtensionWhenEmpty);

// The Windows layout of a guid as text, "{%08X-%04hX-%04hx-...}": bytes 0-3,
// 4-5 and 6-7 as little-endian numbers, then bytes 8-15 one by one.
dsSTRING resGuidToText(const uint8_t guid[16]);
// False, with the output zeroed, when the text is not such a guid.
bool resGuidFromText(const char *text, uint8_t guid[16]);
