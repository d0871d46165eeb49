// dsBYTE_BLOCK, a small owned-or-borrowed run of bytes with its bit-buffer
// form, and a nine-byte {u64, u8} record in stream and byte-array form.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"

class apBIT_BUFFER;
class apSTREAM;

/*
  dsBYTE_BLOCK: bytes that the block either owns (from the C library heap,
  freed here) or borrows (Attach: never freed here).
*/
class dsBYTE_BLOCK {
public:
  dsBYTE_BLOCK() = default;
  dsBYTE_BLOCK(const void *buffer, int32_t size) { Assign(buffer, size); }
  explicit dsBYTE_BLOCK(const dsARRAY<uint8_t> &bytes);
  dsBYTE_BLOCK(const dsBYTE_BLOCK &other) { Assign(other.data_, other.size_); }
  dsBYTE_BLOCK &operator=(const dsBYTE_BLOCK &other);
  ~dsBYTE_BLOCK() { Reset(); }

  // Contents
  // An owned copy of size bytes; false (and empty) when the heap refuses.
  bool Assign(const void *buffer, int32_t size);
  // Refers to the caller's bytes without owning them.
  void Attach(void *pointer, int32_t size);
  // size uninitialised owned bytes; null (and empty) when the heap refuses.
  uint8_t *Allocate(int32_t size);
  void Reset();

  // Access
  uint8_t *Data() const { return data_; }
  int32_t Size() const { return size_; }
  bool IsOwned() const { return owned_; }

  // Bit-buffer form: the size as a 32-bit field, then the bytes.
  void WriteBits(apBIT_BUFFER &buffer) const;
  // Reads that form back. A size whose bytes are not all left in the buffer
  // (or a negative one) sets the buffer's error flag before anything is
  // allocated and leaves the block empty.
  void ReadBits(apBIT_BUFFER &buffer);

private:
  uint8_t *data_ = nullptr;
  int32_t size_ = 0;
  bool owned_ = false;
};

/*
  dsU64U8: an 8-byte value and a 1-byte value, nine bytes without padding
  in its stream and array forms.
*/
struct dsU64U8 {
  uint64_t value = 0;
  uint8_t extra = 0;
};
// The 8-byte value as one element (a byte-swapping stream turns it whole),
// then the byte.
void dsStreamWriteU64U8(const dsU64U8 &record, apSTREAM *stream);
void dsStreamReadU64U8(dsU64U8 &record, apSTREAM *stream);
// Copies of the nine bytes at address, in order.
dsARRAY<uint8_t> dsNineBytesToArray(const void *address);
