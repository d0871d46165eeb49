// The settings and service registry the application fills before start-up:
// one owned object per type (application settings, start-up hooks, the
// configuration component), found by type.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_callable.h"
#include "common/ds/ds_string.h"

constexpr int32_t apSERVICE_SLOTS = 128;

// The small integer id of a type, handed out on first use.
int32_t apServiceNextTypeIndex();
template <class T>
int32_t apServiceTypeIndex() {
  static const int32_t index = apServiceNextTypeIndex();
  return index;
}

/*
 * apSERVICE_REGISTRY
 *
 * Owns what is put in it; putting a second object of a type destroys the
 * first. A type whose id lies past the last slot is refused (Put gives false
 * and destroys the object), so a program with too many types fails visibly.
 */
class apSERVICE_REGISTRY {
public:
  apSERVICE_REGISTRY() = default;
  ~apSERVICE_REGISTRY();
  apSERVICE_REGISTRY(const apSERVICE_REGISTRY &) = delete;
  apSERVICE_REGISTRY &operator=(const apSERVICE_REGISTRY &) = delete;

  template <class T>
  bool Put(T *object) {
    return PutSlot(apServiceTypeIndex<T>(), object, [](void *p) { delete static_cast<T *>(p); });
  }
  template <class T>
  T *Get() const {
    int32_t index = apServiceTypeIndex<T>();
    return index < apSERVICE_SLOTS ? static_cast<T *>(slots[index].object) : nullptr;
  }
  // Destroys T's object, if any, and empties its slot.
  template <class T>
  void Remove() {
    PutSlot(apServiceTypeIndex<T>(), nullptr, nullptr);
  }
  // Moves every object of from into this registry (an object already here
  // for the same type is destroyed first); from is left empty, so that only
  // the new owner releases the objects.
  void TakeOver(apSERVICE_REGISTRY &from);
  // Destroys every object, lowest type id first.
  void Clear();

private:
  struct SLOT {
    void *object = nullptr;
    void (*destroy)(void *) = nullptr;
  };
  bool PutSlot(int32_t index, void *object, void (*destroy)(void *));
  SLOT slots[apSERVICE_SLOTS];
};

// What the application tells the platform about itself.
struct apAPP_SETTINGS {
  dsSTRING projectName;
  dsSTRING projectFolder;  // "game/client" in the client
  dsSTRING buildVersion;
  dsSTRING secondName;
  dsSTRING commandLine;
  dsARRAY<dsSTRING> args;
};

typedef dsCALLABLE<void(apSERVICE_REGISTRY &)> apINIT_HOOK;

// Work the application adds at fixed points of apInit: lists 0, 1, 2, 3, 4
// and 7 run there, in array order; empty callables are skipped.
struct apINIT_HOOKS {
  dsARRAY<apINIT_HOOK> lists[8];
};
