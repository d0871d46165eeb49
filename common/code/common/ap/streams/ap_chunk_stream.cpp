// apCHUNK_STREAM: reading and writing one chunk of the outermost stream.
#include "common/ap/streams/ap_chunk_stream.h"

#include <algorithm>

apCHUNK_STREAM::apCHUNK_STREAM() : parent_(nullptr), token_(-1) {}

apCHUNK_STREAM::~apCHUNK_STREAM() {
  // A child destroyed while attached gives its parent back.
  if (parent_ && parent_->subStreamToken_ == token_) parent_->EndSubStream(this);
}

void apCHUNK_STREAM::Attach(apSTREAM *parent, int32_t token, int32_t flags) {
  ResetForOpen(flags | (parent->GetFlags() & apSTREAM_SWAP_BYTES));
  SetCacheSize(0);
  parent_ = parent;
  token_ = token;
}

const char *apCHUNK_STREAM::GetName() { return parent_ ? parent_->GetName() : apSTREAM::GetName(); }

template <typename F>
void apCHUNK_STREAM::OnParent(F &&f) {
  int32_t saved = parent_->subStreamToken_;
  parent_->subStreamToken_ = -1;
  f(parent_);
  parent_->subStreamToken_ = saved;
}

void apCHUNK_STREAM::BeginSubStream(uint16_t id, apCHUNK_STREAM *child) {
  if (!parent_) {
    flags_ |= apSTREAM_ERR_WRITE;
    return;
  }
  OnParent([&](apSTREAM *p) { p->BeginChunk(id, &child->record_); });
  position_ += apSTREAM_CHUNK_HEADER_BYTES;
  size_ = std::max(size_, position_);
  child->Attach(parent_, NextSubStreamToken(), apSTREAM_WRITE);
}

void apCHUNK_STREAM::BeginChunk(uint16_t id, apSTREAM_CHUNK *record) {
  if (!parent_) {
    flags_ |= apSTREAM_ERR_WRITE;
    return;
  }
  position_ += apSTREAM_CHUNK_HEADER_BYTES;
  size_ = std::max(size_, position_);
  parent_->BeginChunk(id, record);
}

void apCHUNK_STREAM::EndChunk(apSTREAM_CHUNK *record) {
  if (parent_) parent_->EndChunk(record);
}

bool apCHUNK_STREAM::OpenSubStream(apCHUNK_STREAM *child) {
  if (!parent_) {
    flags_ |= apSTREAM_ERR_EOF;
    return false;
  }
  uint16_t id = 0xFFFF;
  OnParent([&](apSTREAM *p) { id = p->ReadChunkHeader(&child->record_); });
  position_ += apSTREAM_CHUNK_HEADER_BYTES;
  child->Attach(parent_, NextSubStreamToken(), apSTREAM_READ);
  if (id == 0xFFFF) {
    EndSubStream(child);
    return false;
  }
  // A grandchild must end inside this chunk.
  int64_t payloadStart = static_cast<int64_t>(child->record_.start) + apSTREAM_CHUNK_HEADER_BYTES;
  if (child->record_.end < payloadStart || child->record_.end > record_.end) {
    flags_ |= apSTREAM_ERR_EOF;
    EndSubStream(child);
    return false;
  }
  child->size_ = child->record_.end - parent_->GetPosition();
  return true;
}

void apCHUNK_STREAM::SkipSubStream(apCHUNK_STREAM *child) {
  if (!parent_) return;
  // The grandchild's end offset is absolute in the outermost stream.
  parent_->SkipChunk(&child->record_);
  position_ = parent_->GetPosition() - PayloadStart();
}

void apCHUNK_STREAM::EndSubStream(apCHUNK_STREAM *child) {
  if (parent_) {
    if (child->HasFlags(apSTREAM_WRITE)) OnParent([&](apSTREAM *p) { p->EndChunk(&child->record_); });
    position_ = parent_->GetPosition() - PayloadStart();
    if (HasFlags(apSTREAM_WRITE)) size_ = std::max(size_, position_);
  }
  child->parent_ = nullptr;
  child->token_ = -1;
  child->Close();
}

void apCHUNK_STREAM::SeekRaw(int64_t position) {
  if (!parent_) {
    flags_ |= apSTREAM_ERR_WRITE;
    return;
  }
  parent_->SeekTo(PayloadStart() + position);
  flags_ &= ~apSTREAM_ERR_EOF;
}

void apCHUNK_STREAM::ReadRaw(void *buffer, int32_t bytes) {
  if (!parent_) {
    flags_ |= apSTREAM_ERR_EOF;
    return;
  }
  // Reads stop at the end of the chunk: the bytes after it belong to the
  // next chunk, not to this one.
  int64_t left = size_ - position_;
  int32_t n = bytes;
  if (left < bytes) {
    flags_ |= apSTREAM_ERR_EOF;
    n = left > 0 ? static_cast<int32_t>(left) : 0;
  }
  if (n <= 0) return;
  bool hadEof = parent_->HasFlags(apSTREAM_ERR_EOF);
  parent_->Read(buffer, n, 1);
  if (!hadEof && parent_->HasFlags(apSTREAM_ERR_EOF)) flags_ |= apSTREAM_ERR_EOF;
}

void apCHUNK_STREAM::WriteRaw(const void *buffer, int32_t bytes) {
  if (!parent_) {
    flags_ |= apSTREAM_ERR_WRITE;
    return;
  }
  parent_->WriteRaw(buffer, bytes);
  parent_->position_ += bytes;
  if (parent_->position_ > parent_->size_) parent_->size_ = parent_->position_;
  if (parent_->HasFlags(apSTREAM_ERR_WRITE)) flags_ |= apSTREAM_ERR_WRITE;
}

void apCHUNK_STREAM::OnTruncate() {
  if (!parent_) return;
  parent_->size_ = parent_->position_;
  parent_->OnTruncate();
}
