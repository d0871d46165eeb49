// Weak references: dsWEAK_PTR observes an object and reads null once the
// object has died, through one shared 16-byte proxy per observed object.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"

/*
  dsWEAK_REF: the proxy shared by every weak pointer to one object. count is
  one for the object while it lives plus one per weak pointer holding the
  proxy; whichever of them goes last returns the block to dsSharedPool.
  Only the count is atomic: creating the proxy, reading object and clearing
  it at death belong to the thread that owns the object.
*/
struct dsWEAK_REF {
  void *object;
  int32_t count;
};
static_assert(sizeof(dsWEAK_REF) == 16, "a weak-reference proxy is one 16-byte pool block");

// The object's proxy, created (count 1, the object's own share) when the
// slot is empty. The caller adds its own share.
dsWEAK_REF *dsWeakRefAcquire(dsWEAK_REF *&slot, void *object);
void dsWeakRefAddShare(dsWEAK_REF *ref);
// Drops one share; the last one returns the block to the pool.
void dsWeakRefReleaseShare(dsWEAK_REF *ref);
// The death step of an observed object: clears the proxy's object pointer,
// drops the object's share and empties the slot. Nothing for an empty slot.
void dsWeakRefObjectDied(dsWEAK_REF *&slot);

/*
  dsWEAK_TARGET: base of classes that can be weakly referenced. Its only
  field is the proxy slot, null until the first weak pointer is taken; its
  destructor runs the death step. Classes that cannot derive from it hold a
  dsWEAK_REF * of their own, provide dsWeakSlot for it and call
  dsWeakRefObjectDied in their destructor.
*/
class dsWEAK_TARGET {
public:
  dsWEAK_TARGET() = default;
  // A copy is a different object: it starts without observers.
  dsWEAK_TARGET(const dsWEAK_TARGET &) {}
  dsWEAK_TARGET &operator=(const dsWEAK_TARGET &) { return *this; }
  virtual ~dsWEAK_TARGET() { dsWeakRefObjectDied(weakRef_); }

  dsWEAK_REF *&WeakSlot() { return weakRef_; }

private:
  dsWEAK_REF *weakRef_ = nullptr;
};

inline dsWEAK_REF *&dsWeakSlot(dsWEAK_TARGET *target) { return target->WeakSlot(); }

/*
  dsWEAK_PTR: one proxy pointer, null when empty. Get is one load and a null
  test; Set, copies and Reset one atomic operation each.
*/
template <typename T>
class dsWEAK_PTR {
public:
  dsWEAK_PTR() = default;
  explicit dsWEAK_PTR(T *target) { Set(target); }
  dsWEAK_PTR(const dsWEAK_PTR &other) : ref_(other.ref_) {
    if (ref_) dsWeakRefAddShare(ref_);
  }
  dsWEAK_PTR(dsWEAK_PTR &&other) noexcept : ref_(other.ref_) { other.ref_ = nullptr; }
  ~dsWEAK_PTR() { Reset(); }
  dsWEAK_PTR &operator=(const dsWEAK_PTR &other) {
    if (ref_ != other.ref_) {
      if (other.ref_) dsWeakRefAddShare(other.ref_);
      Reset();
      ref_ = other.ref_;
    }
    return *this;
  }
  dsWEAK_PTR &operator=(dsWEAK_PTR &&other) noexcept {
    if (this != &other) {
      Reset();
      ref_ = other.ref_;
      other.ref_ = nullptr;
    }
    return *this;
  }

  void Set(T *target) {
    if (target) {
      // Take the new share before dropping the old one, so setting the same
      // target again never frees the proxy in between.
      dsWEAK_REF *ref = dsWeakRefAcquire(dsWeakSlot(target), target);
      dsWeakRefAddShare(ref);
      Reset();
      ref_ = ref;
    } else {
      Reset();
    }
  }
  void Reset() {
    if (ref_) {
      dsWEAK_REF *ref = ref_;
      ref_ = nullptr;
      dsWeakRefReleaseShare(ref);
    }
  }
  T *Get() const { return ref_ ? static_cast<T *>(ref_->object) : nullptr; }
  const dsWEAK_REF *Proxy() const { return ref_; }

private:
  dsWEAK_REF *ref_ = nullptr;
};

/*
  dsWEAK_PTR_ARRAY: a dsARRAY of weak pointers; Clear keeps the storage,
  Free releases it too. Both drop every share held.
*/
template <typename T>
class dsWEAK_PTR_ARRAY : public dsARRAY<dsWEAK_PTR<T>> {
public:
  void Clear() { dsARRAY<dsWEAK_PTR<T>>::Clear(); }
  void Free() { dsARRAY<dsWEAK_PTR<T>>::Free(); }
};
