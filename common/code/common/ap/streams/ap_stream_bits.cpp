// apSTREAM_BITS: packing and unpacking booleans.
#include "common/ap/streams/ap_stream_bits.h"

apSTREAM_BITS::apSTREAM_BITS(apSTREAM *stream, bool writing)
    : stream_(stream), writing_(writing), count_(0), cursor_(0) {
  if (writing_) {
    bytes_.Reserve(4);
    return;
  }
  stream_->Read(&count_, 2, 2);
  bytes_.Resize((static_cast<int32_t>(count_) + 7) / 8);  // zero-filled
  stream_->Read(bytes_.Begin(), bytes_.Length(), 1);
}

apSTREAM_BITS::~apSTREAM_BITS() = default;

void apSTREAM_BITS::WriteBool(bool value) {
  // A 65,536th boolean would wrap the 16-bit count and corrupt the reader.
  if (!writing_ || cursor_ >= kMaxBools) {
    stream_->SetErrorFlags(apSTREAM_ERR_WRITE);
    return;
  }
  int32_t i = cursor_++;
  if (i / 8 + 1 > bytes_.Length()) bytes_.Resize(i / 8 + 1);
  if (value) bytes_[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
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
  stream_->Write(bytes_.Begin(), (cursor_ + 7) / 8, 1);
}
