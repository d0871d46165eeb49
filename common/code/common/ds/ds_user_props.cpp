// User properties: the line index over a properties text and the parsed,
// editable block form with its text writer.
#include "common/ds/ds_user_props.h"

#include <cstdlib>
#include <cstring>

#include "common/ds/ds_sort.h"

// ---------------------------------------------------------------------------
// Line index
// ---------------------------------------------------------------------------

dsUSER_PROPS::dsUSER_PROPS(const dsSTRING_REF &text) : text_(text) { IndexLines(); }

void dsUSER_PROPS::IndexLines() {
  count_ = 0;
  selected_ = -1;
  if (text_.IsEmpty()) return;
  if (text_.Last() != '\n') text_ += '\n';
  const char *s = text_.CStr();
  int32_t n = text_.Length();
  int32_t kind = dsUSER_PROPS_KEY;
  int32_t start = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (s[i] != '\n') continue;
    int32_t length = i - start;
    if (length == 0) {
      kind = dsUSER_PROPS_KEY;
    } else {
      if (count_ == kMaxEntries) break;
      entries_[count_++] = ENTRY{s + start, kind, length};
      kind = kind == dsUSER_PROPS_NAME ? dsUSER_PROPS_VALUE : dsUSER_PROPS_NAME;
    }
    start = i + 1;
  }
}

bool dsUSER_PROPS::LineEquals(int32_t i, const dsSTRING_REF &name) const {
  const char *t = name.text ? name.text : "";
  int32_t n = name.text ? name.Length() : 0;
  return entries_[i].length == n && memcmp(entries_[i].line, t, static_cast<size_t>(n)) == 0;
}

bool dsUSER_PROPS::FindKey(const dsSTRING_REF &name, bool prefix) {
  selected_ = -1;
  const char *t = name.text ? name.text : "";
  int32_t n = name.text ? name.Length() : 0;
  for (int32_t i = 0; i < count_; ++i) {
    if (entries_[i].kind != dsUSER_PROPS_KEY) continue;
    bool match = prefix ? entries_[i].length >= n && memcmp(entries_[i].line, t, static_cast<size_t>(n)) == 0
                        : LineEquals(i, name);
    if (match) {
      selected_ = i;
      return true;
    }
  }
  return false;
}

int32_t dsUSER_PROPS::FindValue(const dsSTRING_REF &name) const {
  if (selected_ < 0) return -1;
  for (int32_t i = selected_ + 1; i < count_ && entries_[i].kind != dsUSER_PROPS_KEY; ++i) {
    if (entries_[i].kind != dsUSER_PROPS_NAME || !LineEquals(i, name)) continue;
    if (i + 1 < count_ && entries_[i + 1].kind == dsUSER_PROPS_VALUE) return i + 1;
    return -1;
  }
  return -1;
}

bool dsUSER_PROPS::GetValue(const dsSTRING_REF &name, dsSTRING &out) const {
  int32_t i = FindValue(name);
  if (i < 0) return false;
  out = LineText(i);
  return true;
}

bool dsUSER_PROPS::GetNamedFloat(const dsSTRING_REF &name, float *out) const {
  int32_t i = FindValue(name);
  if (i < 0) return false;
  *out = static_cast<float>(atof(LineText(i).CStr()));
  return true;
}

bool dsUSER_PROPS::GetNamedInt(const dsSTRING_REF &name, int32_t *out) const {
  int32_t i = FindValue(name);
  if (i < 0) return false;
  *out = atoi(LineText(i).CStr());
  return true;
}

bool dsUSER_PROPS::GetNamedBool(const dsSTRING_REF &name, bool *out) const {
  int32_t v = 0;
  if (!GetNamedInt(name, &v)) return false;
  *out = v != 0;
  return true;
}

float dsUSER_PROPS::GetNamedFloat(const dsSTRING_REF &name, float defaultValue) const {
  float v = defaultValue;
  return GetNamedFloat(name, &v) ? v : defaultValue;
}

int32_t dsUSER_PROPS::GetNamedInt(const dsSTRING_REF &name, int32_t defaultValue) const {
  int32_t v = defaultValue;
  return GetNamedInt(name, &v) ? v : defaultValue;
}

bool dsUSER_PROPS::GetNamedBool(const dsSTRING_REF &name, bool defaultValue) const {
  bool v = defaultValue;
  return GetNamedBool(name, &v) ? v : defaultValue;
}

int32_t dsUSER_PROPS::ValueIndex(int32_t n) const {
  if (selected_ < 0 || n < 0) return -1;
  int64_t i = int64_t(selected_) + 2 * int64_t(n) + 2;
  return i < count_ ? static_cast<int32_t>(i) : -1;
}

bool dsUSER_PROPS::GetString(int32_t n, dsSTRING &out) const {
  int32_t i = ValueIndex(n);
  if (i < 0) return false;
  out = LineText(i);
  return true;
}

bool dsUSER_PROPS::GetFloat(int32_t n, float &out) const {
  int32_t i = ValueIndex(n);
  if (i < 0) return false;
  out = static_cast<float>(atof(LineText(i).CStr()));
  return true;
}

bool dsUSER_PROPS::GetInt(int32_t n, int32_t &out) const {
  int32_t i = ValueIndex(n);
  if (i < 0) return false;
  out = atoi(LineText(i).CStr());
  return true;
}

bool dsUserPropsHasKey(const dsSTRING_REF &text, const dsSTRING_REF &name) {
  dsUSER_PROPS props(text);
  return props.FindKey(name, false);
}

// ---------------------------------------------------------------------------
// Blocks
// ---------------------------------------------------------------------------

dsUSER_PROPS_BLOCKS dsUSER_PROPS_BLOCKS::Parse(const dsSTRING_REF &text) {
  dsUSER_PROPS_BLOCKS out;
  const char *s = text.text ? text.text : "";
  int32_t n = text.text ? text.Length() : 0;
  enum { KEY, NAME, VALUE } expect = KEY;
  dsSTRING key, name, value;
  int32_t start = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (s[i] != '\n') continue;
    dsSTRING line(s + start, i - start);
    start = i + 1;
    if (line.IsEmpty() && expect != VALUE) {
      key.Clear();
      name.Clear();
      value.Clear();
      expect = KEY;
      continue;
    }
    switch (expect) {
      case KEY:
        key = line;
        out.AddKey(key);
        expect = NAME;
        break;
      case NAME:
        name = line;
        expect = VALUE;
        break;
      case VALUE:
        value = line;
        out.SetPair(out.AddKey(key), name, value);
        expect = NAME;
        break;
    }
  }
  return out;
}

int32_t dsUSER_PROPS_BLOCKS::FindKey(const dsSTRING_REF &key) const {
  for (int32_t i = 0; i < blocks_.Length(); ++i)
    if (blocks_[i].key == key) return i;
  return -1;
}

int32_t dsUSER_PROPS_BLOCKS::AddKey(const dsSTRING_REF &key) {
  int32_t i = FindKey(key);
  if (i >= 0) return i;
  BLOCK &b = blocks_.Add(BLOCK());
  b.key = key;
  return blocks_.Length() - 1;
}

void dsUSER_PROPS_BLOCKS::SetPair(int32_t block, const dsSTRING &name, const dsSTRING &value) {
  if (block < 0 || block >= blocks_.Length() || name.IsEmpty() || value.IsEmpty()) return;
  dsARRAY<PAIR> &pairs = blocks_[block].pairs;
  for (PAIR &p : pairs)
    if (p.name == name) {
      p.value = value;
      return;
    }
  pairs.Add(PAIR{name, value});
}

void dsUSER_PROPS_BLOCKS::AppendBlock(const dsUSER_PROPS_BLOCKS &other, int32_t block) {
  if (block < 0 || block >= other.blocks_.Length()) return;
  // Copy first: other may be this list, whose storage the add can move.
  BLOCK copy = other.blocks_[block];
  blocks_.Add(static_cast<BLOCK &&>(copy));
}

void dsUSER_PROPS_BLOCKS::Merge(const dsUSER_PROPS_BLOCKS &other, bool onlyNew) {
  int32_t n = other.blocks_.Length();
  for (int32_t i = 0; i < n; ++i) {
    if (onlyNew && FindKey(other.blocks_[i].key) >= 0) continue;
    AppendBlock(other, i);
  }
}

void dsUSER_PROPS_BLOCKS::WriteBlock(const BLOCK &block, dsSTRING &out) {
  out += block.key;
  out += '\n';
  for (const PAIR &p : block.pairs) {
    out += p.name;
    out += '\n';
    out += p.value;
    out += '\n';
  }
  out += '\n';
}

void dsUSER_PROPS_BLOCKS::ToText(dsSTRING &out) const {
  out.Clear();
  dsARRAY<int32_t> order;
  for (int32_t i = 0; i < blocks_.Length(); ++i) order.Add(i);
  struct LESS {
    const dsARRAY<BLOCK> *blocks;
    bool operator()(int32_t a, int32_t b) const {
      return dsSTRING::CompareText((*blocks)[a].key.CStr(), (*blocks)[b].key.CStr()) < 0;
    }
  } less{&blocks_};
  dsSort(order.begin(), order.end(), less);
  for (int32_t i : order) WriteBlock(blocks_[i], out);
}
