// apRANGE_STREAM: positioned reads of a window of the parent stream.
#include "common/ap/streams/ap_range_stream.h"

#include "common/ap/streams/ap_stream_alloc.h"
#include "common/ap/threads/ap_sync.h"

#include <algorithm>
#include <cstring>

apRANGE_STREAM::apRANGE_STREAM(apSTREAM *parent, int64_t start, int64_t end, const char *name, osCRITICAL_SECTION *lock)
    : parent_(parent), lock_(lock), start_(start), end_(std::max(start, end)), rawPosition_(start), name_(nullptr) {
  ResetForOpen(apSTREAM_READ);
  size_ = end_ - start_;
  if (name && *name) {
    size_t n = std::strlen(name) + 1;
    name_ = static_cast<char *>(apStreamAlloc(n));
    std::memcpy(name_, name, n);
  }
}

apRANGE_STREAM::~apRANGE_STREAM() { apStreamFree(name_); }

bool apRANGE_STREAM::IsEof() {
  if (parent_->GetPosition() >= end_) return true;
  return parent_->IsEof();
}

const char *apRANGE_STREAM::GetName() { return name_ ? name_ : "<unknown>"; }

void apRANGE_STREAM::SeekRaw(int64_t position) {
  rawPosition_ = std::min(start_ + std::max<int64_t>(position, 0), end_);
  flags_ &= ~apSTREAM_ERR_EOF;
}

void apRANGE_STREAM::ReadRaw(void *buffer, int32_t bytes) {
  int64_t n = std::min<int64_t>(bytes, end_ - rawPosition_);
  if (n < bytes) flags_ |= apSTREAM_ERR_EOF;
  if (n < 1) return;
  if (lock_) osEnterCriticalSection(lock_);
  parent_->SeekTo(rawPosition_);
  bool hadEof = parent_->HasFlags(apSTREAM_ERR_EOF);
  parent_->Read(buffer, static_cast<int32_t>(n), 1);
  if (!hadEof && parent_->HasFlags(apSTREAM_ERR_EOF)) flags_ |= apSTREAM_ERR_EOF;
  rawPosition_ = parent_->GetPosition();
  if (lock_) osLeaveCriticalSection(lock_);
}

void apRANGE_STREAM::WriteRaw(const void *, int32_t) { flags_ |= apSTREAM_ERR_WRITE; }
