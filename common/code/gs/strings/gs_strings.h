// The localized string table: one table of "id text" lines per language,
// read from UTF-16 little-endian files in the project's strings folder, and
// the conversions between the table's wide texts and the engine's narrow ones.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_string.h"
#include "common/ds/ds_wstring.h"

class kvlCONTEXT;
class kvlOBJECT;
class kvlVAL;

// Load results.
constexpr int32_t gsSTRINGS_OK = 0;
constexpr int32_t gsSTRINGS_CANT_OPEN = 5;

/*
  gsSTRINGS: the texts of the current language. Names live back to back in
  the key pool, texts in the text pool; the integer id indexes the id table of
  text offsets, and the sorted index maps names (letter case folded) to ids.
  Id 0 is the empty text and id 1 the empty name; a table holding only those
  is "not loaded". Main thread only, no lock.

  Everything read from a file is bounds-checked: an odd trailing byte, a
  line of any length, an escape running off the end of the line or a
  character code beyond 16 bits cannot reach past the data.
*/
class gsSTRINGS {
public:
  gsSTRINGS();
  ~gsSTRINGS();
  gsSTRINGS(const gsSTRINGS &) = delete;
  gsSTRINGS &operator=(const gsSTRINGS &) = delete;

  // Editing
  // The new id, or 0 when the name is present (nothing changes then).
  int32_t Add(const char *name, const char16_t *text);
  // Removes the name and its text; its id keeps designating the empty text.
  void Remove(const char *name);
  // Back to the constructed state; with keepExtras the literal texts made by
  // MakeLiteral come back.
  void Reset(bool keepExtras);

  // Loading
  // gsSTRINGS_OK (also when there is no file name to load) or
  // gsSTRINGS_CANT_OPEN. An empty name means the current language's file.
  int32_t Load(const char *fileName);
  // Reads the bytes of one string file (byte-order mark first).
  void LoadFromBytes(const uint8_t *bytes, int32_t size);
  // Resets (keeping extras) and loads the file of that language; a language
  // the configuration does not name reloads the current language's file.
  int32_t SetLanguage(const char *longName);
  // The current language's long (or short) name, settled on first request.
  const dsSTRING &GetLanguage(bool shortName);

  // Lookup
  int32_t FindId(const char *name) const;
  // The name formatted first (4,096 characters at most).
  int32_t FindIdFormatted(const char *format, ...) const __attribute__((format(printf, 2, 3)));
  // The text of an id; ids outside the table give the empty text.
  const char16_t *GetText(int32_t id) const;
  // Copies at most capacity - 1 units and always ends with a zero.
  void CopyText(int32_t id, char16_t *buffer, int32_t capacity) const;
  // text unchanged when it is not an id name (or is not ASCII); else
  // prefix + text, entered once with text itself as its text and kept across
  // reloads.
  dsSTRING MakeLiteral(const char *text, const char *prefix);

  // Queries
  bool IsLoaded() const;
  int32_t GetIdCount() const { return ids.Length(); }
  int32_t GetNameCount() const { return index.Length(); }
  int32_t GetKeyPoolSize() const { return keys.Length(); }
  int32_t GetTextPoolSize() const { return texts.Length(); }

  // The folder string files are read from; empty: the project's strings
  // folder.
  dsSTRING folder;

private:
  struct INDEX_ENTRY {
    uint32_t keyOffset;
    int32_t id;
  };
  struct EXTRA {
    dsSTRING name;
    dsWSTRING text;
  };

  const char *KeyAt(uint32_t offset) const { return keys.Begin() + offset; }
  // Position of the name in the index, or the insertion point as -(pos + 1).
  int32_t Locate(const char *name) const;
  void ParseLine(const char16_t *line, int32_t length);
  void Construct();
  void Shrink();

  dsARRAY<char> keys;
  dsARRAY<char16_t> texts;
  dsARRAY<uint32_t> ids;
  dsARRAY<INDEX_ENTRY> index;
  dsSTRING languageLong;
  dsSTRING languageShort;
  dsARRAY<EXTRA> extras;
};

// The process-wide table (null until the engine start-up makes one).
gsSTRINGS *gsStringsGet();
// Makes table the process-wide one (null clears it); the caller owns it.
void gsStringsSet(gsSTRINGS *table);

// The operations on the process-wide table; without one they do nothing and
// answer 0, the empty text or the unchanged text.
int32_t gsStringsAdd(const char *name, const char16_t *text);
void gsStringsRemove(const char *name);
void gsStringsReset(bool keepExtras);
int32_t gsStringsLoad(const char *fileName);
int32_t gsStringsSetLanguage(const char *longName);
dsSTRING gsStringsGetLanguage(bool shortName);
int32_t gsStringsFindId(const char *name);
const char16_t *gsStringsGetText(int32_t id);
void gsStringsCopyText(int32_t id, char16_t *buffer, int32_t capacity);
dsSTRING gsStringsMakeLiteral(const char *text, const char *prefix);

// Conversions
// Characters below 128 copied, others replaced; stops one short of capacity
// and ends with a zero. True when every character was ASCII.
bool gsStringsToNarrow(const char16_t *text, char *out, int32_t capacity, char replacement);
bool gsStringsToNarrowString(const char16_t *text, dsSTRING &out, char replacement);
void gsStringsFromUtf8(const char *text, dsWSTRING &out);
void gsStringsToUtf8(const char16_t *text, dsSTRING &out);

// Scripts
// The script global that replaces a text: SetString(id, text).
constexpr uint32_t gsSTRINGS_SET_NATIVE_HASH = kvlNameHash("SetString");
// Gives the id the UTF-8 text (the empty text when it is not valid UTF-8),
// adding the id when it is missing; nothing without a table or for the
// empty id.
void gsStringsSet(const dsSTRING &id, const dsSTRING &text);
// Its native: two strings, no result.
bool gsStringsSetNative(kvlCONTEXT *context, kvlOBJECT *object, int32_t argc, kvlVAL *args, kvlVAL *result);

// Start-up
// Callables other modules add to run just before the first load.
typedef void (*gsPRE_STRINGS_CALLABLE)();
dsARRAY<gsPRE_STRINGS_CALLABLE> &gsGetPreStringsCallables();
// Makes the table when there is none, loads the current language unless it
// is loaded, and asks the script system to bind SetString. Always true.
bool gsStringsInit();
// Destroys the process-wide table made by gsStringsInit or the engine table.
void gsStringsDone();
