// The services set a load carries: a few counted service objects (the path
// context, the registry's shared service, whatever a loader hands on to the
// loads it starts), each under the type id of its class.
#pragma once

#include <cstdint>

#include "common/ap/startup/ap_service_registry.h"
#include "engine/resources/loading/registry/res_counted.h"

// The set is inline and fixed: a load never carries more than this.
constexpr int32_t resSERVICE_SLOTS = 16;

// The type id a service class is filed under (the same small integer the
// application's service registry uses for that class).
template <class T>
int32_t resServiceTypeId() {
  return apServiceTypeIndex<T>();
}

/*
  resSERVICE_SET: owned by the caller of a load and passed by pointer through
  every load and into every loader. Each slot holds its own reference to its
  object. Setting a type that is already there replaces its object; setting
  null removes the slot and moves the later slots down. A seventeenth type is
  refused (logged, false): the set never grows past its slots.
  Copying a set shares its objects (each copy holds its own references), which
  is how a finished load hands its services on to the loads that follow.
*/
class resSERVICE_SET {
public:
  resSERVICE_SET() = default;
  ~resSERVICE_SET() { Clear(); }
  resSERVICE_SET(const resSERVICE_SET &other) { CopyFrom(other); }
  resSERVICE_SET &operator=(const resSERVICE_SET &other);

  // Editing
  // False (logged on "res/loading", nothing changed) when a new type finds
  // the set full. The caller keeps its own reference to object.
  bool Set(int32_t typeId, resCOUNTED *object);
  void Remove(int32_t typeId) { Set(typeId, nullptr); }
  void Clear();

  // Reading: a linear search by type id; null when the type is missing.
  resCOUNTED *Get(int32_t typeId) const;
  int32_t Count() const { return count_; }
  int32_t TypeAt(int32_t index) const { return slots_[index].typeId; }

  // Typed forms, filed under the class's own type id.
  template <class T>
  bool Set(T *object) {
    return Set(resServiceTypeId<T>(), object);
  }
  template <class T>
  T *Get() const {
    return static_cast<T *>(Get(resServiceTypeId<T>()));
  }

private:
  struct SLOT {
    int32_t typeId = 0;
    resCOUNTED *object = nullptr;
  };
  void CopyFrom(const resSERVICE_SET &other);

  SLOT slots_[resSERVICE_SLOTS];
  int32_t count_ = 0;
};
