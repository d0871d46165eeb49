// apSTREAM_BITS: packing and unpacking booleans.
#include "common/ap/ap_stream_bits.h"

#include "common/ap/ap_stream_alloc.h"

#include <cstring>

apSTREAM_BITS::apSTREAM_BITS(apSTREAM *stream, bool writing)
    : stream_(stream), writing_(writing), count_(0), cursor_(0), bytes_(nullptr), byteCount_(0), byteCapacity_(0) {
  if (writing_) {
    Grow(4);
    return;
  }
  stream_->Read(&count_, 2, 2);
  int32_t n = (static_cast<int32_t>(count_) + 7) / 8;
  if (Grow(n)) {
    std::memset(bytes_, 0, static_cast<size_t>(n));
    stream_->Read(bytes_, n, 1);
    byteCount_ = n;
  } else {
    count_ = 0;
  }
}

apSTREAM_BITS::~apSTREAM_BITS() { apStreamFree(bytes_); }

bool apSTREAM_BITS::Grow(int32_t bytes) {
  if (bytes <= byteCapacity_) return true;
  int32_t want = bytes < 2 * byteCapacity_ ? 2 * byteCapacity_ : bytes;
  unsigned char *grown = static_cast<unsigned char *>(apStreamRealloc(bytes_, static_cast<size_t>(want)));
  if (!grown) return false;
  bytes_ = grown;
  byteCapacity_ = want;
  return true;
}

void apSTREAM_BITS::WriteBool(bool value) {
  // A 65,536th boolean would wrap the 16-bit count and corrupt the reader.
  if (!writing_ || cursor_ >= kMaxBools) {
    stream_->SetErrorFlags(apSTREAM_ERR_WRITE);
    return;
  }
  int32_t i = cursor_++;
  int32_t need = i / 8 + 1;
  if (need > byteCount_) {
    if (!Grow(need)) {
      stream_->SetErrorFlags(apSTREAM_ERR_WRITE);
      --cursor_;
      return;
    }
    std::memset(bytes_ + byteCount_, 0, static_cast<size_t>(need - byteCount_));
    byteCount_ = need;
  }
  if (value) bytes_[i / 8] |= static_cast<unsigned char>(1u << (i % 8));
}

bool apSTREAM_BITS::ReadBool() {
  if (writing_ || cursor_ >= count_) return false;
  int32_t i = cursor_++;
  return (bytes_[i / 8] >> (i % 8)) & 1;
}

void apSTREAM_BITS::Flush() {
  if (!writing_) return;
  uint16_t count = static_cast<uint16_t>(cursor_);
  stream_->Write(&count, 2, 2);
  stream_->Write(bytes_, (cursor_ + 7) / 8, 1);
}
