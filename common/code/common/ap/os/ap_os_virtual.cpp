// Reserved and committed virtual memory of the OS layer.
#include "common/ap/os/ap_os_process.h"

#include "common/ap/threads/ap_sync.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "platform/os/plat_os.h"

#include <cerrno>
#include <cstdlib>

namespace {

// Releasing a reservation needs its size, which the caller does not pass:
// the reservations are remembered here (in C heap memory, since the engine
// allocator itself may sit on them).
struct RESERVATION {
  void *address;
  size_t bytes;
};
RESERVATION *g_list;
size_t g_count, g_capacity;

osCRITICAL_SECTION *Lock() {
  static osCRITICAL_SECTION *lock = [] {
    osCRITICAL_SECTION *cs = static_cast<osCRITICAL_SECTION *>(std::malloc(sizeof(osCRITICAL_SECTION)));
    osInitCriticalSection(cs);
    return cs;
  }();
  return lock;
}

bool Remember(void *address, size_t bytes) {
  osEnterCriticalSection(Lock());
  if (g_count == g_capacity) {
    size_t grown = g_capacity ? g_capacity * 2 : 64;
    RESERVATION *list = static_cast<RESERVATION *>(std::realloc(g_list, grown * sizeof(RESERVATION)));
    if (!list) {
      osLeaveCriticalSection(Lock());
      return false;
    }
    g_list = list;
    g_capacity = grown;
  }
  g_list[g_count++] = RESERVATION{address, bytes};
  osLeaveCriticalSection(Lock());
  return true;
}

size_t Forget(void *address) {
  size_t bytes = 0;
  osEnterCriticalSection(Lock());
  for (size_t i = 0; i < g_count; ++i) {
    if (g_list[i].address == address) {
      bytes = g_list[i].bytes;
      g_list[i] = g_list[--g_count];
      break;
    }
  }
  osLeaveCriticalSection(Lock());
  return bytes;
}

}  // namespace

void *osVirtualAlloc(size_t bytes) {
  if (bytes == 0) return nullptr;
  void *p = platVirtualAllocCommitted(bytes);
  if (!p) {
    if (errno == ENOMEM) apOnOutOfMemory(bytes);
    return nullptr;
  }
  if (!Remember(p, bytes)) {
    platVirtualRelease(p, bytes);
    apOnOutOfMemory(bytes);
  }
  return p;
}

void *osVirtualReserve(size_t bytes) {
  void *p = bytes ? platVirtualReserve(bytes) : nullptr;
  if (!p || !Remember(p, bytes)) apOnOutOfMemory(bytes);
  return p;
}

void *osVirtualCommit(void *address, size_t bytes) {
  if (!platVirtualCommit(address, bytes)) apOnOutOfMemory(bytes);
  return address;
}

bool osVirtualDecommit(void *address, size_t bytes) { return platVirtualDecommit(address, bytes); }

bool osVirtualFree(void *address) {
  size_t bytes = address ? Forget(address) : 0;
  return bytes != 0 && platVirtualRelease(address, bytes);
}

void *osMalloc(size_t bytes) { return std::malloc(bytes); }
void osFree(void *block) { std::free(block); }
