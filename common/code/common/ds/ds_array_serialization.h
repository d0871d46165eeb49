// Array serialization: the value serializer of a whole dsARRAY (and of a
// fixed array) over the serializer of its element type, in one of three
// layouts: a bulk block of plain data, one column of values (with a presence
// mask for optional values), or a column per member of described records
// with a header that lets records grow new members between file versions.
#pragma once

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "common/ds/ds_string_stream.h"
#include "common/ds/ds_value_serializer.h"

#include <cstdint>
#include <type_traits>

// ---------------------------------------------------------------------------
// Described records, as far as arrays read them
// ---------------------------------------------------------------------------

struct dsRECORD_MEMBER {
  const dsVALUE_SERIALIZER *serializer;  // may be null
  int32_t offset;                        // of the member inside the element
  int32_t key;                           // -1 for a positional member
};

// A per-element hook of a record: (element, stream, context).
class dsRECORD_HOOK {
public:
  virtual ~dsRECORD_HOOK() = default;
  virtual void Call(void *element, apSTREAM &stream, void *context) = 0;
};

typedef void (*dsRECORD_VERSION_CALLBACK)(void *context, int32_t version);

/*
  dsRECORD_SERIALIZER: the element serializer of a described record (flag 4).
  The record layer fills the tables and gives Write / Read of one record.
*/
class dsRECORD_SERIALIZER : public dsVALUE_SERIALIZER {
public:
  dsRECORD_SERIALIZER() : dsVALUE_SERIALIZER(dsSERIALIZER_RECORD | dsSERIALIZER_WRITE_ALL) {}

  const dsRECORD_MEMBER *members = nullptr;
  int32_t memberCount = 0;
  int32_t version = -1;  // -1: the record has none
  const int32_t *indexList = nullptr;  // positions of the keyed members
  int32_t indexCount = 0;
  dsRECORD_VERSION_CALLBACK versionCallback = nullptr;
  dsRECORD_HOOK *beforeRead = nullptr;
  dsRECORD_HOOK *afterRead = nullptr;
  dsRECORD_HOOK *beforeWrite = nullptr;
  dsRECORD_HOOK *afterWrite = nullptr;
};

// ---------------------------------------------------------------------------
// Array serializers
// ---------------------------------------------------------------------------

/*
  dsARRAY_SERIALIZER: flags 9 (optional, write every value); IsSet is a
  non-empty array. Counts, member positions and slot counts read from a
  stream are checked against the description and the bytes left; a damaged
  stream is refused with an error (the array is emptied and the stream gets
  apSTREAM_ERR_EOF), never followed.
*/
class dsARRAY_SERIALIZER : public dsVALUE_SERIALIZER {
public:
  dsARRAY_SERIALIZER(const dsVALUE_SERIALIZER *element, int32_t elementSize)
      : dsVALUE_SERIALIZER(dsSERIALIZER_OPTIONAL | dsSERIALIZER_WRITE_ALL), element_(element), elementSize_(elementSize) {}

  const dsVALUE_SERIALIZER *GetElementSerializer() const { return element_; }

  // The untyped forms: elements back to back, elementSize bytes each.
  void WriteElements(const uint8_t *elements, int32_t count, apSTREAM &stream, void *context) const;
  // resize(n) makes room for n zero-filled elements and returns them, or
  // null to refuse n.
  typedef uint8_t *(*RESIZE_FN)(void *array, int32_t count);
  void ReadElements(void *array, RESIZE_FN resize, apSTREAM &stream, void *context) const;

  // Column helpers: one serializer over the same member of every element.
  void WriteColumn(const uint8_t *elements, int32_t count, int32_t offset, const dsVALUE_SERIALIZER *serializer,
                   apSTREAM &stream, void *context) const;
  void ReadColumn(uint8_t mode, uint8_t *elements, int32_t count, int32_t offset,
                  const dsVALUE_SERIALIZER *serializer, apSTREAM &stream, void *context) const;
  bool HasData(const uint8_t *elements, int32_t count, int32_t offset, const dsVALUE_SERIALIZER *serializer) const;

protected:
  const dsVALUE_SERIALIZER *element_;
  int32_t elementSize_;
};

// The serializer of a dsARRAY<T>.
template <typename T>
class dsTYPED_ARRAY_SERIALIZER final : public dsARRAY_SERIALIZER {
public:
  explicit dsTYPED_ARRAY_SERIALIZER(const dsVALUE_SERIALIZER *element) : dsARRAY_SERIALIZER(element, sizeof(T)) {}
  bool IsSet(const void *value) const override { return static_cast<const dsARRAY<T> *>(value)->Length() != 0; }
  void Write(const void *value, apSTREAM &stream, void *context = nullptr) const override {
    const dsARRAY<T> *array = static_cast<const dsARRAY<T> *>(value);
    WriteElements(reinterpret_cast<const uint8_t *>(array->Begin()), array->Length(), stream, context);
  }
  void Read(void *value, apSTREAM &stream, void *context = nullptr) const override {
    ReadElements(value, &Resize, stream, context);
  }

private:
  static uint8_t *Resize(void *value, int32_t count) {
    dsARRAY<T> *array = static_cast<dsARRAY<T> *>(value);
    array->Clear();
    // Elements the data leaves out keep their defaults: a member with a
    // default other than zero (an identity matrix) must be constructed.
    if constexpr (std::is_trivially_default_constructible_v<T>) array->Resize(count);
    else array->Resize(count, T());
    return reinterpret_cast<uint8_t *>(array->Begin());
  }
};

// The serializer of a fixed array of N elements, written exactly like a
// dsARRAY of N elements. Data with another count is refused.
template <typename T, int32_t N>
class dsFIXED_ARRAY_SERIALIZER final : public dsARRAY_SERIALIZER {
public:
  explicit dsFIXED_ARRAY_SERIALIZER(const dsVALUE_SERIALIZER *element) : dsARRAY_SERIALIZER(element, sizeof(T)) {
    flags_ = 0;
  }
  bool IsSet(const void *) const override { return true; }
  void Write(const void *value, apSTREAM &stream, void *context = nullptr) const override {
    WriteElements(static_cast<const uint8_t *>(value), N, stream, context);
  }
  void Read(void *value, apSTREAM &stream, void *context = nullptr) const override {
    ReadElements(value, &Resize, stream, context);
  }

private:
  static uint8_t *Resize(void *value, int32_t count) {
    if (count != N) return nullptr;
    T *elements = static_cast<T *>(value);
    for (int32_t i = 0; i < N; ++i) elements[i] = T();
    return reinterpret_cast<uint8_t *>(elements);
  }
};

// The element serializer of T: the scalar serializers of the plain types
// and the string serializer. Records specialise it.
template <typename T>
const dsVALUE_SERIALIZER *dsGetValueSerializer() {
  if constexpr (std::is_same_v<T, dsSTRING>) {
    return dsGetStringSerializer();
  } else {
    static const dsVALUE_SERIALIZER *serializer = new dsSCALAR_SERIALIZER<T>();
    return serializer;
  }
}

// The one array serializer of dsARRAY<T>, made on first use, never destroyed.
template <typename T>
const dsARRAY_SERIALIZER *dsGetArraySerializer() {
  static const dsARRAY_SERIALIZER *serializer = new dsTYPED_ARRAY_SERIALIZER<T>(dsGetValueSerializer<T>());
  return serializer;
}
