// apVM_ARENA: one reserved range of address space whose pages are committed
// on demand from both ends (a low window growing up, a high window growing
// down) and given back in one call while the reservation stays.
#pragma once

#include <cstdint>

/*
 * apVM_ARENA: 32 bytes; base <= lowEnd <= highStart <= base + size, both
 * borders on granularity multiples (the high one measured from the end). It
 * does not track what lives in the windows. A failed reservation or commit
 * stops the process through the out-of-memory handler.
 */
struct apVM_ARENA {
  char *base = nullptr;
  char *lowEnd = nullptr;
  char *highStart = nullptr;
  int32_t granularity = 0;
  int32_t size = 0;

  void Init(int32_t bytes, int32_t granule);
  void Release();
  // Grows the low window to cover everything below addr.
  void CommitLow(const void *addr);
  // Grows the high window to cover everything from addr up.
  void CommitHigh(const void *addr);
  // Gives back the pages between the windows' new borders lo and hi.
  void Trim(const void *lo, const void *hi);
};
static_assert(sizeof(apVM_ARENA) == 32, "the arena record is four words");
