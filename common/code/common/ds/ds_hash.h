// Hashes of hash-map keys and the prime bucket counts of dsHASH_MAP. The text
// hash reads whole 32-bit words where it can; integer keys are mixed so that
// keys with poor low bits still spread over prime bucket counts.
#pragma once

#include <cstdint>

#include "common/ds/ds_string_ref.h"

class dsSTRING;

// Primes
bool dsIsPrime(int32_t n);
// Smallest prime >= n (2 for n <= 2).
int32_t dsNextPrime(int32_t n);

// Text hash: h = 0; for each whole little-endian 32-bit word from the last to
// the first, h = h * 31 + word; then for each remaining byte from the last to
// the first, h = h * 31 + byte. "abc" hashes to 98,274.
uint32_t dsHashBytes(const char *text, int32_t length);
uint32_t dsHashString(const dsSTRING &text);
// The same hash; a -1 length is measured first.
uint32_t dsStrHash31(const dsSTRING_REF &text);

// Integer mixes
inline uint32_t dsHashMix32(uint32_t h) {
  h ^= (h >> 20) ^ (h >> 12);
  return h ^ (h >> 7) ^ (h >> 4);
}
inline uint32_t dsHashMix64(uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdull;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ull;
  k ^= k >> 33;
  return uint32_t(k);
}
// Records of several fields: h = h * 31 + hash of each field in order.
inline uint32_t dsHashCombine(uint32_t h, uint32_t fieldHash) { return h * 31u + fieldHash; }

// Key hashes used by dsHASH_MAP (found by overload, so a key type of another
// module adds its own dsHashKey beside its declaration).
// Unsigned 32-bit keys are name hashes (kvlNameHash values), already spread:
// they are their own hash. Other integers of up to 32 bits are mixed.
inline uint32_t dsHashKey(uint32_t key) { return key; }
inline uint32_t dsHashKey(int32_t key) { return dsHashMix32(uint32_t(key)); }
inline uint32_t dsHashKey(int16_t key) { return dsHashMix32(uint32_t(int32_t(key))); }
inline uint32_t dsHashKey(uint16_t key) { return dsHashMix32(uint32_t(key)); }
inline uint32_t dsHashKey(int8_t key) { return dsHashMix32(uint32_t(int32_t(key))); }
inline uint32_t dsHashKey(uint8_t key) { return dsHashMix32(uint32_t(key)); }
inline uint32_t dsHashKey(char key) { return dsHashMix32(uint32_t(int32_t(key))); }
inline uint32_t dsHashKey(long key) { return dsHashMix64(uint64_t(key)); }
inline uint32_t dsHashKey(unsigned long key) { return dsHashMix64(uint64_t(key)); }
inline uint32_t dsHashKey(long long key) { return dsHashMix64(uint64_t(key)); }
inline uint32_t dsHashKey(unsigned long long key) { return dsHashMix64(uint64_t(key)); }
template <typename T> inline uint32_t dsHashKey(T *key) { return dsHashMix64(uint64_t(uintptr_t(key))); }
uint32_t dsHashKey(const dsSTRING &key);
inline uint32_t dsHashKey(const dsSTRING_REF &key) { return dsStrHash31(key); }

/*
  dsKEY128: a two-word key; hashed as 31 x hash(first) + hash(second).
*/
struct dsKEY128 {
  uint64_t first;
  uint64_t second;
  bool operator==(const dsKEY128 &o) const { return first == o.first && second == o.second; }
};
inline uint32_t dsHashKey(const dsKEY128 &key) { return 31u * dsHashMix64(key.first) + dsHashMix64(key.second); }
