// Intrusive reference counting of syntax-tree nodes: every node starts at one
// reference, every stored pointer holds one, and a node whose count falls
// below one deletes itself. Counts are plain integers: a tree belongs to the
// one thread that compiles it.
#pragma once

#include <cstdint>
#include <utility>

class kvlAST_COUNTED {
public:
  void AddRef() { ++m_refs; }
  void Release() {
    if (--m_refs < 1) delete this;
  }
  int32_t RefCount() const { return m_refs; }

protected:
  kvlAST_COUNTED() = default;
  virtual ~kvlAST_COUNTED() = default;
  kvlAST_COUNTED(const kvlAST_COUNTED &) = delete;
  kvlAST_COUNTED &operator=(const kvlAST_COUNTED &) = delete;

private:
  int32_t m_refs = 1;
};

/*
  kvlREF<T>: a held pointer to a node. Adopt takes over the creation reference
  of a new node; copies add a reference. One pointer wide and safe to move as
  raw bytes, so it may sit in a dsARRAY.
*/
template <typename T>
class kvlREF {
public:
  kvlREF() = default;
  kvlREF(std::nullptr_t) {}
  kvlREF(T *p) : m_p(p) {  // NOLINT: holding a pointer adds a reference
    if (m_p) m_p->AddRef();
  }
  kvlREF(const kvlREF &o) : kvlREF(o.m_p) {}
  template <typename U>
  kvlREF(const kvlREF<U> &o) : kvlREF(static_cast<T *>(o.Get())) {}
  kvlREF(kvlREF &&o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
  ~kvlREF() { Reset(); }
  kvlREF &operator=(const kvlREF &o) {
    Set(o.m_p);
    return *this;
  }
  kvlREF &operator=(kvlREF &&o) noexcept {
    if (this != &o) {
      Reset();
      m_p = o.m_p;
      o.m_p = nullptr;
    }
    return *this;
  }
  kvlREF &operator=(T *p) {
    Set(p);
    return *this;
  }

  // Takes over the reference the caller owns (a node fresh from new).
  static kvlREF Adopt(T *p) {
    kvlREF r;
    r.m_p = p;
    return r;
  }
  void Set(T *p) {
    if (p) p->AddRef();
    T *old = m_p;
    m_p = p;
    if (old) old->Release();
  }
  void Reset() {
    T *old = m_p;
    m_p = nullptr;
    if (old) old->Release();
  }

  T *Get() const { return m_p; }
  T *operator->() const { return m_p; }
  T &operator*() const { return *m_p; }
  explicit operator bool() const { return m_p != nullptr; }

private:
  T *m_p = nullptr;
};

// A new node with its creation reference taken over by the kvlREF.
template <typename T, typename... ARGS>
kvlREF<T> kvlNew(ARGS &&...args) {
  return kvlREF<T>::Adopt(new T(std::forward<ARGS>(args)...));
}
