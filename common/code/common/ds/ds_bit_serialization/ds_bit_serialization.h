// Typed field functions on dsBIT_STREAM: numbers of any width, ranged numbers,
// booleans and raw bits. Every serialiser is a sequence of these, writer and
// reader mirroring each other field by field with the same labels and widths.
// A field on the wire is its label followed by its value bits, nothing else.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "common/ds/ds_bit_streams_impl/ds_bit_stream.h"
#include "common/ds/ds_bit_streams_impl/ds_bit_stream_label.h"

constexpr int32_t AP_BYTE_BITS = 8;
constexpr uint32_t AP_BYTE_MAX = 255;

constexpr int32_t dsBytes2Bits(int32_t bytes) { return bytes * AP_BYTE_BITS; }

// The field functions are expanded in place inside the serialisers: a field
// is then a room check, a label compare and one wide access, with the stream
// position kept in a register across a run of fields.
#define DS_BIT_FIELD_INLINE [[gnu::always_inline]] inline

namespace dsBitSerialization {

// The general bodies of the field functions: label, error gate, room check,
// bits, and every failure text. valueBits is the width of the caller's value
// type. The inline fast paths below hand over to these whenever a field is
// not plainly fine, from the state the stream had before the field.
bool WriteNumberBits(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, int32_t nBits, int32_t valueBits,
                     uint64_t bits);
bool ReadNumberBits(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, int32_t nBits, int32_t valueBits,
                    uint64_t &bits);
bool WriteBoolSlow(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, bool value);
bool ReadBoolSlow(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, bool &out);

// Label bits of a field in the fast path's modes (0, 3: none; 1: one check
// byte); -1 for the debug-text mode, which always takes the general path.
inline int32_t FastLabelBits(const dsBIT_STREAM &stream) {
  const int mode = stream.LabelMode();
  return mode == 0 ? 0 : (mode == 1 ? 8 : -1);
}

// The hashed check byte of a label: the low 8 bits of hash XOR index.
inline uint64_t CheckByte(dsBIT_STREAM_LABEL label) {
  return uint64_t(uint8_t(label.hash ^ uint32_t(int32_t(label.index))));
}

// Writes label and value as one field when the stream is free of errors and
// has room for both; false (nothing written) otherwise. The two label modes
// take separate branches so that each folds the call site's constant width.
DS_BIT_FIELD_INLINE bool TryWriteField(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, int32_t nBits, uint64_t bits) {
  const int32_t labelBits = FastLabelBits(stream);
  if (labelBits < 0 || stream.IsError() || stream.RemainingBits() < labelBits + nBits) return false;
  bits &= dsBitsMask(nBits);
  if (labelBits == 0) {
    stream.PutField(bits, nBits);
  } else if (nBits <= 56) {
    stream.PutField(CheckByte(label) | (bits << 8), nBits + 8);
  } else {
    stream.PutField(CheckByte(label), 8);
    stream.PutField(bits, nBits);
  }
  return true;
}

// Reads label and value as one field when the stream is free of errors, has
// room for both and the label matches; false (nothing read, the position
// unchanged) otherwise.
DS_BIT_FIELD_INLINE bool TryReadField(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, int32_t nBits, uint64_t &bits) {
  const int32_t labelBits = FastLabelBits(stream);
  if (labelBits < 0 || stream.IsError() || stream.RemainingBits() < labelBits + nBits) return false;
  if (labelBits == 0) {
    bits = stream.PeekField(nBits);
    stream.Advance(nBits);
    return true;
  }
  if (nBits > 56) return false;  // label and value exceed one window: the general path
  const uint64_t field = stream.PeekField(nBits + 8);
  if ((field & 0xFF) != CheckByte(label)) return false;
  stream.Advance(nBits + 8);
  bits = field >> 8;
  return true;
}

template <typename T>
concept NUMBER = std::is_trivially_copyable_v<T> && (std::is_arithmetic_v<T> || std::is_enum_v<T>) &&
                 (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8) &&
                 !std::is_same_v<T, bool>;

// The value whose memory image is the low sizeof(T) bytes of bits.
template <typename T> inline T FromBits(uint64_t bits) {
  if constexpr (sizeof(T) == 1) return std::bit_cast<T>(uint8_t(bits));
  else if constexpr (sizeof(T) == 2) return std::bit_cast<T>(uint16_t(bits));
  else if constexpr (sizeof(T) == 4) return std::bit_cast<T>(uint32_t(bits));
  else return std::bit_cast<T>(bits);
}

template <typename T>
concept RANGED_INTEGER = std::is_same_v<T, int32_t> || std::is_same_v<T, uint32_t>;

}  // namespace dsBitSerialization

// ---------------------------------------------------------------------------
// Numbers: the low nBits bits of the value's memory image; reading never
// sign-extends. The forms without nBits take the full width of the type.
// ---------------------------------------------------------------------------

template <dsBitSerialization::NUMBER T>
DS_BIT_FIELD_INLINE bool dsWriteNumber(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, int32_t nBits, T value) {
  uint64_t bits = 0;
  memcpy(&bits, &value, sizeof(T));
  if (uint32_t(nBits) <= sizeof(T) * 8 && dsBitSerialization::TryWriteField(label, stream, nBits, bits)) [[likely]]
    return true;
  return dsBitSerialization::WriteNumberBits(label, stream, nBits, int32_t(sizeof(T) * 8), bits);
}

template <dsBitSerialization::NUMBER T>
DS_BIT_FIELD_INLINE bool dsWriteNumber(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, T value) {
  return dsWriteNumber(label, stream, int32_t(sizeof(T) * 8), value);
}

// out is cleared first, so a failed read leaves it 0.
template <dsBitSerialization::NUMBER T>
DS_BIT_FIELD_INLINE bool dsReadNumber(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, int32_t nBits, T &out) {
  uint64_t bits = 0;
  bool ok = uint32_t(nBits) <= sizeof(T) * 8 && dsBitSerialization::TryReadField(label, stream, nBits, bits);
  if (!ok) [[unlikely]]
    ok = dsBitSerialization::ReadNumberBits(label, stream, nBits, int32_t(sizeof(T) * 8), bits);
  // A typed store, not a byte copy: a byte copy may alias the stream's own
  // fields and would force its position back to memory after every field.
  out = dsBitSerialization::FromBits<T>(bits);
  return ok;
}

template <dsBitSerialization::NUMBER T>
DS_BIT_FIELD_INLINE bool dsReadNumber(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, T &out) {
  return dsReadNumber(label, stream, int32_t(sizeof(T) * 8), out);
}

// ---------------------------------------------------------------------------
// Ranged numbers
// ---------------------------------------------------------------------------

// Significant bits of (max - min) taken as unsigned 32 bits; 1 when min == max.
// A range given with max below min wraps and takes 32 bits. Signed and
// unsigned 32-bit bounds (mixed too) give the same count through the wide type.
inline int32_t dsGetBitCount(int64_t min, int64_t max) {
  const uint32_t d = uint32_t(uint64_t(max) - uint64_t(min));
  if (d == 0) return 1;
  return 32 - std::countl_zero(d);
}

namespace dsBitSerialization {
// The failure text of a ranged read, naming the form the caller used.
void FailRangedRead(dsBIT_STREAM &stream, bool explicitBits);
DS_BIT_FIELD_INLINE bool WriteRangedBits(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, uint32_t offsetFromMin, int32_t nBits) {
  return dsWriteNumber<uint32_t>(label, stream, nBits, offsetFromMin);
}
DS_BIT_FIELD_INLINE bool ReadRangedBits(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, int32_t nBits, uint32_t &offsetFromMin,
                           bool explicitBits) {
  uint32_t r = 0;
  if (!dsReadNumber<uint32_t>(label, stream, nBits, r)) [[unlikely]] {
    FailRangedRead(stream, explicitBits);
    return false;
  }
  offsetFromMin = r;
  return true;
}
template <typename T> T Clamp(T v, T a, T b) {
  const T lo = a < b ? a : b;
  const T hi = a < b ? b : a;
  return v < lo ? lo : (v > hi ? hi : v);
}
}  // namespace dsBitSerialization

// The value is clamped to the range (either order) and sent as value - min.
template <dsBitSerialization::RANGED_INTEGER T>
DS_BIT_FIELD_INLINE bool dsWriteRanged(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, std::type_identity_t<T> min,
                   std::type_identity_t<T> max, int32_t nBits, T value) {
  const T clamped = dsBitSerialization::Clamp<T>(value, min, max);
  return dsBitSerialization::WriteRangedBits(label, stream, uint32_t(clamped) - uint32_t(min), nBits);
}

template <dsBitSerialization::RANGED_INTEGER T>
DS_BIT_FIELD_INLINE bool dsWriteRanged(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, std::type_identity_t<T> min,
                   std::type_identity_t<T> max, T value) {
  return dsWriteRanged<T>(label, stream, min, max, dsGetBitCount(min, max), value);
}

// out = min + the bits read, clamped to the range; unchanged on failure.
template <dsBitSerialization::RANGED_INTEGER T>
DS_BIT_FIELD_INLINE bool dsReadRanged(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, std::type_identity_t<T> min,
                  std::type_identity_t<T> max, int32_t nBits, T &out) {
  uint32_t r = 0;
  if (!dsBitSerialization::ReadRangedBits(label, stream, nBits, r, true)) return false;
  out = dsBitSerialization::Clamp<T>(T(uint32_t(min) + r), min, max);
  return true;
}

template <dsBitSerialization::RANGED_INTEGER T>
DS_BIT_FIELD_INLINE bool dsReadRanged(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, std::type_identity_t<T> min,
                  std::type_identity_t<T> max, T &out) {
  uint32_t r = 0;
  if (!dsBitSerialization::ReadRangedBits(label, stream, dsGetBitCount(min, max), r, false)) return false;
  out = dsBitSerialization::Clamp<T>(T(uint32_t(min) + r), min, max);
  return true;
}

namespace dsBitSerialization {

// Steps per unit of the float range; 0 for an empty or non-finite range, which
// then carries only its minimum instead of dividing by zero. 2^nBits - 1 is
// exact in a double for every accepted width.
inline double RangeScale(float min, float max, int32_t nBits) {
  const double range = double(max) - double(min);
  if (range == 0.0 || !__builtin_isfinite(range) || nBits < 0 || nBits > 32) return 0.0;
  return double((uint64_t(1) << nBits) - 1) / range;
}

DS_BIT_FIELD_INLINE bool WriteRangedFloat(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, float min, float max, int32_t nBits,
                             float value) {
  const double scale = RangeScale(min, max, nBits);
  uint32_t r = 0;
  if (scale != 0.0 && !__builtin_isnan(value)) {
    // NaN carries the minimum: a conversion of NaN to an integer is undefined.
    const float clamped = Clamp<float>(value, min, max);
    double steps = __builtin_trunc((double(clamped) - double(min)) * scale);
    const double top = double((uint64_t(1) << nBits) - 1);
    if (!(steps >= 0.0)) steps = 0.0;
    if (steps > top) steps = top;
    r = uint32_t(steps);
  }
  return dsWriteNumber<uint32_t>(label, stream, nBits, r);
}

void FailRangedFloatRead(dsBIT_STREAM &stream);

DS_BIT_FIELD_INLINE bool ReadRangedFloat(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, float min, float max, int32_t nBits,
                            float &out) {
  uint32_t r = 0;
  if (!dsReadNumber<uint32_t>(label, stream, nBits, r)) [[unlikely]] {
    FailRangedFloatRead(stream);
    return false;
  }
  const double scale = RangeScale(min, max, nBits);
  const float value = scale == 0.0 ? min : float(double(min) + double(r) / scale);
  out = Clamp<float>(value, min, max);
  return true;
}

}  // namespace dsBitSerialization

// Floats in [min, max] quantised to nBits (1 to 31) bits. Writing truncates, so
// a value comes back at most one step below what was written, never above.
// Only a float value selects these: a byte or short written with explicit
// bits must not turn into a quantised float on the wire by conversion.
template <typename F>
  requires std::is_same_v<F, float>
DS_BIT_FIELD_INLINE bool dsWriteRanged(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, std::type_identity_t<F> min,
                   std::type_identity_t<F> max, int32_t nBits, F value) {
  return dsBitSerialization::WriteRangedFloat(label, stream, min, max, nBits, value);
}

template <typename F>
  requires std::is_same_v<F, float>
DS_BIT_FIELD_INLINE bool dsReadRanged(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, std::type_identity_t<F> min,
                  std::type_identity_t<F> max, int32_t nBits, F &out) {
  return dsBitSerialization::ReadRangedFloat(label, stream, min, max, nBits, out);
}

// ---------------------------------------------------------------------------
// Booleans and raw bits
// ---------------------------------------------------------------------------

DS_BIT_FIELD_INLINE bool dsWriteBool(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, bool value) {
  if (dsBitSerialization::TryWriteField(label, stream, 1, value ? 1 : 0)) return true;
  return dsBitSerialization::WriteBoolSlow(label, stream, value);
}
// out is left unchanged on failure.
DS_BIT_FIELD_INLINE bool dsReadBool(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, bool &out) {
  uint64_t bit = 0;
  if (dsBitSerialization::TryReadField(label, stream, 1, bit)) {
    out = bit != 0;
    return true;
  }
  return dsBitSerialization::ReadBoolSlow(label, stream, out);
}

// bitsCount bits between memory (from bit 0, or from bit offsetBits) and the
// stream. The reader does not clear the destination: bits of its last byte
// beyond the copied ones keep their values.
bool dsWriteData(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, const void *data, int32_t bitsCount);
bool dsReadData(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, void *data, int32_t bitsCount);
bool dsWriteData(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, const void *data, int32_t offsetBits,
                 int32_t bitsCount);
bool dsReadData(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, void *data, int32_t offsetBits, int32_t bitsCount);
