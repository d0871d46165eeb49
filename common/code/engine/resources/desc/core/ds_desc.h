// dsDESC: the root of every description, the counted object whose fields come
// from a property sheet, a JSON document or the binary description table;
// and apREF_PTR, the counted pointer that holds descriptions.
#pragma once

#include <cstdint>

#include "common/ap/threads/ap_atomic.h"

class apSTREAM;
class dsJSON;
class psSECTION;
class dsPROP_DESC;

/*
  dsDESC: reference count (1 after creation, destroyed by the release that
  takes it to 0), the class record it was made from and its slot in the binary
  description table while that table loads (-1 otherwise).

  Copy assignment copies nothing of this header, so a description class's
  implicit operator= copies exactly its described fields: that is what the
  class records' copy functions use.
*/
class dsDESC {
public:
  dsDESC() = default;
  virtual ~dsDESC() = default;

  // Operations every description class may override
  virtual void SetClassRecord(dsPROP_DESC *record) { classRecord = record; }
  virtual const char *GetTypeName() const { return "null"; }
  virtual bool IsKindOf(const char *) const { return false; }
  virtual void WriteBin(apSTREAM &) const {}
  // False when the data is not this type's (a tag mismatch) or is damaged.
  virtual bool ReadBin(apSTREAM &) { return true; }
  virtual void LoadPs(const psSECTION &) {}
  // The root writes no section: out is left null.
  virtual void SavePs(psSECTION &out) const;
  virtual void LoadJson(const dsJSON &) {}
  virtual void SaveJson(dsJSON &) const {}

  // Counting
  void AddRef() { apAtomicIncrement(&refCount); }
  void Release() {
    if (apAtomicDecrement(&refCount) <= 0) delete this;
  }
  int32_t GetRefCount() const { return refCount; }

  dsPROP_DESC *GetClassRecord() const { return classRecord; }
  int32_t tableIndex = -1;

protected:
  dsDESC(const dsDESC &) {}
  dsDESC &operator=(const dsDESC &) { return *this; }

private:
  volatile int32_t refCount = 1;
  dsPROP_DESC *classRecord = nullptr;
};

/*
  apREF_PTR: one counted reference to an object with AddRef and Release.
  Adopt takes over a reference the caller owns (a fresh object's first one).
*/
template <class T>
class apREF_PTR {
public:
  apREF_PTR() = default;
  apREF_PTR(T *object) : p_(object) { if (p_) p_->AddRef(); }  // NOLINT: implicit by design
  apREF_PTR(const apREF_PTR &o) : p_(o.p_) { if (p_) p_->AddRef(); }
  apREF_PTR(apREF_PTR &&o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ~apREF_PTR() { Reset(); }
  apREF_PTR &operator=(const apREF_PTR &o) { Set(o.p_); return *this; }
  apREF_PTR &operator=(apREF_PTR &&o) noexcept {
    if (this != &o) { Reset(); p_ = o.p_; o.p_ = nullptr; }
    return *this;
  }
  static apREF_PTR Adopt(T *object) { apREF_PTR r; r.p_ = object; return r; }

  void Set(T *object) {
    if (object) object->AddRef();
    T *old = p_;
    p_ = object;
    if (old) old->Release();
  }
  void Reset() {
    T *old = p_;
    p_ = nullptr;
    if (old) old->Release();
  }
  T *Get() const { return p_; }
  T *operator->() const { return p_; }
  T &operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

private:
  T *p_ = nullptr;
};

// The factory and copy function of one description class, as templates so a
// class registers with dsDescFactoryOf<T> and dsDescCopyOf<T>.
typedef dsDESC *(*dsDESC_FACTORY)();
typedef void (*dsDESC_COPY)(dsDESC *destination, const dsDESC *source);

template <class T>
dsDESC *dsDescFactoryOf() { return new T(); }

// A class's defaults are copied from its parent's default with the parent's
// copy function; a description class whose C++ type does not derive from its
// parent's (a library may declare any parent name) would be overwritten past
// its end, so the copy checks both sides and copies nothing then.
template <class T>
void dsDescCopyOf(dsDESC *destination, const dsDESC *source) {
  T *to = dynamic_cast<T *>(destination);
  const T *from = dynamic_cast<const T *>(source);
  if (to && from) *to = *from;
}
