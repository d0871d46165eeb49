// dsJSON over jansson: handle counting, typed reads, container access, merge,
// difference, equality, dump and parse.
#include "common/ds/ds_json.h"

#include <jansson.h>

#include <cstring>

#include "common/ap/memory/allocator/ap_dlalloc.h"


// ---------------------------------------------------------------------------
// Allocator
// ---------------------------------------------------------------------------

static void *dsJsonAlloc(size_t size) { return apMalloc(size, nullptr, 0, nullptr); }
static void dsJsonFree(void *block) { apFree(block); }

void dsJsonSetAllocator() { json_set_alloc_funcs(dsJsonAlloc, dsJsonFree); }

namespace {
// Every JSON value must live in the engine heaps, and a value made before the
// switch would later be handed to the wrong release function. Installing the
// functions while this file's statics are built puts the switch before any
// value can exist, whichever start-up step runs first.
struct dsJSON_ALLOCATOR_SETUP {
  dsJSON_ALLOCATOR_SETUP() { dsJsonSetAllocator(); }
} g_jsonAllocatorSetup;
}  // namespace

// ---------------------------------------------------------------------------
// Handle management
// ---------------------------------------------------------------------------

dsJSON::dsJSON(const dsJSON &other) : value_(other.value_) { json_incref(value_); }

dsJSON::dsJSON(dsJSON &&other) noexcept : value_(other.value_) { other.value_ = nullptr; }

void dsJSON::Assign(const dsJSON &other) {
  if (this == &other) return;
  Reset();
  value_ = other.value_;
  json_incref(value_);
}

void dsJSON::AssignMove(dsJSON &other) {
  if (this == &other) return;
  Reset();
  value_ = other.value_;
  other.value_ = nullptr;
}

void dsJSON::Reset() {
  // jansson leaves the shared true/false/null (count -1) alone itself.
  json_decref(value_);
  value_ = nullptr;
}

void dsJSON::AddRef() { json_incref(value_); }

dsJSON dsJSON::Wrap(json_t *value, bool addRef) {
  if (addRef) json_incref(value);
  return dsJSON(value);
}

json_t *dsJSON::Detach() {
  json_t *v = value_;
  value_ = nullptr;
  return v;
}

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

dsJSON dsJSON::MakeInt(int64_t v) { return dsJSON(json_integer(v)); }
// jansson refuses NaN and infinities, which then gives a null handle.
dsJSON dsJSON::MakeFloat(float v) { return dsJSON(json_real(static_cast<double>(v))); }
dsJSON dsJSON::MakeBool(bool v) { return dsJSON(v ? json_true() : json_false()); }
dsJSON dsJSON::MakeNull() { return dsJSON(json_null()); }
dsJSON dsJSON::MakeString(const char *text) { return dsJSON(text ? json_string(text) : nullptr); }
dsJSON dsJSON::MakeArray() { return dsJSON(json_array()); }
dsJSON dsJSON::MakeObject() { return dsJSON(json_object()); }

dsJSON dsJSON::MakeObjectFrom(const dsJSON_MEMBER *members, int32_t count) {
  dsJSON obj = MakeObject();
  for (int32_t i = 0; i < count; ++i) {
    dsJSON v = members[i].value;
    obj.Set(members[i].key, v);
  }
  return obj;
}

dsJSON dsJSON::MakeObjectFrom(std::initializer_list<dsJSON_MEMBER> members) {
  return MakeObjectFrom(members.begin(), static_cast<int32_t>(members.size()));
}

// ---------------------------------------------------------------------------
// Inspection
// ---------------------------------------------------------------------------

dsJSON_KIND dsJSON::GetKind() const {
  if (!value_) return dsJSON_UNDEFINED;
  switch (json_typeof(value_)) {
    case JSON_NULL: return dsJSON_NULL;
    case JSON_OBJECT: return dsJSON_OBJECT;
    case JSON_ARRAY: return dsJSON_ARRAY;
    case JSON_TRUE:
    case JSON_FALSE: return dsJSON_BOOL;
    case JSON_INTEGER: return dsJSON_INT;
    case JSON_REAL: return dsJSON_FLOAT;
    case JSON_STRING: return dsJSON_STRING;
  }
  return dsJSON_UNDEFINED;
}

const char *dsJSON::KindName(dsJSON_KIND kind) {
  static const char *const names[] = {"undefined", "null", "object", "array",
                                      "bool",      "int",  "float",  "string"};
  if (kind < 0 || kind > dsJSON_STRING) return names[0];
  return names[kind];
}

const char *dsJSON::GetKindName() const { return KindName(GetKind()); }

int32_t dsJSON::Size() const {
  if (json_is_array(value_)) return static_cast<int32_t>(json_array_size(value_));
  if (json_is_object(value_)) return static_cast<int32_t>(json_object_size(value_));
  return 0;
}

// ---------------------------------------------------------------------------
// Typed reads
// ---------------------------------------------------------------------------

int64_t dsJSON::GetInt() const {
  if (json_is_integer(value_)) return json_integer_value(value_);
  if (json_is_true(value_)) return 1;
  return 0;
}

float dsJSON::GetFloat() const {
  if (json_is_integer(value_)) return static_cast<float>(json_integer_value(value_));
  if (json_is_real(value_)) return static_cast<float>(json_real_value(value_));
  return 0.0f;
}

bool dsJSON::GetBool() const {
  if (json_is_integer(value_)) return json_integer_value(value_) != 0;
  return json_is_true(value_);
}

void dsJSON::GetString(dsSTRING &out) const {
  if (json_is_string(value_)) {
    out = dsSTRING(json_string_value(value_), static_cast<int32_t>(json_string_length(value_)));
    return;
  }
  Dump(*this, out, true, 3);
}

dsSTRING dsJSON::GetString() const {
  dsSTRING s;
  GetString(s);
  return s;
}

bool dsJSON::TryGetInt64(int64_t &out) const {
  out = 0;
  if (!value_) return true;
  switch (json_typeof(value_)) {
    case JSON_INTEGER: out = json_integer_value(value_); return true;
    case JSON_TRUE: out = 1; return true;
    case JSON_FALSE: return true;
    default: return false;
  }
}

bool dsJSON::TryGetInt(int32_t &out) const {
  int64_t v = 0;
  bool ok = TryGetInt64(v);
  out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
  return ok;
}

bool dsJSON::TryGetFloat(float &out) const {
  out = 0.0f;
  if (!value_) return true;
  if (json_is_integer(value_)) { out = static_cast<float>(json_integer_value(value_)); return true; }
  if (json_is_real(value_)) { out = static_cast<float>(json_real_value(value_)); return true; }
  return false;
}

bool dsJSON::TryGetBool(bool &out) const {
  out = false;
  if (!value_) return false;
  switch (json_typeof(value_)) {
    case JSON_INTEGER: out = json_integer_value(value_) != 0; return true;
    case JSON_TRUE: out = true; return true;
    case JSON_FALSE:
    case JSON_NULL: return true;
    default: return false;
  }
}

bool dsJSON::CanGetInt() const {
  return !value_ || json_is_integer(value_) || json_is_boolean(value_);
}

bool dsJSON::CanGetFloat() const {
  return !value_ || json_is_integer(value_) || json_is_real(value_);
}

bool dsJSON::CanGetBool() const {
  return value_ && (json_is_integer(value_) || json_is_boolean(value_) || json_is_null(value_));
}

// ---------------------------------------------------------------------------
// Object and array access
// ---------------------------------------------------------------------------

dsJSON dsJSON::Get(const char *key) const {
  if (!json_is_object(value_) || !key) return dsJSON();
  return Wrap(json_object_get(value_, key), true);
}

int32_t dsJSON::Set(const char *key, dsJSON &value) {
  json_t *v = value.Detach();
  if (!v) return -1;
  if (!key) {
    json_decref(v);
    return -1;
  }
  // json_object_set_new releases the value itself when it refuses the target
  // or a key that is not valid UTF-8.
  return json_object_set_new(value_, key, v) == 0 ? 0 : -1;
}

int32_t dsJSON::Remove(const char *key) {
  if (!json_is_object(value_) || !key) return -1;
  return json_object_del(value_, key) == 0 ? 0 : -1;
}

int32_t dsJSON::Update(const dsJSON &other) {
  if (!json_is_object(value_) || !json_is_object(other.value_)) return -1;
  return json_object_update(value_, other.value_) == 0 ? 0 : -1;
}

dsJSON dsJSON::At(int32_t index) const {
  if (!json_is_array(value_) || index < 0) return dsJSON();
  return Wrap(json_array_get(value_, static_cast<size_t>(index)), true);
}

int32_t dsJSON::Append(const dsJSON &value) {
  if (!json_is_array(value_) || !value.value_ || value.value_ == value_) return -1;
  return json_array_append(value_, value.value_) == 0 ? 0 : -1;
}

int32_t dsJSON::SetAt(int32_t index, const dsJSON &value) {
  if (!json_is_array(value_) || !value.value_ || index < 0 ||
      static_cast<size_t>(index) >= json_array_size(value_))
    return -1;
  return json_array_set(value_, static_cast<size_t>(index), value.value_) == 0 ? 0 : -1;
}

int32_t dsJSON::RemoveAt(int32_t index) {
  if (!json_is_array(value_) || index < 0 || static_cast<size_t>(index) >= json_array_size(value_)) return -1;
  return json_array_remove(value_, static_cast<size_t>(index)) == 0 ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Whole-value operations
// ---------------------------------------------------------------------------

dsJSON dsJSON::DeepCopy() const {
  if (!value_) return dsJSON();
  return dsJSON(json_deep_copy(value_));
}

void dsJSON::Merge(dsJSON &target, const dsJSON &source) {
  if (!source.value_ || json_is_null(source.value_)) return;
  dsJSON held = source;  // keeps the source alive for the whole walk
  for (dsJSON_ITERATOR it(held); !it.IsEnd(); it.Next()) {
    dsJSON value = it.Value();
    if (json_is_object(value.value_)) {
      dsJSON sub = target.Get(it.KeyCStr());
      if (json_is_object(sub.value_)) {
        Merge(sub, value);
        continue;
      }
    }
    target.Set(it.KeyCStr(), value);
  }
}

dsJSON dsJSON::Diff(const dsJSON &a, const dsJSON &b) {
  if (!b.value_ || json_is_null(b.value_)) return a.DeepCopy();
  dsJSON result = MakeObject();
  if (a.value_ && !json_is_null(a.value_)) {
    for (dsJSON_ITERATOR it(a); !it.IsEnd(); it.Next()) {
      dsJSON va = it.Value();
      dsJSON vb = b.Get(it.KeyCStr());
      if (json_is_object(va.value_)) {
        dsJSON sub = Diff(va, vb);
        if (sub.value_ && !json_is_null(sub.value_)) result.Set(it.KeyCStr(), sub);
      } else if (!Equals(va, vb)) {
        result.Set(it.KeyCStr(), va.DeepCopy());
      }
    }
  }
  if (result.Size() == 0) return dsJSON();
  return result;
}

bool dsJSON::Equals(const dsJSON &a, const dsJSON &b) {
  dsJSON_KIND kind = a.GetKind();
  if (kind != b.GetKind()) return false;
  switch (kind) {
    case dsJSON_OBJECT: {
      if (a.Size() != b.Size()) return false;
      for (dsJSON_ITERATOR it(a); !it.IsEnd(); it.Next()) {
        dsJSON vb = b.Get(it.KeyCStr());
        if (!vb.value_ || json_is_null(vb.value_)) return false;
        if (!Equals(it.Value(), vb)) return false;
      }
      return true;
    }
    case dsJSON_ARRAY: {
      int32_t n = a.Size();
      if (n != b.Size()) return false;
      for (int32_t i = 0; i < n; ++i)
        if (!Equals(a.At(i), b.At(i))) return false;
      return true;
    }
    case dsJSON_BOOL: return a.GetBool() == b.GetBool();
    case dsJSON_INT: return json_integer_value(a.value_) == json_integer_value(b.value_);
    case dsJSON_FLOAT: return a.GetFloat() == b.GetFloat();
    case dsJSON_STRING: {
      size_t la = json_string_length(a.value_);
      return la == json_string_length(b.value_) &&
             memcmp(json_string_value(a.value_), json_string_value(b.value_), la) == 0;
    }
    default:
      break;
  }
  return false;  // null and undefined never compare equal
}

void dsJSON::Dump(const dsJSON &value, dsSTRING &text, bool pretty, int32_t indent) {
  if (!value.value_) {
    text = "null";
    return;
  }
  size_t flags = JSON_ENCODE_ANY | JSON_PRESERVE_ORDER;
  flags |= pretty ? JSON_INDENT(indent & 31) : JSON_COMPACT;
  char *dumped = json_dumps(value.value_, flags);
  if (!dumped) {
    text.Clear();
    return;
  }
  text = dumped;
  json_free_t freeFn = nullptr;
  json_get_alloc_funcs(nullptr, &freeFn);
  freeFn(dumped);
}

dsJSON dsJSON::Parse(const char *text, dsJSON_ERROR *error) {
  json_error_t err;
  json_t *v = text ? json_loads(text, JSON_DECODE_ANY, &err) : nullptr;
  if (v) return dsJSON(v);
  if (error) {
    error->failed = true;
    if (text) {
      error->line = err.line;
      error->column = err.column;
      error->position = err.position;
      error->message = err.text;
    } else {
      error->message = "no text";
    }
  }
  return dsJSON();
}

// ---------------------------------------------------------------------------
// Iteration
// ---------------------------------------------------------------------------

dsJSON_ITERATOR::dsJSON_ITERATOR(const dsJSON &object) : object_(object) {
  if (json_is_object(object_.Raw())) iter_ = json_object_iter(object_.Raw());
}

dsSTRING dsJSON_ITERATOR::Key() const { return dsSTRING(KeyCStr()); }

const char *dsJSON_ITERATOR::KeyCStr() const {
  return iter_ ? json_object_iter_key(iter_) : "";
}

dsJSON dsJSON_ITERATOR::Value() const {
  if (!iter_) return dsJSON();
  return dsJSON::Wrap(json_object_iter_value(iter_), true);
}

void dsJSON_ITERATOR::Next() {
  if (iter_) iter_ = json_object_iter_next(object_.Raw(), iter_);
}

int32_t dsJsonGetStringInto(int32_t result, const dsJSON &value, dsSTRING &out) {
  if (!value.IsNull() && value.GetKind() != dsJSON_NULL) value.GetString(out);
  return result;
}
