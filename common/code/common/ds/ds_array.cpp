// The untyped core of dsARRAY: growth, reallocation, gaps and release, shared
// by every element type through the packed element descriptor.
#include "common/ds/ds_array.h"

#include "common/ap/threads/ap_atomic.h"
#include "common/ap/services/ap_hooks.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"

#include <cstdio>

// Bytes of n elements. The storage must stay below 4 GiB; a count that is
// negative or whose product does not fit is a request no heap can satisfy and
// takes the out-of-memory stop instead of wrapping to a small block.
static uint32_t StorageBytes(int64_t n, uint32_t elemInfo) {
  const uint64_t bytes = static_cast<uint64_t>(n) * dsArrayElemSize(elemInfo);
  if (n < 0 || bytes > 0xFFFFFFFFull) apOnOutOfMemory(n < 0 ? ~size_t{0} : static_cast<size_t>(bytes));
  return static_cast<uint32_t>(bytes);
}

int32_t dsARRAY_BASE::GrowCapacity(int32_t need) const {
  if (count_ <= 0) return need;
  int64_t grown = static_cast<int64_t>(capacity_) + capacity_ / 2;
  if (grown < need) grown = need;
  if (grown < 16) grown = 16;
  // Past the int32 range the need itself is the most that can be asked for.
  return grown > INT32_MAX ? need : static_cast<int32_t>(grown);
}

void dsARRAY_BASE::Realloc(int32_t n, uint32_t elemInfo) {
  if (n != 0) {
    const uint32_t bytes = StorageBytes(n, elemInfo);
    const uint32_t alignment = dsArrayElemAlign(elemInfo);
    data_ = alignment > 8 ? apReallocAligned(data_, bytes, alignment) : apRealloc(data_, bytes);
    capacity_ = n;
    return;
  }
  if (data_) {
    if (dsArrayElemAlign(elemInfo) > 8)
      apFreeAligned(data_);
    else
      apFree(data_);
    data_ = nullptr;
  }
  capacity_ = 0;
}

void dsARRAY_BASE::Free(uint32_t alignment) {
  if (data_) {
    if (alignment > 8)
      apFreeAligned(data_);
    else
      apFree(data_);
  }
  data_ = nullptr;
  capacity_ = 0;
}

void dsARRAY_BASE::Reserve(int32_t n, uint32_t elemInfo) { Realloc(GrowCapacity(n), elemInfo); }

void dsARRAY_BASE::InitZeroed(int32_t n, uint32_t elemInfo) {
  data_ = nullptr;
  count_ = 0;
  capacity_ = 0;
  Realloc(n, elemInfo);
  count_ = n;
  if (n) std::memset(data_, 0, StorageBytes(n, elemInfo));
}

void dsARRAY_BASE::InitFill(int32_t n, const void *value, uint32_t elemInfo) {
  data_ = nullptr;
  count_ = 0;
  capacity_ = 0;
  Realloc(n, elemInfo);
  const uint32_t size = dsArrayElemSize(elemInfo);
  for (int32_t i = 0; i < n; ++i) std::memcpy(static_cast<char *>(data_) + static_cast<size_t>(i) * size, value, size);
  count_ = n;
}

void dsARRAY_BASE::InitCopy(int32_t n, const void *source, uint32_t elemInfo) {
  data_ = nullptr;
  count_ = 0;
  capacity_ = 0;
  Realloc(n, elemInfo);
  if (n) std::memcpy(data_, source, StorageBytes(n, elemInfo));
  count_ = n;
}

void dsARRAY_BASE::Assign(int32_t n, const void *source, uint32_t elemInfo) {
  if (n > capacity_) Realloc(n, elemInfo);
  count_ = n;
  // memmove: the source may be a part of this very storage.
  if (n) std::memmove(data_, source, StorageBytes(n, elemInfo));
}

void dsARRAY_BASE::Resize(int32_t n, uint32_t elemInfo) {
  if (n > capacity_) Realloc(GrowCapacity(n), elemInfo);
  if (n > count_) {
    const uint32_t size = dsArrayElemSize(elemInfo);
    std::memset(static_cast<char *>(data_) + static_cast<size_t>(count_) * size, 0,
                static_cast<size_t>(n - count_) * size);
  }
  count_ = n;
}

void dsARRAY_BASE::ResizeFill(int32_t n, const void *value, uint32_t elemInfo) {
  const uint32_t size = dsArrayElemSize(elemInfo);
  const char *oldData = static_cast<const char *>(data_);
  const char *v = static_cast<const char *>(value);
  const bool inside = oldData && v >= oldData && v < oldData + static_cast<size_t>(count_) * size;
  const size_t offset = inside ? static_cast<size_t>(v - oldData) : 0;
  if (n > capacity_) Realloc(GrowCapacity(n), elemInfo);
  if (inside) v = static_cast<const char *>(data_) + offset;
  for (int32_t i = count_; i < n; ++i) std::memcpy(static_cast<char *>(data_) + static_cast<size_t>(i) * size, v, size);
  count_ = n;
}

void *dsARRAY_BASE::GrowByOne(const void *p, uint32_t elemInfo) {
  if (count_ == INT32_MAX) apOnOutOfMemory(~size_t{0});
  const int32_t need = count_ + 1;
  const char *q = static_cast<const char *>(p);
  if (need > capacity_) {
    const uint32_t size = dsArrayElemSize(elemInfo);
    const char *oldData = static_cast<const char *>(data_);
    const size_t oldBytes = static_cast<size_t>(count_) * size;
    Realloc(GrowCapacity(need), elemInfo);
    if (oldData && q >= oldData && q < oldData + oldBytes) q = static_cast<const char *>(data_) + (q - oldData);
  }
  count_ = need;
  return const_cast<char *>(q);
}

void *dsARRAY_BASE::InsertGap(int32_t pos, int32_t n, const void *p, uint32_t elemInfo) {
  if (n < 0 || n > INT32_MAX - count_) apOnOutOfMemory(~size_t{0});
  const uint32_t size = dsArrayElemSize(elemInfo);
  const int32_t need = count_ + n;
  const char *oldData = static_cast<const char *>(data_);
  if (need > capacity_) Realloc(GrowCapacity(need), elemInfo);
  const char *q = static_cast<const char *>(p);
  if (oldData && q >= oldData && q < oldData + static_cast<size_t>(count_) * size) {
    size_t offset = static_cast<size_t>(q - oldData);
    if (offset >= static_cast<size_t>(pos) * size) offset += static_cast<size_t>(n) * size;
    q = static_cast<const char *>(data_) + offset;
  }
  if (n != 0 && pos < count_) {
    char *base = static_cast<char *>(data_);
    std::memmove(base + static_cast<size_t>(pos + n) * size, base + static_cast<size_t>(pos) * size,
                 static_cast<size_t>(count_ - pos) * size);
  }
  count_ = need;
  return const_cast<char *>(q);
}

void dsArrayReportBadIndex(int32_t index, int32_t count) {
  char text[96];
  std::snprintf(text, sizeof(text), "vector index '%i' is invalid (length = %i)", index, count);
  apLogText(apLOG_LEVEL_ERROR, "ds/array", text);
}

void dsArrayOnceZero(volatile int32_t *state, void *storage, uint32_t size) {
  if (apOnceBegin(state)) {
    std::memset(storage, 0, size);
    apOnceEnd(state);
  }
}
