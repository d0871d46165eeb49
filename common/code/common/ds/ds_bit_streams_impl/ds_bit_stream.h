// dsBIT_STREAM: the bit-level reader and writer under every network message
// and replicated value, over a byte buffer that the caller owns. The stream is
// one little-endian bit string: bit i is bit (i mod 8) of byte (i div 8), and a
// value of n bits goes least significant bit first. Also here: the two
// process-wide error texts every failing stream appends to.
#pragma once

#include <cstddef>
#include <cstdint>

// Source names that check texts carry, so that a report points at the layer
// whose check failed.
constexpr const char *dsBIT_STREAM_SOURCE = "common/code/common/ds/ds_bit_streams_impl";
constexpr const char *dsBIT_SERIALIZATION_SOURCE = "common/code/common/ds/ds_bit_serialization";

// Each error text holds at most this many characters; later messages are dropped.
constexpr int dsBIT_STREAM_ERROR_TEXT_MAX = 1024;

/*
 * dsBIT_STREAM
 *
 * A plain value object: a view of a caller buffer plus a bit window and a
 * position. Copying it copies the view, never the bytes; it never allocates,
 * grows or frees the buffer. The first failed operation sets the error flag,
 * which only the caller clears. Every access stays inside the buffer, whatever
 * the position: bytes past the last one are never read or written.
 */
class dsBIT_STREAM {
public:
  // The buffer as the stream sees it.
  struct BYTES {
    uint8_t *data;
    uint32_t count;
    uint8_t *Begin() const { return data; }
    uint8_t *End() const { return data + count; }
    uint32_t Count() const { return count; }
  };

  dsBIT_STREAM();
  // A stream over the whole buffer: window [0, 8 x byteCount), position 0.
  // The window is capped at the largest bit count an int32 holds.
  dsBIT_STREAM(void *bytes, uint32_t byteCount, uint8_t labelMode = 0);

  // Sets the window to bitCapacity bits from bitOffset and rewinds to its start.
  // Refused (false, stream unchanged) when the window does not lie in the buffer.
  bool SetWindow(int32_t bitOffset, int32_t bitCapacity);

  // -------------------------------------------------------------------------
  // State
  // -------------------------------------------------------------------------
  bool IsError() const { return isError != 0; }
  // For a caller that rewinds after a failed write; the stream never clears it.
  void ClearError() { isError = 0; }

  // The whole mode byte, and the label mode in its low two bits (3 acts as 0).
  uint8_t LabelModeByte() const { return labelMode; }
  int LabelMode() const { return (labelMode & 3) == 3 ? 0 : (labelMode & 3); }
  void SetLabelModeByte(uint8_t mode) { labelMode = mode; }
  // Replaces the low two bits, keeping the rest of the byte.
  void SetLabelMode(int mode) { labelMode = static_cast<uint8_t>((labelMode & ~3) | (mode & 3)); }

  BYTES GetBytes() const { return {bytes, byteCount}; }
  int32_t BitOffset() const { return bitOffset; }
  int32_t BitPos() const { return bitPos; }
  int32_t BitCapacity() const { return bitCapacity; }
  // Bits written by a writer or consumed by a reader so far.
  int32_t BitLength() const { return bitPos - bitOffset; }
  int64_t RemainingBits() const { return int64_t(bitOffset) + bitCapacity - bitPos; }
  // Moves the position inside the window [bitOffset, bitOffset + bitCapacity];
  // false and no move when it lies outside.
  bool SetBitPos(int32_t pos);

  bool CanRead(int32_t nBits) const { return nBits >= 0 && RemainingBits() >= nBits; }
  bool CanWrite(int32_t nBits) const { return nBits >= 0 && RemainingBits() >= nBits; }

  // -------------------------------------------------------------------------
  // Bit primitives: a byte takes 0 to 8 bits, a 32-bit word 0 to 32. Reads
  // return 0 on failure; writes return false. Only the low nBits are used.
  // -------------------------------------------------------------------------
  template <typename T> T ReadBits(int32_t nBits);
  template <typename T> bool WriteBits(T value, int32_t nBits);

  // -------------------------------------------------------------------------
  // Whole fields, for the field functions' fast paths: a label and its value
  // gathered into one 64-bit accumulator go to the buffer in one wide access,
  // and a reader takes them from one 64-bit window. 0 to 64 bits; the caller
  // has checked the room. PeekField does not move the position.
  // -------------------------------------------------------------------------
  void PutField(uint64_t bits, int32_t nBits);
  uint64_t PeekField(int32_t nBits) const;
  void Advance(int32_t nBits) { bitPos += nBits; }

  // -------------------------------------------------------------------------
  // Raw copies between memory (from bit offsetBits of it) and the stream.
  // Bits of memory or stream outside the copied range keep their values.
  // -------------------------------------------------------------------------
  bool Read(void *destination, int32_t nBits);
  bool Read(void *destination, int32_t offsetBits, int32_t nBits);
  bool Write(const void *source, int32_t nBits);
  bool Write(const void *source, int32_t offsetBits, int32_t nBits);
  // Appends the bits another stream has written (its window start to its position).
  bool WriteStream(const dsBIT_STREAM &other);
  bool Skip(int32_t nBits);

  // -------------------------------------------------------------------------
  // Errors. Each sets the error flag and appends to the text of its
  // direction; length -1 means up to the zero byte.
  // -------------------------------------------------------------------------
  void SetReadError(const char *text, int32_t length = -1);
  void SetWriteError(const char *text, int32_t length = -1);
  // Formats into 128 characters (the output is cut at 127) and appends it.
  void SetReadErrorF(const char *format, ...) __attribute__((format(printf, 2, 3)));
  // Appends one check line: "- <condition>, file: \"<source>\", line: <n>\n".
  void FailReadCheck(const char *condition, const char *source, int line);
  void FailWriteCheck(const char *condition, const char *source, int line);

  // The process-wide texts, as C strings. Whoever reports them empties them.
  static const char *ReadErrorText();
  static const char *WriteErrorText();
  static void ClearReadErrorText();
  static void ClearWriteErrorText();

private:
  // Position-checked cores shared by the public forms; the caller has checked room.
  uint32_t GetBits(int32_t nBits);
  void PutBits(uint32_t value, int32_t nBits);
  void CopyIn(const uint8_t *source, int64_t offsetBits, int32_t nBits);
  void CopyOut(uint8_t *destination, int64_t offsetBits, int32_t nBits);
  // The failure texts of the two read primitives (width limit, then room).
  void FailReadBits(int32_t nBits, int32_t widthLimit, int line);

  uint8_t isError;
  uint8_t labelMode;
  uint8_t *bytes;
  uint32_t byteCount;
  int32_t bitOffset;
  int32_t bitPos;
  int32_t bitCapacity;
};

// ---------------------------------------------------------------------------
// Hot path, inline: a bounds check, one 64-bit load or read-modify-write and a
// shift. A read takes the 8 bytes from the field's first byte (and the ninth
// only when the field's own last bit lies there); a write merges into the
// buffer's 64-bit words and their successor. Near the end of the buffer both
// fall back to single bytes, so no access ever passes the last byte.
// ---------------------------------------------------------------------------

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the wide-word bit access assumes a little-endian host");

inline uint64_t dsBitsMask(int n) { return n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1; }

// Byte-at-a-time forms for the buffer's last, partial word (ds_bit_stream.cpp):
// they touch exactly the bytes that hold bits [pos, pos + n).
uint64_t dsBitsGetBytes(const uint8_t *buf, uint64_t pos, int n);
void dsBitsPutBytes(uint8_t *buf, uint64_t pos, int n, uint64_t value);

// Reads n (0 to 64) bits at bit position pos of a buffer of byteLimit bytes,
// and writes n bits keeping every other bit. The caller guarantees
// pos + n <= 8 x byteLimit; nothing outside [buf, buf + byteLimit) is touched.
[[gnu::always_inline]] inline uint64_t dsBitsGet(const uint8_t *buf, size_t byteLimit, uint64_t pos, int n) {
  if (n <= 0) return 0;
  const size_t first = size_t(pos >> 3);
  const int shift = int(pos & 7);
  if (first + 8 > byteLimit) [[unlikely]]
    return dsBitsGetBytes(buf, pos, n);
  uint64_t word;
  __builtin_memcpy(&word, buf + first, 8);
  uint64_t v = word >> shift;
  // Past the 8 bytes only when the field's own last bit lies there.
  if (shift + n > 64) [[unlikely]]
    v |= uint64_t(buf[first + 8]) << (64 - shift);
  return v & dsBitsMask(n);
}

// Writing works on the 64-bit words of the buffer counted from its first
// byte, so consecutive fields merge into the very word the previous field
// stored: the load is served by store forwarding. An unaligned word at the
// field's own byte would overlap the previous store only partly, and a
// partial overlap waits for that store to reach the cache, once per field.
[[gnu::always_inline]] inline void dsBitsPut(uint8_t *buf, size_t byteLimit, uint64_t pos, int n, uint64_t value) {
  if (n <= 0) return;
  value &= dsBitsMask(n);
  const size_t word = size_t(pos >> 6) * 8;
  const int shift = int(pos & 63);
  if (word + 16 > byteLimit) [[unlikely]] {  // within the last two words: byte by byte
    dsBitsPutBytes(buf, pos, n, value);
    return;
  }
  uint64_t w;
  __builtin_memcpy(&w, buf + word, 8);
  w = (w & ~(dsBitsMask(n) << shift)) | (value << shift);
  __builtin_memcpy(buf + word, &w, 8);
  if (shift + n > 64) {  // the top bits spill into the next word
    const int rest = shift + n - 64;
    __builtin_memcpy(&w, buf + word + 8, 8);
    w = (w & ~dsBitsMask(rest)) | (value >> (64 - shift));
    __builtin_memcpy(buf + word + 8, &w, 8);
  }
}

[[gnu::always_inline]] inline void dsBIT_STREAM::PutField(uint64_t bits, int32_t nBits) {
  dsBitsPut(bytes, byteCount, uint64_t(bitPos), nBits, bits);
  bitPos += nBits;
}

[[gnu::always_inline]] inline uint64_t dsBIT_STREAM::PeekField(int32_t nBits) const {
  return dsBitsGet(bytes, byteCount, uint64_t(bitPos), nBits);
}

inline uint32_t dsBIT_STREAM::GetBits(int32_t nBits) {
  const uint32_t v = uint32_t(dsBitsGet(bytes, byteCount, uint64_t(bitPos), nBits));
  bitPos += nBits;
  return v;
}

inline void dsBIT_STREAM::PutBits(uint32_t value, int32_t nBits) {
  dsBitsPut(bytes, byteCount, uint64_t(bitPos), nBits, value);
  bitPos += nBits;
}

template <> inline uint8_t dsBIT_STREAM::ReadBits<uint8_t>(int32_t nBits) {
  if (nBits > 8 || !CanRead(nBits)) [[unlikely]] {
    FailReadBits(nBits, 8, 1240);
    return 0;
  }
  return uint8_t(GetBits(nBits));
}

template <> inline uint32_t dsBIT_STREAM::ReadBits<uint32_t>(int32_t nBits) {
  if (nBits > 32 || !CanRead(nBits)) [[unlikely]] {
    FailReadBits(nBits, 32, 1270);
    return 0;
  }
  return GetBits(nBits);
}

// A byte widened to 9..16 bits carries zeros above bit 7.
template <> inline bool dsBIT_STREAM::WriteBits<uint8_t>(uint8_t value, int32_t nBits) {
  if (nBits > 16 || !CanWrite(nBits)) [[unlikely]] {
    FailWriteCheck("nBits > STORAGE::WORD_N_BITS || !CanWrite(nBits)", dsBIT_STREAM_SOURCE, 741);
    return false;
  }
  PutBits(value, nBits);
  return true;
}

template <> inline bool dsBIT_STREAM::WriteBits<uint32_t>(uint32_t value, int32_t nBits) {
  if (nBits > 32 || !CanWrite(nBits)) [[unlikely]] {
    FailWriteCheck("nBits > STORAGE::DWORD_N_BITS || !CanWrite(nBits)", dsBIT_STREAM_SOURCE, 728);
    return false;
  }
  PutBits(value, nBits);
  return true;
}
