// dsTYPED_OBJECT: the counted object that reports its class's process-wide
// type index, as held by typed reference tables; and the small owners whose
// release rules every clean-up path shares (sole owner, owned block with a
// deleter).
#pragma once

#include <cstdint>

#include "common/ap/ps/ap_value_types.h"
#include "common/ap/threads/ap_atomic.h"

// The type index of T: taken from dsNewTypeIndex by the first caller of any
// thread (the others yield until it is stored); the same for the process.
template <class T>
int32_t dsTypeIndexOnce() {
  static volatile int32_t state = apONCE_NOT_STARTED;
  static int32_t index = -1;
  if (apOnceBegin(&state)) {
    index = dsNewTypeIndex();
    apOnceEnd(&state);
  }
  return index;
}

/*
  dsTYPED_OBJECT: count 1 when made, destroyed by the release that takes the
  count to 0 or below. TypeId comes before the destructor in the virtual
  table: a release must reach the destructor, never the type report.
*/
class dsTYPED_OBJECT {
public:
  virtual void TypeId(int32_t *out) const = 0;
  virtual ~dsTYPED_OBJECT() = default;

  dsTYPED_OBJECT() = default;
  dsTYPED_OBJECT(const dsTYPED_OBJECT &) = delete;
  dsTYPED_OBJECT &operator=(const dsTYPED_OBJECT &) = delete;

  void AddRef() { apAtomicIncrement(&refCount); }
  void Release() {
    if (apAtomicDecrement(&refCount) <= 0) delete this;
  }
  int32_t GetRefCount() const { return refCount; }

private:
  volatile int32_t refCount = 1;
};

// The base of a concrete typed object: reports T's index.
template <class T>
class dsTYPED_OBJECT_OF : public dsTYPED_OBJECT {
public:
  void TypeId(int32_t *out) const override { *out = dsTypeIndexOnce<T>(); }
};

/*
  apOWN_PTR: sole owner of an object with a virtual destructor. Reset
  destroys it and leaves null, also when it held nothing.
*/
template <class T>
class apOWN_PTR {
public:
  apOWN_PTR() = default;
  explicit apOWN_PTR(T *object) : p_(object) {}
  apOWN_PTR(apOWN_PTR &&o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  apOWN_PTR &operator=(apOWN_PTR &&o) noexcept {
    if (this != &o) {
      Reset();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  apOWN_PTR(const apOWN_PTR &) = delete;
  apOWN_PTR &operator=(const apOWN_PTR &) = delete;
  ~apOWN_PTR() { Reset(); }

  void Reset(T *object = nullptr) {
    T *old = p_;
    p_ = object;
    delete old;
  }
  T *Release() {
    T *p = p_;
    p_ = nullptr;
    return p;
  }
  T *Get() const { return p_; }
  T *operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

private:
  T *p_ = nullptr;
};

/*
  apOWNED_BLOCK: a block with the function that frees it. Reset calls the
  deleter when there is a block, then clears the block pointer.
*/
struct apOWNED_BLOCK {
  typedef void (*DELETER)(void *block);
  DELETER deleter = nullptr;
  void *block = nullptr;

  apOWNED_BLOCK() = default;
  apOWNED_BLOCK(DELETER d, void *b) : deleter(d), block(b) {}
  apOWNED_BLOCK(const apOWNED_BLOCK &) = delete;
  apOWNED_BLOCK &operator=(const apOWNED_BLOCK &) = delete;
  ~apOWNED_BLOCK() { Reset(); }
  void Reset() {
    if (block && deleter) deleter(block);
    block = nullptr;
  }
};
