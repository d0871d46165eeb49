// Typed field functions on dsBIT_STREAM: numbers of any width, ranged numbers,
// booleans and raw bits. Every serialiser is a sequence of these, writer and
// reader mirroring each other field by field with the same labels and widths.
// A field on the wire is its label followed by its value bits, nothing else.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "common/ds/ds_bit_streams_impl/ds_bit_stream.h"
#include "common/ds/ds_bit_streams_impl/ds_bit_stream_label.h"

constexpr int32_t AP_BYTE_BITS = 8;
constexpr uint32_t AP_BYTE_MAX = 255;

constexpr int32_t dsBytes2Bits(int32_t bytes) { return bytes * AP_BYTE_BITS; }

namespace dsBitSerialization {

// The shared bodies of the number templates: label, error gate, room check, bits.
// valueBits is the width of the caller's value type.
bool WriteNumberBits(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, int32_t nBits, int32_t valueBits,
                     uint64_t bits);
bool ReadNumberBits(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, int32_t nBits, int32_t valueBits,
                    uint64_t &bits);

template <typename T>
concept NUMBER = std::is_trivially_copyable_v<T> && (std::is_arithmetic_v<T> || std::is_enum_v<T>) &&
                 (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8) &&
                 !std::is_same_v<T, bool>;

template <typename T>
concept RANGED_INTEGER = std::is_same_v<T, int32_t> || std::is_same_v<T, uint32_t>;

}  // namespace dsBitSerialization

// ---------------------------------------------------------------------------
// Numbers: the low nBits bits of the value's memory image; reading never
// sign-extends. The forms without nBits take the full width of the type.
// ---------------------------------------------------------------------------

template <dsBitSerialization::NUMBER T>
bool dsWriteNumber(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, int32_t nBits, T value) {
  uint64_t bits = 0;
  memcpy(&bits, &value, sizeof(T));
  return dsBitSerialization::WriteNumberBits(label, stream, nBits, int32_t(sizeof(T) * 8), bits);
}

template <dsBitSerialization::NUMBER T>
bool dsWriteNumber(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, T value) {
  return dsWriteNumber(label, stream, int32_t(sizeof(T) * 8), value);
}

// out is cleared first, so a failed read leaves it 0.
template <dsBitSerialization::NUMBER T>
bool dsReadNumber(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, int32_t nBits, T &out) {
  uint64_t bits = 0;
  const bool ok = dsBitSerialization::ReadNumberBits(label, stream, nBits, int32_t(sizeof(T) * 8), bits);
  memcpy(&out, &bits, sizeof(T));
  return ok;
}

template <dsBitSerialization::NUMBER T>
bool dsReadNumber(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, T &out) {
  return dsReadNumber(label, stream, int32_t(sizeof(T) * 8), out);
}

// ---------------------------------------------------------------------------
// Ranged numbers
// ---------------------------------------------------------------------------

// Significant bits of (max - min) taken as unsigned 32 bits; 1 when min == max.
// A range given with max below min wraps and takes 32 bits. Signed and
// unsigned 32-bit bounds (mixed too) give the same count through the wide type.
int32_t dsGetBitCount(int64_t min, int64_t max);

namespace dsBitSerialization {
bool WriteRangedBits(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, uint32_t offsetFromMin, int32_t nBits);
bool ReadRangedBits(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, int32_t nBits, uint32_t &offsetFromMin,
                    bool explicitBits);
template <typename T> T Clamp(T v, T a, T b) {
  const T lo = a < b ? a : b;
  const T hi = a < b ? b : a;
  return v < lo ? lo : (v > hi ? hi : v);
}
}  // namespace dsBitSerialization

// The value is clamped to the range (either order) and sent as value - min.
template <dsBitSerialization::RANGED_INTEGER T>
bool dsWriteRanged(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, std::type_identity_t<T> min,
                   std::type_identity_t<T> max, int32_t nBits, T value) {
  const T clamped = dsBitSerialization::Clamp<T>(value, min, max);
  return dsBitSerialization::WriteRangedBits(label, stream, uint32_t(clamped) - uint32_t(min), nBits);
}

template <dsBitSerialization::RANGED_INTEGER T>
bool dsWriteRanged(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, std::type_identity_t<T> min,
                   std::type_identity_t<T> max, T value) {
  return dsWriteRanged<T>(label, stream, min, max, dsGetBitCount(min, max), value);
}

// out = min + the bits read, clamped to the range; unchanged on failure.
template <dsBitSerialization::RANGED_INTEGER T>
bool dsReadRanged(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, std::type_identity_t<T> min,
                  std::type_identity_t<T> max, int32_t nBits, T &out) {
  uint32_t r = 0;
  if (!dsBitSerialization::ReadRangedBits(label, stream, nBits, r, true)) return false;
  out = dsBitSerialization::Clamp<T>(T(uint32_t(min) + r), min, max);
  return true;
}

template <dsBitSerialization::RANGED_INTEGER T>
bool dsReadRanged(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, std::type_identity_t<T> min,
                  std::type_identity_t<T> max, T &out) {
  uint32_t r = 0;
  if (!dsBitSerialization::ReadRangedBits(label, stream, dsGetBitCount(min, max), r, false)) return false;
  out = dsBitSerialization::Clamp<T>(T(uint32_t(min) + r), min, max);
  return true;
}

namespace dsBitSerialization {
bool WriteRangedFloat(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, float min, float max, int32_t nBits,
                      float value);
bool ReadRangedFloat(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, float min, float max, int32_t nBits,
                     float &out);
}  // namespace dsBitSerialization

// Floats in [min, max] quantised to nBits (1 to 31) bits. Writing truncates, so
// a value comes back at most one step below what was written, never above.
// Only a float value selects these: a byte or short written with explicit
// bits must not turn into a quantised float on the wire by conversion.
template <typename F>
  requires std::is_same_v<F, float>
bool dsWriteRanged(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, std::type_identity_t<F> min,
                   std::type_identity_t<F> max, int32_t nBits, F value) {
  return dsBitSerialization::WriteRangedFloat(label, stream, min, max, nBits, value);
}

template <typename F>
  requires std::is_same_v<F, float>
bool dsReadRanged(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, std::type_identity_t<F> min,
                  std::type_identity_t<F> max, int32_t nBits, F &out) {
  return dsBitSerialization::ReadRangedFloat(label, stream, min, max, nBits, out);
}

// ---------------------------------------------------------------------------
// Booleans and raw bits
// ---------------------------------------------------------------------------

bool dsWriteBool(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, bool value);
// out is left unchanged on failure.
bool dsReadBool(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, bool &out);

// bitsCount bits between memory (from bit 0, or from bit offsetBits) and the
// stream. The reader does not clear the destination: bits of its last byte
// beyond the copied ones keep their values.
bool dsWriteData(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, const void *data, int32_t bitsCount);
bool dsReadData(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, void *data, int32_t bitsCount);
bool dsWriteData(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, const void *data, int32_t offsetBits,
                 int32_t bitsCount);
bool dsReadData(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, void *data, int32_t offsetBits, int32_t bitsCount);
