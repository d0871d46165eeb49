// apREF_PTR_ARRAY: the typed reference table that resource loaders and the
// binary serializers pass along as their context: at most one counted object
// per type index, 16 entries.
#pragma once

#include <cstdint>

#include "engine/resources/desc/core/ds_desc.h"
#include "engine/resources/desc/lifetime/ds_typed_object.h"

class apREF_PTR_ARRAY {
public:
  static constexpr int32_t CAPACITY = 16;

  apREF_PTR_ARRAY() = default;
  apREF_PTR_ARRAY(const apREF_PTR_ARRAY &) = delete;
  apREF_PTR_ARRAY &operator=(const apREF_PTR_ARRAY &) = delete;
  ~apREF_PTR_ARRAY() { Clear(); }

  // The entry of typeIndex takes a reference to object; null removes the
  // entry (the last entry moves into its place). A new type past the 16th is
  // refused with an error and false: nothing is stored.
  bool Set(int32_t typeIndex, dsTYPED_OBJECT *object);
  dsTYPED_OBJECT *Find(int32_t typeIndex) const;
  // Releases every entry's reference in order; count 0.
  void Clear();

  template <class T>
  bool Set(T *object) {
    return Set(dsTypeIndexOnce<T>(), object);
  }
  template <class T>
  T *Get() const {
    return static_cast<T *>(Find(dsTypeIndexOnce<T>()));
  }

  int32_t Count() const { return count_; }
  int32_t TypeAt(int32_t i) const { return entries_[i].type; }
  dsTYPED_OBJECT *ObjectAt(int32_t i) const { return entries_[i].object.Get(); }

private:
  struct ENTRY {
    int32_t type = -1;
    apREF_PTR<dsTYPED_OBJECT> object;
  };
  ENTRY entries_[CAPACITY];
  int32_t count_ = 0;
};

// The record version a record serializer read, kept in the context table.
class dsVERSION_ITEM final : public dsTYPED_OBJECT_OF<dsVERSION_ITEM> {
public:
  explicit dsVERSION_ITEM(int32_t v) : version(v) {}
  int32_t version;
};

// The version hook of record serializers: context is the caller's
// apREF_PTR_ARRAY (ignored when null); the table keeps the only reference.
void dsStoreVersionItem(void *context, int32_t version);
