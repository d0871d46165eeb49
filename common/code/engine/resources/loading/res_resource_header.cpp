// Resource file headers: construction, the binary and text writers, and the
// readers behind resReadHeader. Headers come from files we do not control
// (mods, damaged downloads), so every size and count read from one is checked
// against the bytes that are really there before it is used.
#include "engine/resources/loading/res_resource_header.h"

#include <cstring>

#include "common/ap/log/ap_log.h"
#include "common/ap/os/ap_time.h"
#include "common/ap/paths/ap_path.h"
#include "common/ap/ps/ps_parser.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/streams/ap_file_stream.h"
#include "common/ap/streams/ap_stream.h"

namespace {

const char kChannel[] = "res/loading";
const char kTextFirstLine[] = "/* QVX_RESOURCE, VERSION ";
// What follows the four bytes the dispatch has already matched.
const char kTextVersionLabel[] = "VX_RESOURCE, VERSION ";

uint32_t LoadU32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void StoreU32(uint8_t *p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

const char *StreamName(apSTREAM *stream) {
  const char *name = stream->GetName();
  return name ? name : "";
}

void LogDamaged(apSTREAM *stream, const char *why) {
  apLOG(apLOG_LEVEL_ERROR, kChannel, "Damaged resource header in '%s': %s", StreamName(stream), why);
}

int64_t BytesLeft(apSTREAM *stream) { return stream->GetSize() - stream->GetPosition(); }

// Reads exactly bytes; false (nothing trusted) on a short read.
bool ReadExact(apSTREAM *stream, void *buffer, int64_t bytes) {
  if (bytes < 0 || bytes > BytesLeft(stream) || bytes > INT32_MAX) return false;
  if (bytes == 0) return true;
  int64_t before = stream->GetPosition();
  stream->Read(buffer, int32_t(bytes), 1);
  return stream->GetPosition() - before == bytes && !stream->HasFlags(apSTREAM_ERR_EOF);
}

// The tag's field: its length plus the NUL, rounded up to 4 bytes.
int32_t PaddedTagBytes(int32_t length) { return (length + 4) & ~3; }

bool ReadBinary(apSTREAM *stream, resRESOURCE &out) {
  stream->Seek(-4, 0);
  if (BytesLeft(stream) < resRESOURCE_BLOCK_BYTES) {
    LogDamaged(stream, "the 64-byte block is cut short");
    return false;
  }
  uint8_t block[resRESOURCE_BLOCK_BYTES];
  if (!ReadExact(stream, block, sizeof(block))) {
    LogDamaged(stream, "the 64-byte block could not be read");
    return false;
  }
  const char *typeField = reinterpret_cast<const char *>(block + 4);
  const void *nul = std::memchr(typeField, 0, resRESOURCE_TYPE_FIELD);
  if (!nul) {
    LogDamaged(stream, "the type name is not terminated");
    return false;
  }
  out.type = dsSTRING(typeField, int32_t(static_cast<const char *>(nul) - typeField));
  std::memcpy(out.guid, block + 36, 16);
  out.toolVersion = int32_t(LoadU32(block + 52));
  out.textVersion = 0;
  uint32_t count = LoadU32(block + 56);
  uint32_t blockBytes = LoadU32(block + 60);
  if (blockBytes == 0) return true;

  if (int64_t(blockBytes) > BytesLeft(stream) || blockBytes > uint32_t(INT32_MAX)) {
    LogDamaged(stream, "the link block runs past the end of the file");
    return false;
  }
  dsARRAY<uint8_t> links;
  links.Resize(int32_t(blockBytes));
  if (!ReadExact(stream, links.Begin(), blockBytes)) {
    LogDamaged(stream, "the link block could not be read");
    return false;
  }
  // The count only sizes the reservation: a record takes at least 28 bytes,
  // so a count beyond that is not believed.
  uint32_t plausible = blockBytes / (resRESOURCE_LINK_FIXED + 4);
  out.links.Reserve(int32_t(count < plausible ? count : plausible));
  const uint8_t *p = links.Begin();
  const uint8_t *end = p + blockBytes;
  while (p < end) {
    if (end - p < resRESOURCE_LINK_FIXED) {
      LogDamaged(stream, "a link record is cut short");
      return false;
    }
    uint32_t word = LoadU32(p);
    uint32_t padded = LoadU32(p + 20);
    const uint8_t *tag = p + resRESOURCE_LINK_FIXED;
    if (padded == 0 || padded > uint32_t(end - tag)) {
      LogDamaged(stream, "a link record's tag runs past the link block");
      return false;
    }
    const void *tagEnd = std::memchr(tag, 0, padded);
    if (!tagEnd) {
      LogDamaged(stream, "a link record's tag is not terminated");
      return false;
    }
    resRESOURCE_LINK &link = out.links.Add(resRESOURCE_LINK());
    link.kind = int32_t(word >> 24);
    link.hasGuid = int32_t(word & 0xFFFFFFu);
    std::memcpy(link.guid, p + 4, 16);
    link.tag = dsSTRING(reinterpret_cast<const char *>(tag),
                        int32_t(static_cast<const uint8_t *>(tagEnd) - tag));
    p = tag + padded;
  }
  return true;
}

// The decimal number at text; false when there is none or it does not fit.
bool ParseVersion(const char *text, int32_t &out) {
  bool negative = *text == '-';
  if (negative) ++text;
  if (*text < '0' || *text > '9') return false;
  int64_t v = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    v = v * 10 + (*text - '0');
    if (v > int64_t(INT32_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  out = int32_t(v);
  return true;
}

bool ReadText(apSTREAM *stream, resRESOURCE &out) {
  dsSTRING line;
  apStreamReadLine(stream, line);
  const char *label = std::strstr(line.CStr(), kTextVersionLabel);
  if (!label) {
    LogDamaged(stream, "the first line has no version label");
    return false;
  }
  int32_t version = 0;
  if (!ParseVersion(label + sizeof(kTextVersionLabel) - 1, version)) {
    LogDamaged(stream, "the version on the first line is not a number");
    return false;
  }

  dsSTRING document;
  while (apStreamReadLine(stream, line)) {
    line.Trim();
    if (line == "*/") break;
    document += line;
    document += '\n';
  }

  psSECTION root;
  root.Create();
  psLEXER lexer;
  dsARRAY<dsSTRING> names;
  if (!psParseText(lexer, document.CStr(), document.CStr() + document.Length(), root, names)) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Damaged resource header in '%s': %s", StreamName(stream),
          lexer.error.CStr());
    return false;
  }
  out.textVersion = version;
  resGuidFromText(root.GetString("guid", "").CStr(), out.guid);
  out.toolVersion = root.GetInt("toolVersion", 0);
  out.type = root.GetString("type", "");
  psARRAY links = root.GetArray("links");
  for (int32_t i = 0; i < links.GetCount(); ++i) {
    psSECTION element = links.GetSection(i);
    resRESOURCE_LINK &link = out.links.Add(resRESOURCE_LINK());
    link.tag = element.GetString("tag", "");
    if (!element.IsNull() && element.Has("guid", psLOOKUP_NO_INHERIT)) {
      link.hasGuid = 1;
      resGuidFromText(element.GetString("guid", "").CStr(), link.guid);
    }
  }
  return true;
}

bool IsAllZero(const uint8_t bytes[16]) {
  for (int i = 0; i < 16; ++i) {
    if (bytes[i]) return false;
  }
  return true;
}

bool EqualsNoCase(const char *a, const char *b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a >= 'A' && *a <= 'Z' ? char(*a + 32) : *a;
    char y = *b >= 'A' && *b <= 'Z' ? char(*b + 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

}  // namespace

const uint8_t resRESOURCE::kDefaultGuid[16] = {'Q', 'V', 'X', 'R', 'E', 'S', 'O', 'U',
                                               'R', 'C', 'E', ' ', ' ', ' ', ' ', ' '};

resRESOURCE::resRESOURCE(const char *typeName, int32_t toolVersionValue)
    : type(typeName), toolVersion(toolVersionValue) {
  std::memcpy(guid, kDefaultGuid, 16);
}

resRESOURCE::resRESOURCE(const uint8_t guidBytes[16], const char *typeName, int32_t toolVersionValue)
    : type(typeName), toolVersion(toolVersionValue) {
  std::memcpy(guid, guidBytes, 16);
}

void resRESOURCE::AddLink(const char *tag, int32_t kind) {
  resRESOURCE_LINK &link = links.Add(resRESOURCE_LINK());
  link.kind = kind;
  link.tag = tag;
}

void resRESOURCE::AddLink(const char *tag, const uint8_t guidBytes[16], int32_t kind) {
  resRESOURCE_LINK &link = links.Add(resRESOURCE_LINK());
  link.kind = kind;
  link.hasGuid = 1;
  std::memcpy(link.guid, guidBytes, 16);
  link.tag = tag;
}

void resRESOURCE::AddLink(const resRESOURCE_LINK &link) { links.Add(link); }

bool resRESOURCE::WriteBinary(apSTREAM *stream) const {
  if (type.Length() >= resRESOURCE_TYPE_FIELD) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Resource type '%s' is longer than 31 characters", type.CStr());
    return false;
  }
  dsARRAY<uint8_t> linkBlock;
  int64_t linkBytes = 0;
  for (const resRESOURCE_LINK &link : links) {
    if (link.kind < 0 || link.kind > 0xFF || link.hasGuid < 0 || link.hasGuid > 0xFFFFFF) {
      apLOG(apLOG_LEVEL_ERROR, kChannel, "Resource link '%s' has a kind or guid flag outside its field",
            link.tag.CStr());
      return false;
    }
    linkBytes += resRESOURCE_LINK_FIXED + PaddedTagBytes(link.tag.Length());
  }
  if (linkBytes > INT32_MAX - resRESOURCE_BLOCK_BYTES) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Resource links of '%s' do not fit a header", type.CStr());
    return false;
  }
  linkBlock.Resize(int32_t(linkBytes), 0);
  uint8_t *p = linkBlock.Begin();
  for (const resRESOURCE_LINK &link : links) {
    int32_t padded = PaddedTagBytes(link.tag.Length());
    StoreU32(p, uint32_t(link.kind) << 24 | uint32_t(link.hasGuid));
    std::memcpy(p + 4, link.guid, 16);
    StoreU32(p + 20, uint32_t(padded));
    std::memcpy(p + resRESOURCE_LINK_FIXED, link.tag.CStr(), size_t(link.tag.Length()));
    p += resRESOURCE_LINK_FIXED + padded;
  }

  uint8_t block[resRESOURCE_BLOCK_BYTES] = {};
  StoreU32(block, resRESOURCE_MAGIC);
  std::memcpy(block + 4, type.CStr(), size_t(type.Length()));
  std::memcpy(block + 36, guid, 16);
  StoreU32(block + 52, uint32_t(toolVersion));
  StoreU32(block + 56, uint32_t(links.Length()));
  StoreU32(block + 60, uint32_t(linkBytes));
  apStreamWrite(stream, block, resRESOURCE_BLOCK_BYTES, 1);
  if (linkBytes > 0) apStreamWrite(stream, linkBlock.Begin(), int32_t(linkBytes), 1);
  return !stream->HasFlags(apSTREAM_ERR_WRITE);
}

bool resRESOURCE::WriteText(apSTREAM *stream) const {
  psSECTION root;
  root.Create();
  root.SetValue("guid", psVALUE::FromString(resGuidToText(guid)));
  root.SetValue("type", psVALUE::FromString(type));
  psVALUE version;
  version.SetAs<int32_t>(toolVersion);
  root.SetValue("toolVersion", version);
  psARRAY list;
  list.Create();
  for (const resRESOURCE_LINK &link : links) {
    psSECTION element;
    element.Create();
    element.SetValue("tag", psVALUE::FromString(link.tag));
    if (!IsAllZero(link.guid)) element.SetValue("guid", psVALUE::FromString(resGuidToText(link.guid)));
    list.Append(psVALUE::FromSection(element));
  }
  root.SetValue("links", psVALUE::FromArray(list));

  dsSTRING body;
  root.ToText(body, false);
  dsSTRING text = dsSTRING::Format("%s%d\n", kTextFirstLine, resRESOURCE_TEXT_VERSION);
  text += body;
  if (!body.IsEmpty() && body.CStr()[body.Length() - 1] != '\n') text += '\n';
  text += "*/\n";
  apStreamWrite(stream, text.CStr(), text.Length(), 1);
  return !stream->HasFlags(apSTREAM_ERR_WRITE);
}

dsSTRING resGuidToText(const uint8_t guid[16]) {
  osGUID g;
  g.data1 = LoadU32(guid);
  g.data2 = uint16_t(guid[4] | guid[5] << 8);
  g.data3 = uint16_t(guid[6] | guid[7] << 8);
  std::memcpy(g.data4, guid + 8, 8);
  return dsSTRING(osGuidToString(g).text);
}

bool resGuidFromText(const char *text, uint8_t guid[16]) {
  std::memset(guid, 0, 16);
  osGUID g;
  if (!osGuidFromString(text, &g)) return false;
  StoreU32(guid, g.data1);
  guid[4] = uint8_t(g.data2);
  guid[5] = uint8_t(g.data2 >> 8);
  guid[6] = uint8_t(g.data3);
  guid[7] = uint8_t(g.data3 >> 8);
  std::memcpy(guid + 8, g.data4, 8);
  return true;
}

resRESOURCE resReadHeader(apSTREAM *stream) {
  resRESOURCE header;
  if (!stream || BytesLeft(stream) < 4) return header;
  uint8_t word[4];
  if (!ReadExact(stream, word, 4)) return header;
  uint32_t magic = LoadU32(word);
  resRESOURCE read;
  if (magic == resRESOURCE_MAGIC) {
    if (ReadBinary(stream, read)) header = read;
  } else if (magic == resRESOURCE_TEXT_MAGIC) {
    if (ReadText(stream, read)) header = read;
  } else {
    stream->Seek(-4, 0);
  }
  return header;
}

resRESOURCE resReadHeaderOfFile(const char *path) {
  apFILE_STREAM *file = new apFILE_STREAM();
  resRESOURCE header;
  if (path && file->Open(path, apSTREAM_READ)) header = resReadHeader(file);
  file->Release();
  return header;
}

resRESOURCE resReadHeaderForFile(const char *path, apSTREAM *stream, bool useExtensionWhenEmpty) {
  char extension[260];
  dsPathGetExtension(dsSTRING_REF(path ? path : ""), extension, sizeof(extension));
  if (EqualsNoCase(extension, "pct") || EqualsNoCase(extension, "td")) return resRESOURCE(extension, 0);
  resRESOURCE header = resReadHeader(stream);
  if (header.IsEmpty() && useExtensionWhenEmpty) return resRESOURCE(extension, 0);
  return header;
}
