// The reference-counted base of the objects a load carries around: services
// in a services set, the resource objects of tag entries, descriptions.
#pragma once

#include <cstdint>

#include "common/ap/threads/ap_atomic.h"

/*
  resCOUNTED: born with one reference, owned by whoever made it; the last
  Release deletes it through the virtual destructor. Counts change
  atomically, so a set may be handed from one loading thread to another.
*/
class resCOUNTED {
public:
  resCOUNTED() = default;
  virtual ~resCOUNTED() = default;
  resCOUNTED(const resCOUNTED &) = delete;
  resCOUNTED &operator=(const resCOUNTED &) = delete;

  void AddRef() { apAtomicIncrement(&refCount_); }
  void Release() {
    if (apAtomicDecrement(&refCount_) == 0) delete this;
  }
  int32_t GetRefCount() const { return refCount_; }

private:
  volatile int32_t refCount_ = 1;
};

// Replaces a counted pointer, taking a reference to the new object first so
// that assigning an object to itself is safe.
template <class T>
void resAssignCounted(T *&slot, T *object) {
  if (object) object->AddRef();
  if (slot) slot->Release();
  slot = object;
}
