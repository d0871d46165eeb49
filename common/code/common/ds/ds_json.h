// dsJSON: the engine's counted handle to a JSON value, with forgiving typed
// reads, recursive merge, difference and deep equality. The values are
// jansson values; this header keeps jansson out of its includers.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "common/ds/ds_string.h"

struct json_t;
struct dsJSON_MEMBER;

enum dsJSON_KIND : int32_t {
  dsJSON_UNDEFINED = 0,
  dsJSON_NULL = 1,
  dsJSON_OBJECT = 2,
  dsJSON_ARRAY = 3,
  dsJSON_BOOL = 4,
  dsJSON_INT = 5,
  dsJSON_FLOAT = 6,
  dsJSON_STRING = 7,
};

// Filled by dsJSON::Parse only when parsing fails; callers clear it first.
struct dsJSON_ERROR {
  bool failed = false;
  int32_t line = 0;
  int32_t column = 0;
  int32_t position = 0;
  dsSTRING message;
};

// A handle owning one reference to a jansson value, or null ("undefined").
// Containers hold references, not copies: a value inserted into an object or
// array is shared with the handle it came from. Only DeepCopy and Diff make
// independent values. Handles may be copied and released on any thread (the
// counts are atomic), but a value being modified must stay on one thread.
class dsJSON {
public:
  // Handle management
  dsJSON() = default;
  dsJSON(const dsJSON &other);
  dsJSON(dsJSON &&other) noexcept;  // Take
  ~dsJSON() { Reset(); }
  dsJSON &operator=(const dsJSON &other) { Assign(other); return *this; }
  dsJSON &operator=(dsJSON &&other) noexcept { AssignMove(other); return *this; }

  void Assign(const dsJSON &other);
  void AssignMove(dsJSON &other);
  void Reset();
  void AddRef();
  // A handle over a raw value; addRef false adopts a reference the caller owns.
  static dsJSON Wrap(json_t *value, bool addRef);
  json_t *Raw() const { return value_; }
  // Gives up the reference without releasing it.
  json_t *Detach();

  // Construction
  static dsJSON MakeInt(int64_t v);
  static dsJSON MakeFloat(float v);
  static dsJSON MakeBool(bool v);
  static dsJSON MakeNull();
  static dsJSON MakeString(const char *text);
  static dsJSON MakeArray();
  static dsJSON MakeObject();
  // Members set in list order (a later key replaces an earlier one); the
  // values are shared, not copied.
  static dsJSON MakeObjectFrom(std::initializer_list<dsJSON_MEMBER> members);
  static dsJSON MakeObjectFrom(const dsJSON_MEMBER *members, int32_t count);

  // Inspection
  dsJSON_KIND GetKind() const;
  const char *GetKindName() const;
  static const char *KindName(dsJSON_KIND kind);
  int32_t Size() const;
  bool IsNull() const { return value_ == nullptr; }

  // Typed reads: never fail, see the kind rules in the .cpp
  int64_t GetInt() const;
  float GetFloat() const;
  bool GetBool() const;
  void GetString(dsSTRING &out) const;
  dsSTRING GetString() const;

  // Guarded reads: return success and always write their output
  bool TryGetInt(int32_t &out) const;
  bool TryGetInt64(int64_t &out) const;
  bool TryGetFloat(float &out) const;
  bool TryGetBool(bool &out) const;
  bool CanGetInt() const;
  bool CanGetFloat() const;
  bool CanGetBool() const;

  // Object access
  dsJSON Get(const char *key) const;
  // Takes over value (it is null afterwards); 0, or -1 on failure.
  int32_t Set(const char *key, dsJSON &value);
  int32_t Set(const char *key, dsJSON &&value) { return Set(key, value); }
  int32_t Remove(const char *key);
  int32_t Update(const dsJSON &other);

  // Array access
  dsJSON At(int32_t index) const;
  int32_t Append(const dsJSON &value);
  int32_t SetAt(int32_t index, const dsJSON &value);
  // Removes element index; -1 (nothing changed) outside the array.
  int32_t RemoveAt(int32_t index);

  // Whole-value operations
  dsJSON DeepCopy() const;
  static void Merge(dsJSON &target, const dsJSON &source);
  static dsJSON Diff(const dsJSON &a, const dsJSON &b);
  static bool Equals(const dsJSON &a, const dsJSON &b);
  static void Dump(const dsJSON &value, dsSTRING &text, bool pretty, int32_t indent);
  static dsJSON Parse(const char *text, dsJSON_ERROR *error);

private:
  explicit dsJSON(json_t *value) : value_(value) {}
  json_t *value_ = nullptr;
};

// One {key, value} pair of dsJSON::MakeObjectFrom.
struct dsJSON_MEMBER {
  const char *key;
  dsJSON value;
};

// Walks the members of an object in insertion order. At the end at once for a
// null handle, JSON null or anything that is not an object.
class dsJSON_ITERATOR {
public:
  explicit dsJSON_ITERATOR(const dsJSON &object);
  bool IsEnd() const { return iter_ == nullptr; }
  dsSTRING Key() const;
  const char *KeyCStr() const;
  dsJSON Value() const;
  void Next();

private:
  dsJSON object_;
  void *iter_ = nullptr;
};

// Routes jansson's allocation through the engine allocator. psLoaderInit makes
// the same setting; calling it again is harmless.
void dsJsonSetAllocator();

// Reads value's string into out when value is set and not a JSON null (out
// is left alone otherwise); passes result through, so a chain of reads can
// carry its status.
int32_t dsJsonGetStringInto(int32_t result, const dsJSON &value, dsSTRING &out);
