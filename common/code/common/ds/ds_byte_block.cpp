// Byte blocks and the nine-byte record.
#include "common/ds/ds_byte_block.h"

#include <cstdlib>
#include <cstring>

#include "common/ap/streams/ap_bit_buffer.h"
#include "common/ap/streams/ap_stream.h"

dsBYTE_BLOCK::dsBYTE_BLOCK(const dsARRAY<uint8_t> &bytes) {
  if (!bytes.IsEmpty()) Assign(bytes.Begin(), bytes.Length());
}

dsBYTE_BLOCK &dsBYTE_BLOCK::operator=(const dsBYTE_BLOCK &other) {
  if (this != &other) Assign(other.data_, other.size_);
  return *this;
}

bool dsBYTE_BLOCK::Assign(const void *buffer, int32_t size) {
  uint8_t *p = Allocate(size);
  if (!p) return size == 0;
  if (size > 0) memcpy(p, buffer, size_t(size));
  return true;
}

void dsBYTE_BLOCK::Attach(void *pointer, int32_t size) {
  Reset();
  data_ = static_cast<uint8_t *>(pointer);
  size_ = size;
}

uint8_t *dsBYTE_BLOCK::Allocate(int32_t size) {
  Reset();
  if (size < 0) return nullptr;
  // malloc(0) may give null or a unique pointer; one byte keeps a zero-size
  // block distinguishable as an owned, empty allocation.
  uint8_t *p = static_cast<uint8_t *>(malloc(size > 0 ? size_t(size) : 1));
  if (!p) return nullptr;
  data_ = p;
  size_ = size;
  owned_ = true;
  return p;
}

void dsBYTE_BLOCK::Reset() {
  if (owned_) free(data_);
  data_ = nullptr;
  size_ = 0;
  owned_ = false;
}

void dsBYTE_BLOCK::WriteBits(apBIT_BUFFER &buffer) const {
  int32_t size = size_;
  buffer.WriteBits(&size, 32, 0);
  if (size_ > 0) buffer.WriteBits(data_, uint32_t(size_) * 8, 0);
}

void dsBYTE_BLOCK::ReadBits(apBIT_BUFFER &buffer) {
  int32_t size = 0;
  apBitReadValue(buffer, size);
  if (!buffer.CanRead()) return;
  // The size comes from the data: it is checked against what the buffer
  // still holds before it decides an allocation.
  if (size < 0 || buffer.BitsLeft() < uint64_t(size) * 8) {
    buffer.SetError();
    Reset();
    return;
  }
  uint8_t *p = Allocate(size);
  if (!p) {
    buffer.SetError();
    return;
  }
  if (size > 0) buffer.ReadBits(p, uint32_t(size) * 8, 0);
}

void dsStreamWriteU64U8(const dsU64U8 &record, apSTREAM *stream) {
  apStreamWrite(stream, &record.value, 8, 8);
  apStreamWrite(stream, &record.extra, 1, 1);
}

void dsStreamReadU64U8(dsU64U8 &record, apSTREAM *stream) {
  apStreamRead(stream, &record.value, 8, 8);
  apStreamRead(stream, &record.extra, 1, 1);
}

dsARRAY<uint8_t> dsNineBytesToArray(const void *address) {
  dsARRAY<uint8_t> out;
  const uint8_t *b = static_cast<const uint8_t *>(address);
  for (int32_t i = 0; i < 9; ++i) out.Add(b[i]);
  return out;
}
