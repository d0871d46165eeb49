// dsARRAY<T>: the engine's one dynamic array. The typed layer here is small
// and inline; everything that allocates, grows, moves or frees storage is
// untyped and lives once in dsARRAY_BASE, which receives a packed element
// descriptor instead of a type. Elements are relocated as raw bytes, so
// element types must survive a byte copy (the engine's own types do).
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// ---------------------------------------------------------------------------
// Element descriptor
// ---------------------------------------------------------------------------

// Bits 0-23 element size, bits 24-31 alignment (the larger of 8 and the
// type's): 0x08000001 for bytes, 0x08000018 for 24-byte records.
constexpr uint32_t dsArrayElemInfo(uint32_t size, uint32_t alignment) {
  return (size & 0xFFFFFFu) | ((alignment < 8 ? 8u : alignment) << 24);
}
template <typename T>
constexpr uint32_t dsArrayElemInfoOf() {
  static_assert(sizeof(T) <= 0xFFFFFF, "dsARRAY elements are at most 16 MiB");
  return dsArrayElemInfo(sizeof(T), alignof(T));
}
constexpr uint32_t dsArrayElemSize(uint32_t elemInfo) { return elemInfo & 0xFFFFFFu; }
constexpr uint32_t dsArrayElemAlign(uint32_t elemInfo) { return elemInfo >> 24; }

// ---------------------------------------------------------------------------
// dsARRAY_BASE
// ---------------------------------------------------------------------------

// The untyped core {data, count, capacity}. Realloc and Free never change the
// count; the typed operations that call them set it. Storage is capacity x
// element size bytes and must stay below 4 GiB: a larger request stops the
// process through the out-of-memory path, as an exhausted heap does.
class dsARRAY_BASE {
public:
  // Construction forms (the array must be empty and own no storage).
  void InitZeroed(int32_t n, uint32_t elemInfo);
  void InitFill(int32_t n, const void *value, uint32_t elemInfo);
  void InitCopy(int32_t n, const void *source, uint32_t elemInfo);

  // Copies n source elements over the storage (growing to exactly n).
  void Assign(int32_t n, const void *source, uint32_t elemInfo);
  // Grows by the growth rule when needed; new elements zero-filled or copies
  // of value. A smaller n only lowers the count.
  void Resize(int32_t n, uint32_t elemInfo);
  void ResizeFill(int32_t n, const void *value, uint32_t elemInfo);
  // Sets the capacity to exactly n.
  void Realloc(int32_t n, uint32_t elemInfo);
  // Applies the growth rule for a need of n.
  void Reserve(int32_t n, uint32_t elemInfo);
  // Room for one more element, count + 1; returns p re-based when it pointed
  // into the old storage (so a.Add(a[0]) is safe).
  void *GrowByOne(const void *p, uint32_t elemInfo);
  // Opens n uninitialised elements at pos, count + n; returns p re-based (an
  // element at or after pos moves with the gap).
  void *InsertGap(int32_t pos, int32_t n, const void *p, uint32_t elemInfo);
  // Releases the storage with the element alignment (8 or 16).
  void Free(uint32_t alignment);

  // The capacity the growth rule gives for a need.
  int32_t GrowCapacity(int32_t need) const;

protected:
  void *data_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

// Reports a guarded access outside the array ("vector index '%i' is invalid
// (length = %i)").
void dsArrayReportBadIndex(int32_t index, int32_t count);

// ---------------------------------------------------------------------------
// dsARRAY<T>
// ---------------------------------------------------------------------------

template <typename T>
class dsARRAY : public dsARRAY_BASE {
public:
  static constexpr uint32_t kElemInfo = dsArrayElemInfoOf<T>();

  dsARRAY() = default;
  explicit dsARRAY(int32_t n) { InitZeroed(n, kElemInfo); }
  dsARRAY(const dsARRAY &other) { CopyFrom(other); }
  dsARRAY(dsARRAY &&other) noexcept { Steal(other); }
  ~dsARRAY() { Destroy(); }

  dsARRAY &operator=(const dsARRAY &other) {
    if (this != &other) {
      Clear();
      CopyFrom(other);
    }
    return *this;
  }
  dsARRAY &operator=(dsARRAY &&other) noexcept {
    if (this != &other) {
      Destroy();
      Steal(other);
    }
    return *this;
  }

  // Access
  int32_t Length() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  bool IsEmpty() const { return count_ == 0; }
  T &operator[](int32_t i) { return Data()[i]; }
  const T &operator[](int32_t i) const { return Data()[i]; }
  T &Front() { return Data()[0]; }
  T &Back() { return Data()[count_ - 1]; }
  T *Begin() { return Data(); }
  const T *Begin() const { return Data(); }
  T *begin() { return Data(); }
  T *end() { return Data() + count_; }
  const T *begin() const { return Data(); }
  const T *end() const { return Data() + count_; }

  // Guarded access: outside 0..count-1 a read gives a shared zero-filled
  // element and a write changes nothing in the array.
  T &GetSafe(int32_t i) {
    if (i >= 0 && i < count_) return Data()[i];
    dsArrayReportBadIndex(i, count_);
    return SharedBadElement();
  }
  void SetSafe(int32_t i, const T &value) {
    if (i >= 0 && i < count_)
      Data()[i] = value;
    else
      dsArrayReportBadIndex(i, count_);
  }

  // Adding
  T &Add(const T &value) {
    if (count_ < capacity_) {
      T *slot = new (Data() + count_) T(value);
      ++count_;
      return *slot;
    }
    const T *source = static_cast<const T *>(GrowByOne(&value, kElemInfo));
    return *new (Data() + count_ - 1) T(*source);
  }
  T &Add(T &&value) {
    if (count_ < capacity_) {
      T *slot = new (Data() + count_) T(std::move(value));
      ++count_;
      return *slot;
    }
    T *source = static_cast<T *>(GrowByOne(&value, kElemInfo));
    return *new (Data() + count_ - 1) T(std::move(*source));
  }
  T &Insert(int32_t pos, const T &value) {
    const T *source = static_cast<const T *>(InsertGap(pos, 1, &value, kElemInfo));
    return *new (Data() + pos) T(*source);
  }

  // Removing
  // Order kept: the tail moves down by one.
  void RemoveAt(int32_t i) {
    Data()[i].~T();
    std::memmove(static_cast<void *>(Data() + i), Data() + i + 1, sizeof(T) * static_cast<size_t>(count_ - i - 1));
    --count_;
  }
  // Order not kept: the last element takes the hole.
  void RemoveAtFast(int32_t i) {
    Data()[i].~T();
    if (i != count_ - 1) std::memcpy(static_cast<void *>(Data() + i), Data() + count_ - 1, sizeof(T));
    --count_;
  }
  // Destroys every element in ascending order; the storage stays.
  void Clear() {
    for (int32_t i = 0; i < count_; ++i) Data()[i].~T();
    count_ = 0;
  }

  // Capacity
  void Reserve(int32_t n) {
    if (n > capacity_) dsARRAY_BASE::Reserve(n, kElemInfo);
  }
  // New elements are zero-filled bytes (or copies of value); a smaller n
  // destroys the elements past it.
  void Resize(int32_t n) {
    DestroyFrom(n);
    dsARRAY_BASE::Resize(n, kElemInfo);
  }
  void Resize(int32_t n, const T &value) {
    DestroyFrom(n);
    const int32_t old = count_;
    if (n <= old) {
      count_ = n;
      return;
    }
    // Copy first: value may live in this array's storage.
    T copy(value);
    dsARRAY_BASE::Resize(n, kElemInfo);
    for (int32_t i = old; i < n; ++i) new (Data() + i) T(copy);
  }
  // Destroys the elements and releases the storage.
  void Free() { Destroy(); }

private:
  T *Data() const { return static_cast<T *>(data_); }

  void DestroyFrom(int32_t n) {
    if (n < 0) return;
    for (int32_t i = n; i < count_; ++i) Data()[i].~T();
  }
  void Destroy() {
    Clear();
    dsARRAY_BASE::Free(dsArrayElemAlign(kElemInfo));
  }
  void CopyFrom(const dsARRAY &other) {
    if (other.count_ > capacity_) Realloc(other.count_, kElemInfo);
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (other.count_) std::memcpy(static_cast<void *>(Data()), other.Data(), sizeof(T) * static_cast<size_t>(other.count_));
    } else {
      for (int32_t i = 0; i < other.count_; ++i) new (Data() + i) T(other.Data()[i]);
    }
    count_ = other.count_;
  }
  void Steal(dsARRAY &other) {
    data_ = other.data_;
    count_ = other.count_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.count_ = 0;
    other.capacity_ = 0;
  }

  static T &SharedBadElement();
};

void dsArrayOnceZero(volatile int32_t *state, void *storage, uint32_t size);

template <typename T>
T &dsARRAY<T>::SharedBadElement() {
  alignas(T) static unsigned char storage[sizeof(T)];
  static volatile int32_t state;
  dsArrayOnceZero(&state, storage, sizeof(T));
  return *reinterpret_cast<T *>(storage);
}
