// apCFG_INI: parsing, text and binary forms.
#include "common/ap/config/ap_dict.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/ap/streams/ap_file_stream.h"
#include "common/ap/os/ap_os_file.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/log/ap_log.h"

namespace {

const char *kChannel = "file_logs/config_log";

std::string Text(const dsSTRING_REF &ref) {
  return ref.length >= 0 ? std::string(ref.CStr(), static_cast<size_t>(ref.length)) : std::string(ref.CStr());
}

std::string Trim(const std::string &s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return std::string();
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

bool ReadFile(const char *path, apCFG_INI::READER reader, dsSTRING &text) {
  return reader ? reader(path, text) : apFileReadAllText(path, text);
}

// Decimal text to int32 as atoi reads it (leading blanks, a sign, digits up
// to the first other character), but a number past the int32 range saturates
// instead of overflowing: the text comes from a file anyone can edit.
int32_t IntFromText(const char *text) {
  long long v = strtoll(text, nullptr, 10);  // itself saturates at the long long range
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// A float to int32, truncating toward zero like the plain conversion, which
// is undefined outside the int32 range: larger values saturate, NaN gives 0.
int32_t IntFromFloat(float f) {
  if (std::isnan(f)) return 0;
  if (f >= 2147483648.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}

apCFG_INI_VALUE ValueFromText(const std::string &text) {
  apCFG_INI_VALUE v;
  v.type = apCfgIniTypeOf(text.c_str());
  std::string lower = text;
  for (char &c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  switch (v.type) {
    case apCFG_INI_STRING:
      v.s = text.size() >= 2 ? dsSTRING(text.c_str() + 1, static_cast<int32_t>(text.size() - 2)) : dsSTRING();
      break;
    case apCFG_INI_BOOL:
      v.b = lower == "yes" || lower == "true";
      break;
    case apCFG_INI_UINT:
      v.u = static_cast<uint32_t>(strtoul(text.c_str(), nullptr, 16));
      break;
    case apCFG_INI_FLOAT:
      // strtof, not a narrowed atof: a double past the float range has no
      // defined float; strtof gives infinity for it.
      v.f = strtof(text.c_str(), nullptr);
      break;
    default:
      v.i = IntFromText(text.c_str());
      break;
  }
  return v;
}

// Little-endian fields of the binary forms.
void PutInt(apSTREAM &s, int32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(uint32_t(v) >> 24)};
  s.Write(b, 4);
}

bool GetInt(apSTREAM &s, int32_t &v) {
  uint8_t b[4] = {0, 0, 0, 0};
  s.Read(b, 4);
  v = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  return !s.HasError();
}

void PutText(apSTREAM &s, const dsSTRING &text) {
  PutInt(s, text.Length());
  if (text.Length()) s.Write(text.CStr(), text.Length());
}

bool GetText(apSTREAM &s, dsSTRING &text) {
  int32_t n = 0;
  if (!GetInt(s, n)) return false;
  if (n < 0 || n > s.GetSize() - s.GetPosition()) return false;
  char *buffer = text.Lock(n);
  if (n) s.Read(buffer, n);
  buffer[n] = 0;
  text.Unlock();
  return !s.HasError() && text.Length() == n;
}

void PutValue(apSTREAM &s, const apCFG_INI_VALUE &v) {
  switch (v.type) {
    case apCFG_INI_UINT:
      PutInt(s, int32_t(v.u));
      break;
    case apCFG_INI_BOOL:
      PutInt(s, v.b ? 1 : 0);
      break;
    case apCFG_INI_FLOAT: {
      int32_t bits;
      std::memcpy(&bits, &v.f, 4);
      PutInt(s, bits);
      break;
    }
    case apCFG_INI_STRING:
      PutText(s, v.s);
      break;
    default:
      PutInt(s, v.i);
      break;
  }
}

bool IsType(int32_t type) {
  return type == apCFG_INI_INT || type == apCFG_INI_UINT || type == apCFG_INI_BOOL || type == apCFG_INI_FLOAT ||
         type == apCFG_INI_STRING;
}

bool GetValue(apSTREAM &s, int32_t type, apCFG_INI_VALUE &v) {
  v = apCFG_INI_VALUE();
  v.type = type;
  if (type == apCFG_INI_STRING) return GetText(s, v.s);
  int32_t raw = 0;
  if (!GetInt(s, raw)) return false;
  switch (type) {
    case apCFG_INI_UINT:
      v.u = uint32_t(raw);
      break;
    case apCFG_INI_BOOL:
      v.b = raw != 0;
      break;
    case apCFG_INI_FLOAT:
      std::memcpy(&v.f, &raw, 4);
      break;
    default:
      v.i = raw;
      break;
  }
  return true;
}

}  // namespace

apCFG_INI_TYPE apCfgIniTypeOf(const dsSTRING_REF &ref) {
  std::string text = Text(ref);
  if (!text.empty() && text[0] == '"') return apCFG_INI_STRING;
  for (char &c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (text == "yes" || text == "no" || text == "true" || text == "false") return apCFG_INI_BOOL;
  if (text.rfind("0x", 0) == 0) return apCFG_INI_UINT;
  if (text.find_first_of(".,") != std::string::npos) return apCFG_INI_FLOAT;
  return apCFG_INI_INT;
}

int32_t apCFG_INI_VALUE::AsInt() const {
  switch (type) {
    case apCFG_INI_UINT:
      return int32_t(u);
    case apCFG_INI_BOOL:
      return b ? 1 : 0;
    case apCFG_INI_FLOAT:
      return IntFromFloat(f);
    case apCFG_INI_STRING:
      return IntFromText(s.CStr());
    default:
      return i;
  }
}

dsSTRING apCFG_INI_VALUE::ToText() const {
  switch (type) {
    case apCFG_INI_UINT:
      return dsSTRING::Format("0x%x", u);
    case apCFG_INI_BOOL:
      return dsSTRING(b ? "yes" : "no");
    case apCFG_INI_FLOAT:
      return dsSTRING::Format("%f", double(f));
    case apCFG_INI_STRING:
      return dsSTRING::Format("\"%s\"", s.CStr());
    default:
      return dsSTRING::Format("%d", i);
  }
}

// ---------------------------------------------------------------------------
// Items
// ---------------------------------------------------------------------------

apCFG_INI_ITEM &apCFG_INI::ItemFor(const dsSTRID &key) {
  if (int32_t *index = itemIndex.FindValue(key)) return items[*index];
  itemIndex.AddNew(key, items.Length());
  apCFG_INI_ITEM &item = items.Add(apCFG_INI_ITEM());
  item.key = key;
  return item;
}

void apCFG_INI::Set(const dsSTRID &key, const apCFG_INI_VALUE &value) { ItemFor(key).value = value; }

// A value of one type: the type tag and the one field that type reads.
template <class FIELD, class T>
static apCFG_INI_VALUE TypedValue(int32_t type, FIELD apCFG_INI_VALUE::*field, T value) {
  apCFG_INI_VALUE v;
  v.type = type;
  v.*field = value;
  return v;
}

void apCFG_INI::Add(const char *key, int32_t value) {
  Set(dsStrIdFromCStr(key), TypedValue(apCFG_INI_INT, &apCFG_INI_VALUE::i, value));
}

void apCFG_INI::AddUInt(const char *key, uint32_t value) {
  Set(dsStrIdFromCStr(key), TypedValue(apCFG_INI_UINT, &apCFG_INI_VALUE::u, value));
}

void apCFG_INI::AddBool(const char *key, bool value) {
  Set(dsStrIdFromCStr(key), TypedValue(apCFG_INI_BOOL, &apCFG_INI_VALUE::b, value));
}

void apCFG_INI::AddFloat(const char *key, float value) {
  Set(dsStrIdFromCStr(key), TypedValue(apCFG_INI_FLOAT, &apCFG_INI_VALUE::f, value));
}

void apCFG_INI::AddString(const char *key, const char *value) {
  Set(dsStrIdFromCStr(key), TypedValue(apCFG_INI_STRING, &apCFG_INI_VALUE::s, value));
}

void apCFG_INI::SetFromText(const char *key, const dsSTRING_REF &text) {
  Set(dsStrIdFromCStr(key), ValueFromText(Text(text)));
}

const apCFG_INI_ITEM *apCFG_INI::Find(const char *key) const {
  dsSTRID id = dsStrIdFromCStr(key, true);
  if (!id.IsSet()) return nullptr;
  const int32_t *index = itemIndex.FindValue(id);
  return index ? &items[*index] : nullptr;
}

int32_t apCFG_INI::Version() const {
  const apCFG_INI_ITEM *item = Find("version");
  return item ? item->value.AsInt() : 0;
}

// ---------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------

bool apCFG_INI::ParseText(const dsSTRING_REF &ref, bool dictionaryMode) {
  std::string text = Text(ref);
  size_t start = 0;
  while (start < text.size()) {
    // "\r\n" ends a line as the file format writes it; a lone "\r" or "\n"
    // (a file edited elsewhere) ends one too, so no line swallows the next.
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(start, end - start));
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    if (line.empty()) continue;
    if (dictionaryMode) {
      if (line[0] == ';' || line.rfind("//", 0) == 0) continue;
      dsSTRID key = dsStrIdFromCStr(line.c_str());
      if (!dictIndex.FindValue(key)) dictIndex.AddNew(key, dictKeys.Length());
      else *dictIndex.FindValue(key) = dictKeys.Length();
      dictKeys.Add(key);
      continue;
    }
    if (line[0] == ';' || line[0] == '[' || line.rfind("//", 0) == 0) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = Trim(line.substr(0, eq));
    Set(dsStrIdFromCStr(key.c_str()), ValueFromText(Trim(line.substr(eq + 1))));
  }
  return true;
}

bool apCFG_INI::Load(const char *path, bool withDictionary, READER reader) {
  dsSTRING text;
  if (!ReadFile(path, reader, text) || text.IsEmpty()) return false;
  ParseText(text, false);
  mainCount = items.Length();
  if (withDictionary) LoadDictionary((dsSTRING(path) + ".dict").CStr(), reader);
  return true;
}

bool apCFG_INI::LoadDictionary(const char *path, READER reader) {
  dsSTRING text;
  if (!ReadFile(path, reader, text) || text.IsEmpty()) return false;
  return ParseText(text, true);
}

bool apCFG_INI::SaveText(const char *path) const {
  if (osFileIsReadOnly(path)) osFileClearAttributes(path);
  dsSTRING text;
  for (const apCFG_INI_ITEM &item : items) {
    text += item.key.CStr();
    text += " = ";
    text += item.value.ToText();
    text += "\r\n";
  }
  text += "\r\n";
  return apFileWriteAllText(path, text);
}

// ---------------------------------------------------------------------------
// Binary
// ---------------------------------------------------------------------------

bool apCFG_INI::SaveBinary(apSTREAM &stream, bool keyed) const {
  if (!keyed && dictKeys.IsEmpty()) {
    for (int32_t i = 0; i < mainCount && i < items.Length(); ++i) PutValue(stream, items[i].value);
    return !stream.HasError();
  }
  PutInt(stream, Version());
  for (const apCFG_INI_ITEM &item : items) {
    const int32_t *position = dictIndex.FindValue(item.key);
    PutInt(stream, position ? *position : -1);
    if (!position) {
      PutText(stream, dsSTRING(item.key.CStr()));
      PutInt(stream, item.value.type);
    }
    PutValue(stream, item.value);
  }
  PutInt(stream, -2);
  for (int32_t i = mainCount; i < items.Length(); ++i) {
    if (dictIndex.FindValue(items[i].key)) {
      apLOG(apLOG_LEVEL_MESSAGE, kChannel, "Found in dictionary, but skip in user.ini: '%s'\n", items[i].key.CStr());
    }
  }
  return !stream.HasError();
}

bool apCFG_INI::LoadBinary(apSTREAM &stream, bool keyed) {
  if (!keyed && dictKeys.IsEmpty()) {
    for (int32_t i = 0; i < mainCount && i < items.Length(); ++i) {
      apCFG_INI_VALUE v;
      if (!GetValue(stream, items[i].value.type, v)) {
        apLOG(apLOG_LEVEL_ERROR, kChannel, "Settings values end early at item %d", i);
        return false;
      }
      items[i].value = v;
    }
    return true;
  }
  int32_t version = 0;
  if (!GetInt(stream, version) || version != Version()) return false;
  for (;;) {
    int32_t index = 0;
    if (!GetInt(stream, index)) break;
    if (index == -2) return true;
    dsSTRID key;
    int32_t type = 0;
    if (index == -1) {
      dsSTRING text;
      if (!GetText(stream, text) || !GetInt(stream, type)) break;
      key = dsStrIdFromCStr(text.CStr());
    } else if (index >= 0 && index < dictKeys.Length()) {
      key = dictKeys[index];
    } else {
      apLOG(apLOG_LEVEL_ERROR, kChannel, "Settings record names dictionary key %d of %d", index, dictKeys.Length());
      return false;
    }
    const int32_t *existing = itemIndex.FindValue(key);
    if (existing) type = items[*existing].value.type;
    if (!IsType(type)) {
      // A dictionary record carries no type of its own: without an item to
      // lend one, its value's size is unknown and the rest cannot be read.
      apLOG(apLOG_LEVEL_ERROR, kChannel, "Settings record for '%s' has no known type (%d)", key.CStr(), type);
      return false;
    }
    apCFG_INI_VALUE v;
    if (!GetValue(stream, type, v)) break;
    Set(key, v);
  }
  apLOG(apLOG_LEVEL_ERROR, kChannel, "Settings records end early");
  return false;
}
