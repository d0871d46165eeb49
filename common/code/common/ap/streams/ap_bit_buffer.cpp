// The bit buffer: opening modes, the growth of owned blocks, and the bit
// copies in both directions.
#include "common/ap/streams/ap_bit_buffer.h"

#include <bit>

#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "common/ds/ds_bit_array.h"

namespace {

// Fields of up to 56 bits from bit 0 of their source move as one masked
// 64-bit load and store when eight bytes from the field's first byte lie in
// the block: LSB-first bit order is the little-endian word order.
constexpr bool kWordPath = std::endian::native == std::endian::little;
constexpr uint32_t kWordPathBits = 56;

// The first `bytes` bytes of p as the low bytes of a word, built from loads
// of constant size into registers (a variable-length memcpy is a library
// call, and partial stores into a stack word stall the reload).
template <typename T> inline uint64_t Load(const uint8_t *p) {
  T v;
  memcpy(&v, p, sizeof(T));
  return v;
}
inline uint64_t LoadLow(const void *source, uint32_t bytes) {
  const uint8_t *p = static_cast<const uint8_t *>(source);
  switch (bytes) {
    case 1: return p[0];
    case 2: return Load<uint16_t>(p);
    case 3: return Load<uint16_t>(p) | (uint64_t(p[2]) << 16);
    case 4: return Load<uint32_t>(p);
    case 5: return Load<uint32_t>(p) | (uint64_t(p[4]) << 32);
    case 6: return Load<uint32_t>(p) | (Load<uint16_t>(p + 4) << 32);
    case 7: return Load<uint32_t>(p) | (Load<uint16_t>(p + 4) << 32) | (uint64_t(p[6]) << 48);
    default: return 0;
  }
}

inline void StoreLow(void *p, uint64_t v, uint32_t bytes) {
  switch (bytes) {
    case 1: memcpy(p, &v, 1); break;
    case 2: memcpy(p, &v, 2); break;
    case 3: memcpy(p, &v, 3); break;
    case 4: memcpy(p, &v, 4); break;
    case 5: memcpy(p, &v, 5); break;
    case 6: memcpy(p, &v, 6); break;
    case 7: memcpy(p, &v, 7); break;
    default: break;
  }
}

uint8_t *AllocBlock(uint64_t bytes) {
  if (bytes == 0) return nullptr;
  return static_cast<uint8_t *>(apMalloc(size_t(bytes), __FILE__, __LINE__, "apBIT_BUFFER"));
}

}  // namespace

void apBIT_BUFFER::FreeOwned() {
  if (owned_ && data_) apFree(data_);
  if (owned_) {
    data_ = nullptr;
    capacity_ = 0;
  }
  owned_ = 0;
}

apBIT_BUFFER::apBIT_BUFFER(const apBIT_BUFFER &other) { *this = other; }

apBIT_BUFFER &apBIT_BUFFER::operator=(const apBIT_BUFFER &other) {
  if (this == &other) return *this;
  FreeOwned();
  data_ = nullptr;
  capacity_ = 0;
  position_ = 0;
  writing_ = error_ = valid_ = 0;
  if (!other.valid_) return *this;
  writing_ = other.writing_;
  position_ = other.position_;
  error_ = other.error_;
  valid_ = 1;
  if (other.capacity_ != 0) {
    data_ = AllocBlock(other.capacity_);
    if (!data_) {
      error_ = 1;
      return *this;
    }
    memcpy(data_, other.data_, other.capacity_);
    capacity_ = other.capacity_;
    owned_ = 1;
  }
  return *this;
}

void apBIT_BUFFER::OpenRead(const void *data, uint32_t bytes, uint32_t bit) {
  FreeOwned();
  data_ = static_cast<uint8_t *>(const_cast<void *>(data));
  capacity_ = bytes;
  position_ = bit;
  writing_ = 0;
  error_ = 0;
  valid_ = 1;
}

void apBIT_BUFFER::OpenWrite(void *data, uint32_t bytes, uint32_t bit) {
  FreeOwned();
  data_ = static_cast<uint8_t *>(data);
  capacity_ = bytes;
  position_ = bit;
  writing_ = 1;
  error_ = 0;
  valid_ = 1;
}

void apBIT_BUFFER::OpenWriteOwned(uint32_t bytes) {
  if (!owned_ || capacity_ < bytes) {
    FreeOwned();
    data_ = AllocBlock(bytes);
    capacity_ = data_ ? bytes : 0;
    owned_ = 1;
  }
  position_ = 0;
  writing_ = 1;
  error_ = (bytes != 0 && !data_) ? 1 : 0;
  valid_ = 1;
}

void apBIT_BUFFER::OpenReadCopy(const void *data, uint32_t bytes, uint32_t bit, bool share) {
  FreeOwned();
  error_ = 0;
  if (share) {
    data_ = static_cast<uint8_t *>(const_cast<void *>(data));
    capacity_ = bytes;
  } else {
    data_ = AllocBlock(bytes);
    capacity_ = data_ ? bytes : 0;
    owned_ = data_ ? 1 : 0;
    if (data_) memcpy(data_, data, bytes);
    else if (bytes) error_ = 1;
  }
  position_ = bit;
  writing_ = 0;
  valid_ = 1;
}

void apBIT_BUFFER::WriteBits(const void *source, uint32_t n, uint32_t srcBit) {
  if (error_ || !writing_) return;
  uint64_t needed = (uint64_t(position_) + n + 7) / 8;
  if (needed > capacity_) {
    if (!owned_) {
      error_ = 1;
      return;
    }
    // The smallest power of two above what is needed (8 needed: 16).
    uint64_t grown = 1;
    while (grown <= needed) grown <<= 1;
    if (grown > 0xFFFFFFFFull) {
      error_ = 1;
      return;
    }
    uint8_t *block = AllocBlock(grown);
    if (!block) {
      error_ = 1;
      return;
    }
    if (data_) memcpy(block, data_, capacity_);
    FreeOwned();
    data_ = block;
    capacity_ = uint32_t(grown);
    owned_ = 1;
  }
  if (kWordPath && srcBit == 0 && n <= kWordPathBits && (position_ >> 3) + 8 <= uint64_t(capacity_)) {
    uint64_t v = LoadLow(source, (n + 7) / 8);
    uint64_t fieldMask = (uint64_t(1) << n) - 1;
    uint32_t shift = position_ & 7;
    uint8_t *d = data_ + (position_ >> 3);
    uint64_t w;
    if (owned_) {
      // Past the position an owned block holds nothing yet: only the bits
      // below it in the first byte are kept, which also spares the 64-bit
      // reload of what the previous field just stored.
      w = uint64_t(d[0] & ((1u << shift) - 1)) | ((v & fieldMask) << shift);
    } else {
      memcpy(&w, d, 8);
      w = (w & ~(fieldMask << shift)) | ((v & fieldMask) << shift);
    }
    memcpy(d, &w, 8);
    position_ += n;
    return;
  }
  if (n) dsCopyBits(data_, position_, source, srcBit, n);
  position_ += n;
}

void apBIT_BUFFER::ReadBits(void *destination, uint32_t n, uint32_t dstBit) {
  if (writing_ || error_) return;
  if (uint64_t(position_) + n > uint64_t(capacity_) * 8) {
    error_ = 1;
    return;
  }
  if (kWordPath && dstBit == 0 && n <= kWordPathBits && (position_ >> 3) + 8 <= uint64_t(capacity_)) {
    uint64_t w;
    memcpy(&w, data_ + (position_ >> 3), 8);
    uint64_t fieldMask = (uint64_t(1) << n) - 1;
    uint64_t v = (w >> (position_ & 7)) & fieldMask;
    // Bits of the destination's last byte above the field keep their contents.
    uint32_t bytes = (n + 7) / 8;
    uint64_t old = LoadLow(destination, bytes);
    v |= old & ~fieldMask & ((uint64_t(1) << (bytes * 8)) - 1);
    StoreLow(destination, v, bytes);
    position_ += n;
    return;
  }
  if (n) dsCopyBits(destination, dstBit, data_, position_, n);
  position_ += n;
}

void apBIT_BUFFER::AlignWrite() {
  uint32_t r = position_ % 8;
  if (r == 0) return;
  static const uint8_t zero = 0;
  WriteBits(&zero, 8 - r, 0);
}

void apBIT_BUFFER::AlignRead() {
  uint32_t r = position_ % 8;
  if (r == 0 || writing_ || error_) return;
  if (uint64_t(position_) + (8 - r) > uint64_t(capacity_) * 8) {
    error_ = 1;
    return;
  }
  position_ += 8 - r;
}

void apBIT_BUFFER::Swap(apBIT_BUFFER &a, apBIT_BUFFER &b) {
  auto exchange = [](auto &x, auto &y) {
    auto t = x;
    x = y;
    y = t;
  };
  exchange(a.data_, b.data_);
  exchange(a.capacity_, b.capacity_);
  exchange(a.position_, b.position_);
  exchange(a.writing_, b.writing_);
  exchange(a.owned_, b.owned_);
  exchange(a.error_, b.error_);
  exchange(a.valid_, b.valid_);
}

void apBitPeek(apBIT_PEEK &out, apBIT_BUFFER &buffer, uint32_t from, uint32_t to) {
  out.count = uint8_t((to - from) & 0xFF);
  if (!buffer.CanRead()) return;
  // The value holds 64 bits: a wider range cannot be honoured.
  if (out.count > 64 || uint64_t(from) + out.count > uint64_t(buffer.Capacity()) * 8) {
    buffer.SetError();
    return;
  }
  if (out.count) dsCopyBits(&out.value, 0, buffer.Data(), from, out.count);
}

void apWriteRangedFloat16(apBIT_BUFFER &buffer, float value, float lo, float hi) {
  const float low = lo < hi ? lo : hi, high = lo < hi ? hi : lo;
  if (value < low) value = low;
  if (value > high) value = high;
  const float q = (value - lo) * 65536.0f / (hi - lo);
  // An empty range divides 0 by 0; NaN fails every comparison, so it is
  // caught here before the conversion, which would be undefined for it.
  uint16_t step = 0;
  if (q >= 65536.0f) step = 65535;
  else if (q > 0) step = uint16_t(q);
  apBitWriteValue(buffer, step);
}

void apReadRangedFloat16(apBIT_BUFFER &buffer, float &out, float lo, float hi) {
  uint16_t step;
  if (!buffer.CanRead()) return;
  if (buffer.BitsLeft() < 16) {
    buffer.SetError();
    return;
  }
  buffer.ReadBits(&step, 16, 0);
  out = lo + (hi - lo) * float(step) / 65536.0f;
}
