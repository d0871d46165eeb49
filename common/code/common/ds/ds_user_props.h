// User properties: the free-form properties text of scene objects (blocks of
// a key line followed by alternating name and value lines), read through a
// light line index or parsed into editable blocks.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

enum dsUSER_PROPS_LINE_KIND : int32_t {
  dsUSER_PROPS_KEY = 0,
  dsUSER_PROPS_NAME = 1,
  dsUSER_PROPS_VALUE = 2,
};

/*
  dsUSER_PROPS: an index of the non-empty lines of its own copy of a text.
  Entries point into that copy, so look-ups copy nothing until a value is
  asked for. At most 256 lines are indexed; later lines are not seen.
*/
class dsUSER_PROPS {
public:
  static constexpr int32_t kMaxEntries = 256;

  struct ENTRY {
    const char *line;
    int32_t kind;
    int32_t length;  // without the newline
  };

  explicit dsUSER_PROPS(const dsSTRING_REF &text);
  dsUSER_PROPS(const dsUSER_PROPS &) = delete;
  dsUSER_PROPS &operator=(const dsUSER_PROPS &) = delete;

  // Keys
  bool FindKey(const dsSTRING_REF &name, bool prefix);
  int32_t SelectedKey() const { return selected_; }

  // Values by name within the selected key's block
  int32_t FindValue(const dsSTRING_REF &name) const;
  bool GetValue(const dsSTRING_REF &name, dsSTRING &out) const;
  bool GetNamedFloat(const dsSTRING_REF &name, float *out) const;
  bool GetNamedInt(const dsSTRING_REF &name, int32_t *out) const;
  bool GetNamedBool(const dsSTRING_REF &name, bool *out) const;
  float GetNamedFloat(const dsSTRING_REF &name, float defaultValue) const;
  int32_t GetNamedInt(const dsSTRING_REF &name, int32_t defaultValue) const;
  bool GetNamedBool(const dsSTRING_REF &name, bool defaultValue) const;

  // Values by position: line key + 2n + 2, which may lie in a later block
  int32_t ValueIndex(int32_t n) const;
  bool GetString(int32_t n, dsSTRING &out) const;
  bool GetFloat(int32_t n, float &out) const;
  bool GetInt(int32_t n, int32_t &out) const;

  // Inspection
  int32_t EntryCount() const { return count_; }
  const ENTRY &Entry(int32_t i) const { return entries_[i]; }

private:
  void IndexLines();
  bool LineEquals(int32_t i, const dsSTRING_REF &name) const;
  dsSTRING LineText(int32_t i) const { return dsSTRING(entries_[i].line, entries_[i].length); }

  dsSTRING text_;
  ENTRY entries_[kMaxEntries];
  int32_t count_ = 0;
  int32_t selected_ = -1;
};

// Whether a key line of the text equals the name.
bool dsUserPropsHasKey(const dsSTRING_REF &text, const dsSTRING_REF &name);

/*
  dsUSER_PROPS_BLOCKS: the parsed, editable form. Blocks keep the order they
  were added in; the text form writes them sorted by key.
*/
class dsUSER_PROPS_BLOCKS {
public:
  struct PAIR {
    dsSTRING name;
    dsSTRING value;
  };
  struct BLOCK {
    dsSTRING key;
    dsARRAY<PAIR> pairs;
  };

  static dsUSER_PROPS_BLOCKS Parse(const dsSTRING_REF &text);

  // Editing
  int32_t FindKey(const dsSTRING_REF &key) const;
  int32_t AddKey(const dsSTRING_REF &key);
  void SetPair(int32_t block, const dsSTRING &name, const dsSTRING &value);
  void AppendBlock(const dsUSER_PROPS_BLOCKS &other, int32_t block);
  void Merge(const dsUSER_PROPS_BLOCKS &other, bool onlyNew);

  // Writing
  void ToText(dsSTRING &out) const;
  static void WriteBlock(const BLOCK &block, dsSTRING &out);

  const dsARRAY<BLOCK> &Blocks() const { return blocks_; }

private:
  dsARRAY<BLOCK> blocks_;
};
