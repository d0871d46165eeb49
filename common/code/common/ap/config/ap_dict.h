// apCFG_INI: a flat store of typed settings read from an INI-style text such
// as "user.ini", with an optional dictionary ("<path>.dict") of known keys
// that lets the binary form name a key by its position instead of its text.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_hash_map.h"
#include "common/ds/ds_strid.h"
#include "common/ds/ds_string.h"

class apSTREAM;

// Type codes of values; they appear in the binary form.
enum apCFG_INI_TYPE : int32_t {
  apCFG_INI_INT = 6,
  apCFG_INI_UINT = 7,
  apCFG_INI_BOOL = 8,
  apCFG_INI_FLOAT = 9,
  apCFG_INI_STRING = 11,
};

struct apCFG_INI_VALUE {
  int32_t type = apCFG_INI_INT;
  int32_t i = 0;
  uint32_t u = 0;
  bool b = false;
  float f = 0.0f;
  dsSTRING s;

  // The value as an int32 whatever its type (strings by their digits).
  int32_t AsInt() const;
  // "%d", "0x%x", "yes"/"no", "%f" or the text in double quotes.
  dsSTRING ToText() const;
};

struct apCFG_INI_ITEM {
  dsSTRID key;
  apCFG_INI_VALUE value;
};

/*
  apCFG_INI: items in order of first appearance, keyed by interned text; the
  first mainCount came from the text file. Sections of the text are not kept:
  keys of all sections share one name space.
*/
class apCFG_INI {
public:
  // Returns a file's whole contents; false when it cannot be read.
  typedef bool (*READER)(const char *path, dsSTRING &text);

  apCFG_INI() = default;
  apCFG_INI(const char *path, bool withDictionary, READER reader) { Load(path, withDictionary, reader); }

  // Loading and saving text
  // False when the text file is missing or empty; a missing dictionary is
  // not an error.
  bool Load(const char *path, bool withDictionary, READER reader);
  bool ParseText(const dsSTRING_REF &text, bool dictionaryMode);
  bool LoadDictionary(const char *path, READER reader = nullptr);
  bool SaveText(const char *path) const;

  // Binary forms: keyed (version, then records naming keys by dictionary
  // position or by text, ending in -2) or values only (main items in order).
  // keyed is forced on when a dictionary is loaded. Reading stops with false
  // at the first record that does not fit the stream or the dictionary.
  bool SaveBinary(apSTREAM &stream, bool keyed) const;
  bool LoadBinary(apSTREAM &stream, bool keyed);

  // Items
  void Add(const char *key, int32_t value);
  void AddUInt(const char *key, uint32_t value);
  void AddBool(const char *key, bool value);
  void AddFloat(const char *key, float value);
  void AddString(const char *key, const char *value);
  // Sets from a value text, typed as the text reads.
  void SetFromText(const char *key, const dsSTRING_REF &text);
  const apCFG_INI_ITEM *Find(const char *key) const;
  const dsARRAY<apCFG_INI_ITEM> &GetItems() const { return items; }
  int32_t GetMainCount() const { return mainCount; }
  const dsARRAY<dsSTRID> &GetDictionary() const { return dictKeys; }

private:
  apCFG_INI_ITEM &ItemFor(const dsSTRID &key);
  void Set(const dsSTRID &key, const apCFG_INI_VALUE &value);
  int32_t Version() const;

  int32_t mainCount = 0;
  dsARRAY<apCFG_INI_ITEM> items;
  dsHASH_MAP<dsSTRID, int32_t> itemIndex;
  dsARRAY<dsSTRID> dictKeys;
  dsHASH_MAP<dsSTRID, int32_t> dictIndex;
};

// The type a value text reads as.
apCFG_INI_TYPE apCfgIniTypeOf(const dsSTRING_REF &text);
