// Prime bucket counts and the text hash of dsHASH_MAP. Both prime tables are
// computed at compile time: a sieve of the odd numbers below 65,536 and the
// 4,792 primes up to 46,337 (every prime up to the square root of 2^31).
#include "common/ds/ds_hash.h"

#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the text hash reads little-endian words");

#include "common/ds/ds_string.h"

namespace {

struct SIEVE {
  uint8_t odd[32768];  // entry i describes 2i + 1
};

constexpr SIEVE MakeSieve() {
  SIEVE s{};
  for (int32_t i = 1; i < 32768; ++i) s.odd[i] = 1;
  for (int32_t i = 1; (2 * i + 1) * (2 * i + 1) < 65536; ++i) {
    if (!s.odd[i]) continue;
    int32_t p = 2 * i + 1;
    for (int32_t m = p * p; m < 65536; m += 2 * p) s.odd[m / 2] = 0;
  }
  return s;
}

constexpr SIEVE kSieve = MakeSieve();

constexpr int32_t kPrimeCount = 4792;
struct PRIMES {
  int32_t p[kPrimeCount];
};

constexpr PRIMES MakePrimes() {
  PRIMES t{};
  t.p[0] = 2;
  int32_t n = 1;
  for (int32_t i = 1; i < 32768 && n < kPrimeCount; ++i)
    if (kSieve.odd[i]) t.p[n++] = 2 * i + 1;
  return t;
}

constexpr PRIMES kPrimes = MakePrimes();
static_assert(kPrimes.p[kPrimeCount - 1] == 46337, "the trial-division table ends at the root of 2^31");

}  // namespace

bool dsIsPrime(int32_t n) {
  if (n < 0) return false;
  if (n == 2) return true;
  if ((n & 1) == 0) return false;
  if (n < 65536) return kSieve.odd[n / 2] != 0;
  for (int32_t i = 0; i < kPrimeCount; ++i) {
    int64_t p = kPrimes.p[i];
    if (p * p > n) return true;
    if (n % p == 0) return false;
  }
  return true;
}

int32_t dsNextPrime(int32_t n) {
  if (n <= 2) return 2;
  for (int32_t i = n >> 1; i < 32768; ++i)
    if (kSieve.odd[i]) return 2 * i + 1;
  // Beyond the sieve, test odd numbers from n itself: starting at 65,537 for
  // every n would hand back a "next" prime below n.
  int64_t c = n < 65537 ? 65537 : (n | 1);
  for (; c <= INT32_MAX; c += 2)
    if (dsIsPrime(int32_t(c))) return int32_t(c);
  return INT32_MAX;  // 2^31 - 1 is prime, so this is only reached for n == INT32_MAX
}

namespace {

inline uint32_t LoadWord(const unsigned char *p) {
  uint32_t w;
  memcpy(&w, p, 4);
  return w;  // little-endian host: the word as the hash defines it
}

}  // namespace

uint32_t dsHashBytes(const char *text, int32_t length) {
  if (!text || length <= 0) return 0;
  const unsigned char *b = reinterpret_cast<const unsigned char *>(text);
  uint32_t h = 0;
  const int32_t words = length / 4;
  int32_t i = words - 1;
  // Four words per step: h * 31^4 + w[i] * 31^3 + w[i-1] * 31^2 + w[i-2] * 31
  // + w[i-3] is exactly four single steps (all modulo 2^32), but its
  // multiplications do not wait on one another.
  for (; i >= 3; i -= 4) {
    h = h * 923521u + LoadWord(b + 4 * i) * 29791u + LoadWord(b + 4 * (i - 1)) * 961u +
        LoadWord(b + 4 * (i - 2)) * 31u + LoadWord(b + 4 * (i - 3));
  }
  for (; i >= 0; --i) h = h * 31u + LoadWord(b + 4 * i);
  for (int32_t j = length - 1; j >= 4 * words; --j) h = h * 31u + b[j];
  return h;
}

uint32_t dsHashString(const dsSTRING &text) { return dsHashBytes(text.CStr(), text.Length()); }
uint32_t dsStrHash31(const dsSTRING_REF &text) { return dsHashBytes(text.text, text.Length()); }
uint32_t dsHashKey(const dsSTRING &key) { return dsHashString(key); }
