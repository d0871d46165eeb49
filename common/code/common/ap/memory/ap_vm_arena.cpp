// The reserved address-space arena over the operating-system layer.
#include "common/ap/memory/ap_vm_arena.h"

#include <cstring>

#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "platform/os/plat_os.h"

namespace {

int64_t RoundUp(int64_t x, int64_t g) {
  int64_t y = x + (g - 1);
  return y - y % g;
}

// Offsets outside the reservation are pulled back to its ends, so a stray
// address can never commit or decommit someone else's pages.
int64_t ClampOffset(int64_t v, int64_t size) { return v < 0 ? 0 : (v > size ? size : v); }

}  // namespace

void apVM_ARENA::Init(int32_t bytes, int32_t granule) {
  size = bytes;
  granularity = granule > 0 ? granule : 1;
  base = static_cast<char *>(platVirtualReserve(static_cast<size_t>(bytes)));
  if (!base) apOnOutOfMemory(static_cast<size_t>(bytes));
  lowEnd = base;
  highStart = base + size;
}

void apVM_ARENA::Release() {
  if (base) platVirtualRelease(base, static_cast<size_t>(size));
  base = lowEnd = highStart = nullptr;
  granularity = size = 0;
}

void apVM_ARENA::CommitLow(const void *addr) {
  if (!base) return;
  int64_t k = ClampOffset(RoundUp(static_cast<const char *>(addr) - base, granularity), highStart - base);
  char *end = base + k;
  if (end <= lowEnd) return;  // only growing calls commit
  if (!platVirtualCommit(lowEnd, static_cast<size_t>(end - lowEnd))) apOnOutOfMemory(static_cast<size_t>(end - lowEnd));
  lowEnd = end;
}

void apVM_ARENA::CommitHigh(const void *addr) {
  if (!base) return;
  char *e = base + size;
  int64_t k = ClampOffset(RoundUp(e - static_cast<const char *>(addr), granularity), e - lowEnd);
  char *start = e - k;
  if (start >= highStart) return;
  if (!platVirtualCommit(start, static_cast<size_t>(highStart - start)))
    apOnOutOfMemory(static_cast<size_t>(highStart - start));
  highStart = start;
}

void apVM_ARENA::Trim(const void *lo, const void *hi) {
  if (!base) return;
  int64_t kl = ClampOffset(RoundUp(static_cast<const char *>(lo) - base, granularity), size);
  int64_t kh = ClampOffset(RoundUp(base + size - static_cast<const char *>(hi), granularity), size - kl);
  int64_t bytes = size - kh - kl;
  if (bytes > 0) platVirtualDecommit(base + kl, static_cast<size_t>(bytes));
  lowEnd = base + kl;
  highStart = base + size - kh;
}
