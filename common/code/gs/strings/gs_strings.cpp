// The localized string table: pools, sorted index, the string-file reader and
// the process-wide table with its start-up step.
#include "gs/strings/gs_strings.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/os/ap_os_text.h"
#include "common/ds/ds_json.h"
#include "engine/fio/fs/fio_filesystem.h"
#include "engine/resources/loading/paths/res_project_paths.h"
#include "kvl/runtime/kvl_runtime.h"

namespace {

constexpr const char *kChannel = "game/strings";
constexpr int32_t kMaxIdLength = 255;
constexpr int32_t kMaxFormattedName = 4096;

gsSTRINGS *g_strings = nullptr;

int32_t WideLength(const char16_t *text) {
  int32_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

bool EndsWith(const char *text, int32_t length, const char *ending) {
  return length >= 3 && std::memcmp(text + length - 3, ending, 3) == 0;
}

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// One token of a line: leading blanks skipped, quotes toggle quoting, blanks
// outside quotes end it, backslash escapes. False when the token is
// malformed; pos moves past what was read.
bool ReadToken(const char16_t *line, int32_t length, int32_t &pos, dsWSTRING &out) {
  out.Clear();
  while (pos < length && (line[pos] == u' ' || line[pos] == u'\t')) ++pos;
  bool quoted = false;
  while (pos < length) {
    char16_t c = line[pos];
    if (c == u'"') {
      quoted = !quoted;
      ++pos;
      continue;
    }
    if (!quoted && (c == u' ' || c == u'\t')) break;
    if (c != u'\\') {
      out += c;
      ++pos;
      continue;
    }
    if (++pos >= length) return false;
    char16_t e = line[pos++];
    if (e == u'"') out += u'"';
    else if (e == u'\\') out += u'\\';
    else if (e == u'n') out += u'\n';
    else if (e == u'0') {
      // Digits up to the first non-digit; an escape that runs to the end of
      // the line is malformed, and so is a code that does not fit one unit.
      uint32_t value = 0;
      while (pos < length && HexValue(line[pos]) >= 0) {
        value = value * 16 + static_cast<uint32_t>(HexValue(line[pos]));
        if (value > 0xFFFF) return false;
        ++pos;
      }
      if (pos >= length) return false;
      out += static_cast<char16_t>(value);
    } else {
      return false;
    }
  }
  return true;
}

// The index order: bytes compared with ASCII letters folded to lower case
// (the "C" locale's stricmp order), written out here because the lookup is
// the table's hot path and a library case call per character dominates it.
inline int FoldByte(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

int CompareFolded(const char *a, const char *b) {
  const unsigned char *x = reinterpret_cast<const unsigned char *>(a);
  const unsigned char *y = reinterpret_cast<const unsigned char *>(b);
  for (;; ++x, ++y) {
    int cx = FoldByte(*x), cy = FoldByte(*y);
    if (cx != cy) return cx < cy ? -1 : 1;
    if (cx == 0) return 0;
  }
}

dsSTRING LineText(const char16_t *line, int32_t length) { return dsWideToUtf8(dsWSTRING(line, length).GetRef()); }

}  // namespace

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

gsSTRINGS::gsSTRINGS() { Construct(); }

gsSTRINGS::~gsSTRINGS() {
  if (g_strings == this) g_strings = nullptr;
}

void gsSTRINGS::Construct() {
  keys.Clear();
  texts.Clear();
  ids.Clear();
  index.Clear();
  // Id 0: the empty text at offset 0. Id 1: the empty name, sharing it.
  texts.Add(u'\0');
  ids.Add(0);
  keys.Add('\0');
  ids.Add(0);
  index.Add(INDEX_ENTRY{0, 1});
}

void gsSTRINGS::Reset(bool keepExtras) {
  Construct();
  if (!keepExtras) return;
  for (const EXTRA &e : extras) Add(e.name.CStr(), e.text.CStr());
}

bool gsSTRINGS::IsLoaded() const { return keys.Length() > 1; }

void gsSTRINGS::Shrink() {
  keys.Realloc(keys.Length(), decltype(keys)::kElemInfo);
  texts.Realloc(texts.Length(), decltype(texts)::kElemInfo);
  ids.Realloc(ids.Length(), decltype(ids)::kElemInfo);
  index.Realloc(index.Length(), decltype(index)::kElemInfo);
}

// ---------------------------------------------------------------------------
// Lookup and editing
// ---------------------------------------------------------------------------

int32_t gsSTRINGS::Locate(const char *name) const {
  int32_t lo = 0, hi = index.Length();
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    int c = CompareFolded(KeyAt(index[mid].keyOffset), name);
    if (c == 0) return mid;
    if (c < 0) lo = mid + 1;
    else hi = mid;
  }
  return -(lo + 1);
}

int32_t gsSTRINGS::FindId(const char *name) const {
  int32_t pos = Locate(name ? name : "");
  return pos >= 0 ? index[pos].id : 0;
}

int32_t gsSTRINGS::FindIdFormatted(const char *format, ...) const {
  char name[kMaxFormattedName + 1];
  va_list args;
  va_start(args, format);
  dsSTRING text = dsSTRING::VFormat(format, args);
  va_end(args);
  std::snprintf(name, sizeof(name), "%s", text.CStr());
  return FindId(name);
}

const char16_t *gsSTRINGS::GetText(int32_t id) const {
  if (id < 0 || id >= ids.Length()) return u"";
  return texts.Begin() + ids[id];
}

void gsSTRINGS::CopyText(int32_t id, char16_t *buffer, int32_t capacity) const {
  if (!buffer || capacity <= 0) return;
  const char16_t *text = GetText(id);
  int32_t n = 0;
  while (n < capacity - 1 && text[n] != 0) {
    buffer[n] = text[n];
    ++n;
  }
  buffer[n] = 0;
  buffer[capacity - 1] = 0;
}

int32_t gsSTRINGS::Add(const char *name, const char16_t *text) {
  if (!name) return 0;
  int32_t pos = Locate(name);
  if (pos >= 0) return 0;
  pos = -pos - 1;
  uint32_t keyOffset = static_cast<uint32_t>(keys.Length());
  int32_t nameLength = static_cast<int32_t>(std::strlen(name));
  for (int32_t i = 0; i <= nameLength; ++i) keys.Add(name[i]);
  uint32_t textOffset = static_cast<uint32_t>(texts.Length());
  const char16_t *t = text ? text : u"";
  int32_t textLength = WideLength(t);
  for (int32_t i = 0; i <= textLength; ++i) texts.Add(t[i]);
  ids.Add(textOffset);
  int32_t id = ids.Length() - 1;
  index.Insert(pos, INDEX_ENTRY{keyOffset, id});
  return id;
}

void gsSTRINGS::Remove(const char *name) {
  if (!name) return;
  int32_t pos = Locate(name);
  if (pos < 0) return;
  INDEX_ENTRY entry = index[pos];
  index.RemoveAt(pos);

  uint32_t keyLength = static_cast<uint32_t>(std::strlen(KeyAt(entry.keyOffset))) + 1;
  for (int32_t i = static_cast<int32_t>(entry.keyOffset + keyLength); i < keys.Length(); ++i)
    keys[i - static_cast<int32_t>(keyLength)] = keys[i];
  keys.Resize(keys.Length() - static_cast<int32_t>(keyLength));
  for (INDEX_ENTRY &e : index)
    if (e.keyOffset > entry.keyOffset) e.keyOffset -= keyLength;

  if (entry.id >= 0 && entry.id < ids.Length()) {
    uint32_t textOffset = ids[entry.id];
    ids[entry.id] = 0;
    if (textOffset != 0) {
      uint32_t textLength = static_cast<uint32_t>(WideLength(texts.Begin() + textOffset)) + 1;
      for (int32_t i = static_cast<int32_t>(textOffset + textLength); i < texts.Length(); ++i)
        texts[i - static_cast<int32_t>(textLength)] = texts[i];
      texts.Resize(texts.Length() - static_cast<int32_t>(textLength));
      for (uint32_t &o : ids)
        if (o > textOffset) o -= textLength;
    }
  }
  // Trailing ids left without a text go, but ids 0 and 1 stay: the empty
  // name keeps id 1 in the index, and a new name must never be handed an id
  // the index still gives to another name.
  while (ids.Length() > 2 && ids.Back() == 0) ids.Resize(ids.Length() - 1);
}

dsSTRING gsSTRINGS::MakeLiteral(const char *text, const char *prefix) {
  const char *t = text ? text : "";
  for (const char *p = t; *p; ++p)
    if (static_cast<unsigned char>(*p) >= 0x80) return dsSTRING(t);
  if (Locate(t) < 0) return dsSTRING(t);
  dsSTRING name = dsSTRING(prefix ? prefix : "") + t;
  if (Locate(name.CStr()) < 0) {
    dsWSTRING wide;
    gsStringsFromUtf8(t, wide);
    Add(name.CStr(), wide.CStr());
    extras.Add(EXTRA{name, wide});
  }
  return name;
}

// ---------------------------------------------------------------------------
// Language and files
// ---------------------------------------------------------------------------

const dsSTRING &gsSTRINGS::GetLanguage(bool shortName) {
  if (languageLong.IsEmpty()) {
    const dsSTRING &detected = apCfgVars::Language_Language.Get();
    dsJSON member = apCfgVars::Language.Get().Get(detected.CStr());
    if (detected.NotEmpty() && !member.IsNull() && member.GetKind() != dsJSON_NULL) {
      languageLong = detected;
      languageShort = apCfgVars::Language_LangShort.Get();
    } else {
      apLOG(apLOG_LEVEL_MESSAGE, kChannel, "Cannot find strings for locale %s, defaulting to %s", detected.CStr(),
            apCfgVars::Language_Default.CStr());
      languageLong = apCfgVars::Language_Default.Get();
      languageShort = apCfgVars::Language_DefaultShort.Get();
    }
  }
  return shortName ? languageShort : languageLong;
}

int32_t gsSTRINGS::Load(const char *fileName) {
  dsSTRING name(fileName ? fileName : "");
  if (name.IsEmpty()) {
    dsJSON member = apCfgVars::Language.Get().Get(GetLanguage(false).CStr());
    if (!member.IsNull() && member.GetKind() == dsJSON_STRING) name = member.GetString();
    if (name.IsEmpty()) return gsSTRINGS_OK;
  }
  dsSTRING path = folder.NotEmpty() ? folder : resPROJECT_PATHS::Get().strings;
  if (path.NotEmpty() && path.Last() != '\\' && path.Last() != '/') path += '/';
  path += name;
  dsARRAY<uint8_t> bytes;
  if (!fioGetFileSystem()->ReadBytes(path.GetRef(), bytes)) {
    apLOG(apLOG_LEVEL_WARNING, kChannel, "GS_STRINGS: Can't load from file '%s'", name.CStr());
    return gsSTRINGS_CANT_OPEN;
  }
  LoadFromBytes(bytes.Begin(), bytes.Length());
  if (!g_strings) g_strings = this;
  return gsSTRINGS_OK;
}

void gsSTRINGS::LoadFromBytes(const uint8_t *bytes, int32_t size) {
  // Whole 16-bit units only; an odd last byte is not part of the text.
  int32_t units = bytes && size > 0 ? size / 2 : 0;
  if (units < 1 || bytes[0] != 0xFF || bytes[1] != 0xFE) return;
  dsARRAY<char16_t> text;
  text.Resize(units - 1);
  for (int32_t i = 1; i < units; ++i)
    text[i - 1] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));

  keys.Reserve(keys.Length() + size / 2);
  texts.Reserve(texts.Length() + size / 2);
  ids.Reserve(ids.Length() + 256);
  index.Reserve(index.Length() + 256);

  int32_t pos = 0;
  const int32_t n = text.Length();
  while (pos < n) {
    while (pos < n && (text[pos] == u'\r' || text[pos] == u'\n')) ++pos;
    int32_t start = pos;
    while (pos < n && text[pos] != u'\r' && text[pos] != u'\n') ++pos;
    if (pos > start) ParseLine(text.Begin() + start, pos - start);
  }
  Shrink();
}

void gsSTRINGS::ParseLine(const char16_t *line, int32_t length) {
  if (length <= 0 || line[0] == u';') return;
  int32_t pos = 0;
  dsWSTRING idToken;
  if (!ReadToken(line, length, pos, idToken)) {
    apLOG(apLOG_LEVEL_WARNING, kChannel, "GS_STRINGS: Bad string format for id \"%s\"",
          LineText(line, length).CStr());
    return;
  }
  if (idToken.IsEmpty()) return;
  char id[kMaxIdLength + 1];
  if (!gsStringsToNarrow(idToken.CStr(), id, sizeof(id), '?')) {
    apLOG(apLOG_LEVEL_WARNING, kChannel, "GS_STRINGS: Bad id in string \"%s\"", LineText(line, length).CStr());
    return;
  }
  if (Locate(id) >= 0) {
    apLOG(apLOG_LEVEL_WARNING, kChannel, "Duplicate string id '%s'", id);
    return;
  }
  int32_t idLength = static_cast<int32_t>(std::strlen(id));
  bool pcVariant = false;
  if (idLength > 3) {
    if (EndsWith(id, idLength, "_XB") || EndsWith(id, idLength, "_PS") || EndsWith(id, idLength, "_SW")) return;
    pcVariant = EndsWith(id, idLength, "_PC");
  }
  dsWSTRING textToken;
  if (!ReadToken(line, length, pos, textToken)) {
    apLOG(apLOG_LEVEL_WARNING, kChannel, "GS_STRINGS: Bad string format for id \"%s\"",
          LineText(line, length).CStr());
    return;
  }
  if (pcVariant) {
    if (textToken.IsEmpty()) return;
    id[idLength - 3] = 0;
    Remove(id);
  }
  Add(id, textToken.CStr());
}

int32_t gsSTRINGS::SetLanguage(const char *longName) {
  dsSTRING fileName;
  dsJSON member = apCfgVars::Language.Get().Get(longName ? longName : "");
  if (!member.IsNull() && member.GetKind() == dsJSON_STRING) fileName = member.GetString();
  Reset(true);
  return Load(fileName.CStr());
}

// ---------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------

bool gsStringsToNarrow(const char16_t *text, char *out, int32_t capacity, char replacement) {
  if (!out || capacity <= 0) return false;
  bool ascii = true;
  int32_t n = 0;
  for (const char16_t *p = text ? text : u""; *p && n < capacity - 1; ++p) {
    if (*p < 128) {
      out[n++] = static_cast<char>(*p);
    } else {
      out[n++] = replacement;
      ascii = false;
    }
  }
  out[n] = 0;
  return ascii;
}

bool gsStringsToNarrowString(const char16_t *text, dsSTRING &out, char replacement) {
  out.Clear();
  bool ascii = true;
  for (const char16_t *p = text ? text : u""; *p; ++p) {
    if (*p < 128) {
      out += static_cast<char>(*p);
    } else {
      out += replacement;
      ascii = false;
    }
  }
  return ascii;
}

void gsStringsFromUtf8(const char *text, dsWSTRING &out) { out = dsUtf8ToWide(dsSTRING_REF(text ? text : "")); }

void gsStringsToUtf8(const char16_t *text, dsSTRING &out) {
  out = dsWideToUtf8(dsWSTRING_REF(text ? text : u""));
}

// ---------------------------------------------------------------------------
// The process-wide table
// ---------------------------------------------------------------------------

gsSTRINGS *gsStringsGet() { return g_strings; }
void gsStringsSet(gsSTRINGS *table) { g_strings = table; }

int32_t gsStringsAdd(const char *name, const char16_t *text) { return g_strings ? g_strings->Add(name, text) : 0; }
void gsStringsRemove(const char *name) {
  if (g_strings) g_strings->Remove(name);
}
void gsStringsReset(bool keepExtras) {
  if (g_strings) g_strings->Reset(keepExtras);
}
int32_t gsStringsLoad(const char *fileName) { return g_strings ? g_strings->Load(fileName) : gsSTRINGS_OK; }
int32_t gsStringsSetLanguage(const char *longName) {
  return g_strings ? g_strings->SetLanguage(longName) : gsSTRINGS_OK;
}
dsSTRING gsStringsGetLanguage(bool shortName) { return g_strings ? g_strings->GetLanguage(shortName) : dsSTRING(); }
int32_t gsStringsFindId(const char *name) { return g_strings ? g_strings->FindId(name) : 0; }
const char16_t *gsStringsGetText(int32_t id) { return g_strings ? g_strings->GetText(id) : u""; }
void gsStringsCopyText(int32_t id, char16_t *buffer, int32_t capacity) {
  if (g_strings) g_strings->CopyText(id, buffer, capacity);
  else if (buffer && capacity > 0) buffer[0] = 0;
}
dsSTRING gsStringsMakeLiteral(const char *text, const char *prefix) {
  return g_strings ? g_strings->MakeLiteral(text, prefix) : dsSTRING(text ? text : "");
}

dsARRAY<gsPRE_STRINGS_CALLABLE> &gsGetPreStringsCallables() {
  static dsARRAY<gsPRE_STRINGS_CALLABLE> callables;
  return callables;
}

// ---------------------------------------------------------------------------
// Scripts
// ---------------------------------------------------------------------------

void gsStringsSet(const dsSTRING &id, const dsSTRING &text) {
  // The empty name is the table's own entry (id 1): replacing it would move
  // it and make an empty table look loaded.
  if (!g_strings || id.IsEmpty()) return;
  dsWSTRING wide;
  gsStringsFromUtf8(text.CStr(), wide);  // invalid UTF-8 gives the empty text
  g_strings->Remove(id.CStr());
  g_strings->Add(id.CStr(), wide.CStr());
}

bool gsStringsSetNative(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *) {
  if (argc != 2) return context->ReportArgCountMismatch(argc, 2);
  kvlClearNativeError();
  // The count is all the runtime checks for a native caller; a value that is
  // no string has no text to read.
  for (int32_t i = 0; i < 2; ++i)
    if (args[i].GetTag() != kvlVAL_STRING)
      return kvlReportRuntimeErrorF("SetString: argument %d is %s, not a string", int(i + 1),
                                    kvlValTagName(args[i].GetTag()) ? kvlValTagName(args[i].GetTag()) : "no value");
  gsStringsSet(args[0].GetString(), args[1].GetString());
  return kvlGetNativeError().code != kvlERROR_NONE;
}

namespace {

bool CheckSetString(kvlFUNC_SIGNATURE &function) {
  if (function.CheckArgCount(2)) return true;
  const kvlFUNC_DECL *decl = function.GetDecl();
  const kvlSIGNATURE *sig = decl ? decl->signature : nullptr;
  if (sig && sig->GetReturnType().GetKind() != kvlTYPE_VOID) return function.CheckReturnType("void");
  for (int32_t i = 0; sig && i < 2; ++i)
    if (sig->GetParam(i).GetKind() != kvlTYPE_STRING) return function.CheckArgType(i, "dsSTRING");
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------

bool gsStringsInit() {
  if (!g_strings) g_strings = new gsSTRINGS;
  if (!g_strings->IsLoaded()) {
    // Re-read the list after every call: a callable may add another.
    dsARRAY<gsPRE_STRINGS_CALLABLE> &callables = gsGetPreStringsCallables();
    for (int32_t i = 0; i < callables.Length(); ++i) callables[i]();
    g_strings->Load("");
  }
  if (kvlSYSTEM *system = kvlGetSystem())
    system->AddGlobalObjectCallback(gsSTRINGS_SET_NATIVE_HASH, [](kvlFUNC_SIGNATURE &function) {
      function.GetOwner()->BindFunction(gsSTRINGS_SET_NATIVE_HASH, gsStringsSetNative, CheckSetString, nullptr);
    });
  return true;
}

void gsStringsDone() {
  if (kvlSYSTEM *system = kvlGetSystem()) system->RemoveGlobalObjectCallback(gsSTRINGS_SET_NATIVE_HASH);
  gsSTRINGS *table = g_strings;
  g_strings = nullptr;
  delete table;
}
