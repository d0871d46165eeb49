// apBIT_BUFFER: the plain, unlabelled bit buffer. Fields are appended as runs
// of bits and read back in the same order; there are no labels or checks of
// what was written (the labelled network stream is dsBIT_STREAM).
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

/*
  apBIT_BUFFER: a byte block written or read bit by bit, least significant
  bit first (stream bit i is bit i % 8 of byte i / 8). The block is either
  owned (allocated here, freed here, grows on demand) or the caller's (never
  grows: writing past it fails). Failures set a sticky error flag after
  which every read and write does nothing, so a reader checks the flag once
  after a whole record. One thread at a time.
*/
class apBIT_BUFFER {
public:
  apBIT_BUFFER() = default;
  apBIT_BUFFER(const apBIT_BUFFER &other);
  apBIT_BUFFER &operator=(const apBIT_BUFFER &other);
  virtual ~apBIT_BUFFER() { FreeOwned(); }

  // Opening
  // Reads the caller's block from bit `bit`; the block is not copied.
  void OpenRead(const void *data, uint32_t bytes, uint32_t bit);
  // Writes into the caller's block from bit `bit`; it never grows.
  void OpenWrite(void *data, uint32_t bytes, uint32_t bit);
  // Writes into an owned block of at least `bytes` (an owned block already
  // that large is kept), from bit 0.
  void OpenWriteOwned(uint32_t bytes);
  // Reads data from bit `bit`: the caller's block itself with share, else
  // a private copy. Clears the error flag.
  void OpenReadCopy(const void *data, uint32_t bytes, uint32_t bit, bool share);

  // Bits
  // Appends n bits of source starting at its bit srcBit.
  void WriteBits(const void *source, uint32_t n, uint32_t srcBit = 0);
  // Takes n bits into destination starting at its bit dstBit.
  void ReadBits(void *destination, uint32_t n, uint32_t dstBit = 0);
  // Appends the bits another buffer holds (its position's worth, from bit 0).
  void Append(const apBIT_BUFFER &other) { WriteBits(other.data_, other.position_, 0); }
  void AlignWrite();
  void AlignRead();

  // Access
  uint8_t *Data() const { return data_; }
  uint8_t *End() const { return data_ + (uint64_t(position_) + 7) / 8; }
  uint32_t Capacity() const { return capacity_; }
  uint32_t Position() const { return position_; }
  uint32_t UsedBytes() const { return uint32_t((uint64_t(position_) + 7) / 8); }
  void SetPosition(uint32_t bit) { position_ = bit; }
  void ResetPosition() { position_ = 0; }
  bool HasError() const { return error_ != 0; }
  void SetError() { error_ = 1; }
  bool IsWriting() const { return writing_ != 0; }
  bool IsValid() const { return valid_ != 0; }
  bool IsOwned() const { return owned_ != 0; }
  // Reading is possible: opened for reading and no error so far.
  bool CanRead() const { return !writing_ && !error_; }
  // Bits left to read.
  uint64_t BitsLeft() const {
    uint64_t total = uint64_t(capacity_) * 8;
    return position_ < total ? total - position_ : 0;
  }

  // Exchanges every field of two buffers.
  static void Swap(apBIT_BUFFER &a, apBIT_BUFFER &b);

private:
  void FreeOwned();

  uint8_t *data_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t position_ = 0;
  uint8_t writing_ = 0;
  uint8_t owned_ = 0;
  uint8_t error_ = 0;
  uint8_t valid_ = 0;
};

// Typed fields: a value of 1, 2, 4 or 8 bytes as that many bytes' bits, in
// memory order. A read with fewer bits left sets the error flag and leaves
// the value as it was.
template <typename T> void apBitWriteValue(apBIT_BUFFER &buffer, const T &value) {
  static_assert(std::is_trivially_copyable_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8),
                "typed bit fields are 8, 16, 32 or 64 bits wide");
  buffer.WriteBits(&value, uint32_t(sizeof(T) * 8), 0);
}
template <typename T> void apBitReadValue(apBIT_BUFFER &buffer, T &value) {
  static_assert(std::is_trivially_copyable_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8),
                "typed bit fields are 8, 16, 32 or 64 bits wide");
  if (!buffer.CanRead()) return;
  if (buffer.BitsLeft() < sizeof(T) * 8) {
    buffer.SetError();
    return;
  }
  buffer.ReadBits(&value, uint32_t(sizeof(T) * 8), 0);
}

// Ranged 16-bit floats: the value clamped into [lo, hi] (either order) as
// one of 65,536 steps of (hi - lo) / 65,536 above lo, rounded down, the top
// step 65,535. An empty range or a NaN value writes step 0. The reader
// gives lo + (hi - lo) * step / 65,536; a failed read leaves out unchanged.
void apWriteRangedFloat16(apBIT_BUFFER &buffer, float value, float lo, float hi);
void apReadRangedFloat16(apBIT_BUFFER &buffer, float &out, float lo, float hi);

/*
  apBIT_PEEK: up to 64 bits read from an absolute position without moving it.
*/
struct apBIT_PEEK {
  uint64_t value = 0;
  uint8_t count = 0;
};
// count = (to - from) mod 256; the bits [from, from + count) go to the low
// bits of out.value (bits above count keep their contents). A range wider
// than 64 bits, or one past the data, sets the error flag and reads nothing.
void apBitPeek(apBIT_PEEK &out, apBIT_BUFFER &buffer, uint32_t from, uint32_t to);
