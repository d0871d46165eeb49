// The value serializers that sit beside the array serializer: a member with a
// set-test of its own, a counted pointer that makes its pointee on read, and
// the record serializer that the record types of the resource layer build
// once; with the scoped entry points that write or read one value with a
// fresh typed reference table as context.
#pragma once

#include <cstdint>

#include "common/ap/streams/ap_chunk_stream.h"
#include "common/ap/threads/ap_atomic.h"
#include "common/ds/ds_array_serialization.h"
#include "common/ds/ds_desc_field_table.h"
#include "engine/resources/desc/core/ds_desc.h"
#include "engine/resources/desc/lifetime/ap_ref_ptr_array.h"

/*
  dsMEMBER_SERIALIZER: one member of an element, with a set-test over the
  whole element. Its field entry has offset 0; the member's own offset is
  kept here.
*/
class dsMEMBER_SERIALIZER final : public dsVALUE_SERIALIZER {
public:
  typedef bool (*IS_SET_FN)(const void *element);
  dsMEMBER_SERIALIZER(int32_t offset, IS_SET_FN isSet, const dsVALUE_SERIALIZER *member)
      : dsVALUE_SERIALIZER(dsSERIALIZER_OPTIONAL), offset_(offset), isSet_(isSet), member_(member) {}
  bool IsSet(const void *element) const override { return isSet_(element); }
  void Write(const void *element, apSTREAM &stream, void *context = nullptr) const override {
    member_->Write(static_cast<const uint8_t *>(element) + offset_, stream, context);
  }
  void Read(void *element, apSTREAM &stream, void *context = nullptr) const override {
    member_->Read(static_cast<uint8_t *>(element) + offset_, stream, context);
  }

private:
  int32_t offset_;
  IS_SET_FN isSet_;
  const dsVALUE_SERIALIZER *member_;
};

/*
  dsSHARED_PTR_SERIALIZER<T>: an apREF_PTR<T>; set when not null. Reading
  into a null pointer makes a new T (count 1) first; an existing pointee is
  read in place.
*/
template <class T>
class dsSHARED_PTR_SERIALIZER final : public dsVALUE_SERIALIZER {
public:
  explicit dsSHARED_PTR_SERIALIZER(const dsVALUE_SERIALIZER *pointee)
      : dsVALUE_SERIALIZER(dsSERIALIZER_OPTIONAL), pointee_(pointee) {}
  bool IsSet(const void *value) const override { return static_cast<const apREF_PTR<T> *>(value)->Get() != nullptr; }
  void Write(const void *value, apSTREAM &stream, void *context = nullptr) const override {
    const T *p = static_cast<const apREF_PTR<T> *>(value)->Get();
    if (p) pointee_->Write(p, stream, context);
  }
  void Read(void *value, apSTREAM &stream, void *context = nullptr) const override {
    apREF_PTR<T> &ptr = *static_cast<apREF_PTR<T> *>(value);
    if (!ptr) ptr = apREF_PTR<T>::Adopt(new T());
    pointee_->Read(ptr.Get(), stream, context);
  }

private:
  const dsVALUE_SERIALIZER *pointee_;
};

/*
  dsSTRUCT_RECORD_SERIALIZER: the record serializer of one record type. Arrays
  of it are written column by column (the array serializer reads the member
  table); one record alone is written by the field table built from the same
  fields. Built once, never changed after it is published.
*/
class dsSTRUCT_RECORD_SERIALIZER final : public dsRECORD_SERIALIZER {
public:
  dsSTRUCT_RECORD_SERIALIZER() = default;

  // Building, in the record's declaration order; then Finish.
  void AddField(const dsVALUE_SERIALIZER *serializer, int32_t offset, int32_t key = -1);
  void Finish();

  bool IsSet(const void *value) const override { return single_.IsSet(value); }
  void Write(const void *value, apSTREAM &stream, void *context = nullptr) const override {
    single_.Write(value, stream, context);
  }
  void Read(void *value, apSTREAM &stream, void *context = nullptr) const override {
    single_.Read(value, stream, context);
  }

private:
  dsARRAY<dsRECORD_MEMBER> fields_;
  dsARRAY<int32_t> keyed_;
  dsDESC_FIELD_TABLE single_;
};

/*
  dsRECORD_ACCESSOR: publishes a record serializer without a lock. Two
  first callers may both build one; each copy is complete, the pointer is
  stored only after a full fence, and whichever is stored last is kept.
*/
template <class T>
struct dsRECORD_ACCESSOR {
  static const dsSTRUCT_RECORD_SERIALIZER *Get() {
    const dsSTRUCT_RECORD_SERIALIZER *p = __atomic_load_n(&published, __ATOMIC_ACQUIRE);
    if (p) return p;
    dsSTRUCT_RECORD_SERIALIZER *built = new dsSTRUCT_RECORD_SERIALIZER();
    T::DescribeFields(*built);
    built->Finish();
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    __atomic_store_n(&published, built, __ATOMIC_RELEASE);
    return built;
  }
  static inline const dsSTRUCT_RECORD_SERIALIZER *published = nullptr;
};

/*
  dsSerializerOnce<T>: the one array serializer of dsARRAY<T>, built by the
  first caller under a once state (the others yield until it is published),
  building the element's serializer on the way. Never freed.
*/
template <class T>
const dsARRAY_SERIALIZER *dsSerializerOnce() {
  static volatile int32_t state = apONCE_NOT_STARTED;
  static const dsARRAY_SERIALIZER *serializer = nullptr;
  if (apOnceBegin(&state)) {
    serializer = new dsTYPED_ARRAY_SERIALIZER<T>(dsGetValueSerializer<T>());
    apOnceEnd(&state);
  }
  return serializer;
}

/*
  dsCHUNK_ARRAY_SERIALIZER: an array written as one chunk of its own (id 0:
  the uint32 element count, then each element through the element's
  serializer with a fresh typed reference table per element) followed by an
  empty chunk with id 0xFFFF. The untyped base reads and writes; the typed
  form below sizes the array.
*/
class dsCHUNK_ARRAY_SERIALIZER_BASE : public dsVALUE_SERIALIZER {
public:
  explicit dsCHUNK_ARRAY_SERIALIZER_BASE(const dsVALUE_SERIALIZER *element, int32_t elementSize)
      : dsVALUE_SERIALIZER(0), element_(element), elementSize_(elementSize) {}
  bool IsSet(const void *) const override { return true; }

protected:
  typedef uint8_t *(*RESIZE_FN)(void *array, int32_t count);
  void WriteElements(const uint8_t *elements, int32_t count, apSTREAM &stream) const;
  // Opens the next chunk, reads the count and the elements, and takes the
  // 0xFFFF chunk after it when present. A count the chunk cannot hold, a
  // missing chunk or a damaged element empties the array and sets the
  // stream's error, with a logged error.
  void ReadElements(void *array, RESIZE_FN resize, apSTREAM &stream) const;

  const dsVALUE_SERIALIZER *element_;
  int32_t elementSize_;
};

template <class T>
class dsCHUNK_ARRAY_SERIALIZER final : public dsCHUNK_ARRAY_SERIALIZER_BASE {
public:
  explicit dsCHUNK_ARRAY_SERIALIZER(const dsVALUE_SERIALIZER *element)
      : dsCHUNK_ARRAY_SERIALIZER_BASE(element, static_cast<int32_t>(sizeof(T))) {}
  void Write(const void *value, apSTREAM &stream, void * = nullptr) const override {
    const dsARRAY<T> *array = static_cast<const dsARRAY<T> *>(value);
    WriteElements(reinterpret_cast<const uint8_t *>(array->Begin()), array->Length(), stream);
  }
  void Read(void *value, apSTREAM &stream, void * = nullptr) const override { ReadElements(value, &Resize, stream); }

private:
  static uint8_t *Resize(void *value, int32_t count) {
    dsARRAY<T> *array = static_cast<dsARRAY<T> *>(value);
    array->Clear();
    array->Resize(count, T());
    return reinterpret_cast<uint8_t *>(array->Begin());
  }
};

// The one chunk-array serializer of dsARRAY<T>, built under a once state.
template <class T>
const dsVALUE_SERIALIZER *dsChunkArraySerializerOnce() {
  static volatile int32_t state = apONCE_NOT_STARTED;
  static const dsVALUE_SERIALIZER *serializer = nullptr;
  if (apOnceBegin(&state)) {
    serializer = new dsCHUNK_ARRAY_SERIALIZER<T>(dsGetValueSerializer<T>());
    apOnceEnd(&state);
  }
  return serializer;
}

// Write or read one value through a serializer with the caller's context.
inline void dsWriteValue(const dsVALUE_SERIALIZER *s, const void *value, apSTREAM &stream, apREF_PTR_ARRAY *context) {
  s->Write(value, stream, context);
}
inline void dsReadValue(const dsVALUE_SERIALIZER *s, void *value, apSTREAM &stream, apREF_PTR_ARRAY *context) {
  s->Read(value, stream, context);
}

// The same with a typed reference table made empty for the call and cleared
// afterwards: every reference the call stored in it is released.
inline void dsWriteValueScoped(const dsVALUE_SERIALIZER *s, const void *value, apSTREAM &stream) {
  apREF_PTR_ARRAY context;
  s->Write(value, stream, &context);
}
inline void dsReadValueScoped(const dsVALUE_SERIALIZER *s, void *value, apSTREAM &stream) {
  apREF_PTR_ARRAY context;
  s->Read(value, stream, &context);
}
