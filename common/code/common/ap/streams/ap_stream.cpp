// apSTREAM base: reading through the cache, writing with byte swapping, the
// chunk table and child-stream attachment, and the process-wide spare cache.
#include "common/ap/streams/ap_stream.h"

#include "common/ap/threads/ap_atomic.h"
#include "common/ap/streams/ap_chunk_stream.h"
#include "common/ap/streams/ap_stream_alloc.h"
#include "platform/os/plat_os.h"

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------
// Spare cache block and per-thread swap scratch
// ---------------------------------------------------------------------------

namespace {

// One spare cache block for the whole process, so opening and closing many
// read streams does not allocate each time.
platMUTEX &SpareLock() {
  static platMUTEX *lock = new platMUTEX();  // never destroyed: used at shutdown
  return *lock;
}
apSTREAM_CACHE *g_spareCache = nullptr;

// Scratch for swapped writes, so the caller's buffer is never modified.
struct SWAP_SCRATCH {
  unsigned char *bytes = nullptr;
  int32_t capacity = 0;
  ~SWAP_SCRATCH() { apStreamFree(bytes); }
  unsigned char *Get(int32_t n) {
    if (n > capacity) {
      int32_t want = std::max(n, 1024);
      unsigned char *grown = static_cast<unsigned char *>(apStreamRealloc(bytes, static_cast<size_t>(want)));
      if (!grown) return nullptr;
      bytes = grown;
      capacity = want;
    }
    return bytes;
  }
};
thread_local SWAP_SCRATCH t_swapScratch;

// Tokens only tell which child is attached, so a plain generator will do.
uint32_t g_tokenSeed = 0;

}  // namespace

void apStreamFreeSpareCache() {
  SpareLock().Lock();
  apStreamFree(g_spareCache);
  g_spareCache = nullptr;
  SpareLock().Unlock();
}

void dsSwapBytes(void *buffer, int32_t bytes, int32_t elementSize) {
  if (elementSize < 2 || bytes <= 0) return;
  unsigned char *p = static_cast<unsigned char *>(buffer);
  int32_t elements = bytes / elementSize;
  for (int32_t i = 0; i < elements; ++i, p += elementSize) std::reverse(p, p + elementSize);
}

// ---------------------------------------------------------------------------
// Life
// ---------------------------------------------------------------------------

apSTREAM::apSTREAM()
    : refCount_(1), position_(0), size_(0), cache_(nullptr), subStreamToken_(-1), flags_(0) {}

apSTREAM::~apSTREAM() { apStreamFree(cache_); }

void apSTREAM::AddRef() { apAtomicIncrement(&refCount_); }

void apSTREAM::Release() {
  if (apAtomicDecrement(&refCount_) <= 0) delete this;
}

void apSTREAM::ResetForOpen(int32_t flags) {
  flags_ = flags;
  position_ = size_ = 0;
  chunks_.Clear();
}

int32_t apSTREAM::NextSubStreamToken() {
  g_tokenSeed = g_tokenSeed * 214013u + 2531011u;
  return static_cast<int32_t>((g_tokenSeed >> 16) & 0x7FFF);
}

// ---------------------------------------------------------------------------
// Default operations
// ---------------------------------------------------------------------------

bool apSTREAM::HasRoom(int32_t) { return true; }
bool apSTREAM::IsEof() { return position_ >= size_; }
void apSTREAM::Flush() {}
const char *apSTREAM::GetName() { return "<unknown>"; }

void apSTREAM::PatchChunksAndReset() {
  for (int32_t i = 0; i < chunks_.Length(); ++i) {
    position_ = static_cast<int64_t>(chunks_[i].start) + 2;
    if (!cache_) SeekRaw(position_);
    int32_t end = chunks_[i].end;
    Write(&end, 4, 4);
  }
  Flush();
  chunks_.Clear();
  SetCacheSize(0);
  flags_ = 0;
  size_ = position_ = 0;
}

bool apSTREAM::Close() {
  bool ok = (flags_ & apSTREAM_ERR_WRITE) == 0;
  PatchChunksAndReset();
  return ok;
}

void apSTREAM::SetCacheSize(int32_t bytes) {
  int32_t want = 0;
  if ((flags_ & apSTREAM_READ) && !(flags_ & apSTREAM_WRITE)) want = bytes < 0 ? apSTREAM_DEFAULT_CACHE : bytes;

  SpareLock().Lock();
  if (cache_ && cache_->capacity != want) {
    // Of two candidates for the spare slot the larger one stays.
    if (!g_spareCache) {
      g_spareCache = cache_;
    } else if (g_spareCache->allocated < cache_->allocated) {
      apStreamFree(g_spareCache);
      g_spareCache = cache_;
    } else {
      apStreamFree(cache_);
    }
    cache_ = nullptr;
    if (want == 0) SeekRaw(position_);
  }
  if (want != 0 && !cache_) {
    if (g_spareCache && g_spareCache->allocated >= want) {
      cache_ = g_spareCache;
      g_spareCache = nullptr;
    } else {
      cache_ = static_cast<apSTREAM_CACHE *>(apStreamAlloc(sizeof(apSTREAM_CACHE) + static_cast<size_t>(want)));
      if (cache_) cache_->allocated = want;
      else flags_ |= apSTREAM_ERR_WRITE;
    }
    if (cache_) {
      cache_->capacity = want;
      cache_->start = 0;
      cache_->count = 0;
    }
  }
  SpareLock().Unlock();
}

void apSTREAM::ReadRest(void *buffer) {
  int64_t rest = size_ - position_;
  if (rest <= 0) return;
  // Streams that hold more than 2 GiB are read in pieces.
  unsigned char *out = static_cast<unsigned char *>(buffer);
  while (rest > 0) {
    int32_t n = static_cast<int32_t>(std::min<int64_t>(rest, 0x40000000));
    Read(out, n, 1);
    out += n;
    rest -= n;
  }
}

// ---------------------------------------------------------------------------
// Reading and writing
// ---------------------------------------------------------------------------

void apSTREAM::Read(void *buffer, int32_t bytes, int32_t elementSize) {
  if (bytes <= 0) return;
  if (!cache_) {
    ReadRaw(buffer, bytes);
    position_ += bytes;
  } else {
    bool past = position_ + bytes > size_;
    if (past) {
      flags_ |= apSTREAM_ERR_EOF;
      int64_t left = size_ - position_;
      bytes = left > 0 ? static_cast<int32_t>(left) : 0;
    }
    if (bytes <= 0) return;
    ReadCached(static_cast<unsigned char *>(buffer), bytes);
    // The refill's raw seek clears the end flag; the short read still counts.
    if (past) flags_ |= apSTREAM_ERR_EOF;
  }
  if ((flags_ & apSTREAM_SWAP_BYTES) && elementSize >= 2) dsSwapBytes(buffer, bytes, elementSize);
}

void apSTREAM::ReadCached(unsigned char *out, int32_t n) {
  apSTREAM_CACHE *c = cache_;
  unsigned char *data = c->Data();
  // Bytes already in the cache.
  if (position_ >= c->start && position_ < c->start + c->count) {
    int32_t take = static_cast<int32_t>(std::min<int64_t>(n, c->start + c->count - position_));
    std::memcpy(out, data + (position_ - c->start), static_cast<size_t>(take));
    position_ += take;
    out += take;
    n -= take;
  }
  if (n <= 0) return;

  constexpr int32_t kLookBehind = 16;
  if (n > c->capacity - kLookBehind) {
    // Large reads go straight to the caller; the tail stays as look-behind.
    SeekRaw(position_);
    ReadRaw(out, n);
    position_ += n;
    int32_t keep = std::min(n, std::min(kLookBehind, c->allocated));
    std::memcpy(data, out + n - keep, static_cast<size_t>(keep));
    c->start = position_ - keep;
    c->count = keep;
    return;
  }

  // Refill, keeping up to 16 bytes before the position so that the frequent
  // short step back (a chunk header, a tag) is still served from the cache.
  int32_t keep = 0;
  if (c->start < position_ && position_ <= c->start + c->count)
    keep = static_cast<int32_t>(std::min<int64_t>(position_ - c->start, kLookBehind));
  if (keep > 0) std::memmove(data, data + (position_ - keep - c->start), static_cast<size_t>(keep));
  int32_t m = static_cast<int32_t>(std::min<int64_t>(c->capacity - keep, size_ - position_));
  SeekRaw(position_);
  int64_t before = position_;
  // A short raw read (the file shrank under us) must not expose stale bytes.
  bool hadEof = (flags_ & apSTREAM_ERR_EOF) != 0;
  flags_ &= ~apSTREAM_ERR_EOF;
  ReadRaw(data + keep, m);
  bool shortRead = (flags_ & apSTREAM_ERR_EOF) != 0;
  if (hadEof) flags_ |= apSTREAM_ERR_EOF;
  if (shortRead) {
    c->start = before;
    c->count = 0;
    return;
  }
  c->start = before - keep;
  c->count = m + keep;
  int32_t take = std::min(n, m);
  std::memcpy(out, data + keep, static_cast<size_t>(take));
  position_ += take;
}

void apSTREAM::Write(const void *buffer, int32_t bytes, int32_t elementSize) {
  if (bytes <= 0) return;
  if ((flags_ & apSTREAM_SWAP_BYTES) && elementSize > 1) {
    unsigned char *scratch = t_swapScratch.Get(bytes);
    if (!scratch) {
      flags_ |= apSTREAM_ERR_WRITE;
    } else {
      const unsigned char *src = static_cast<const unsigned char *>(buffer);
      int32_t whole = bytes / elementSize * elementSize;
      for (int32_t i = 0; i < whole; i += elementSize)
        for (int32_t k = 0; k < elementSize; ++k) scratch[i + k] = src[i + elementSize - 1 - k];
      std::memcpy(scratch + whole, src + whole, static_cast<size_t>(bytes - whole));
      WriteRaw(scratch, bytes);
    }
  } else {
    WriteRaw(buffer, bytes);
  }
  position_ += bytes;
  if (position_ > size_) size_ = position_;
}

void apSTREAM::Seek(int64_t offset, int32_t origin) {
  if (origin == 0) position_ += offset;
  else if (origin == 1) position_ = offset;
  if (!cache_) SeekRaw(position_);
}

void apSTREAM::Truncate() {
  size_ = position_;
  OnTruncate();
}

// ---------------------------------------------------------------------------
// Chunks
// ---------------------------------------------------------------------------

uint16_t apSTREAM::ReadChunkHeader(apSTREAM_CHUNK *record) {
  apSTREAM_CHUNK local;
  apSTREAM_CHUNK *r = record ? record : &local;
  *r = apSTREAM_CHUNK();
  r->start = static_cast<int32_t>(position_);
  Read(&r->id, 2, 2);
  Read(&r->end, 4, 4);
  return r->id;
}

void apSTREAM::SkipChunk(const apSTREAM_CHUNK *record) {
  // An end offset before the payload would send a chunk-list loop back over
  // the same header forever: refuse it as a damaged stream.
  if (record->end < record->start + apSTREAM_CHUNK_HEADER_BYTES) {
    flags_ |= apSTREAM_ERR_EOF;
    return;
  }
  position_ = record->end;
  if (!cache_) SeekRaw(position_);
}

void apSTREAM::RewindChunk(const apSTREAM_CHUNK *record) {
  position_ = record ? record->start : position_ - apSTREAM_CHUNK_HEADER_BYTES;
  if (!cache_) SeekRaw(position_);
}

bool apSTREAM::ReadNextChunk(apSTREAM_CHUNK *record) {
  uint16_t id = ReadChunkHeader(record);
  if (id == apSTREAM_CHUNK_END_ID) return false;
  return (flags_ & (apSTREAM_ERR_WRITE | apSTREAM_ERR_EOF)) == 0;
}

bool apSTREAM::ReadEndChunk() {
  int64_t before = position_;
  if (ReadChunkHeader(nullptr) == apSTREAM_CHUNK_END_ID) return true;
  position_ = before;
  if (!cache_) SeekRaw(position_);
  return false;
}

int32_t apSTREAM::GetChunkDataSize(const apSTREAM_CHUNK *record) const {
  return record->end - record->start - apSTREAM_CHUNK_HEADER_BYTES;
}

void apSTREAM::BeginChunk(uint16_t id, apSTREAM_CHUNK *record) {
  record->id = id;
  record->start = static_cast<int32_t>(position_);
  record->index = chunks_.Length();
  chunks_.Add(CHUNK_ENTRY{record->start, 0});
  Write(&record->id, 2, 2);
  Write(&record->end, 4, 4);
}

void apSTREAM::EndChunk(apSTREAM_CHUNK *record) {
  if (record->index >= 0 && record->index < chunks_.Length()) chunks_[record->index].end = static_cast<int32_t>(position_);
  record->start = -1;
  record->index = -1;
}

// ---------------------------------------------------------------------------
// Child streams
// ---------------------------------------------------------------------------

void apSTREAM::BeginSubStream(uint16_t id, apCHUNK_STREAM *child) {
  BeginChunk(id, &child->record_);
  subStreamToken_ = NextSubStreamToken();
  child->Attach(this, subStreamToken_, apSTREAM_WRITE);
}

bool apSTREAM::OpenSubStream(apCHUNK_STREAM *child) {
  uint16_t id = ReadChunkHeader(&child->record_);
  subStreamToken_ = NextSubStreamToken();
  child->Attach(this, subStreamToken_, apSTREAM_READ);
  if (id == 0xFFFF) {
    EndSubStream(child);
    return false;
  }
  // The end offset comes from the file: a chunk that ends before its payload
  // or past the stream is damage, not data.
  int64_t payloadStart = static_cast<int64_t>(child->record_.start) + apSTREAM_CHUNK_HEADER_BYTES;
  if (child->record_.end < payloadStart || child->record_.end > size_) {
    flags_ |= apSTREAM_ERR_EOF;
    EndSubStream(child);
    return false;
  }
  child->size_ = child->record_.end - position_;
  return true;
}

void apSTREAM::SkipSubStream(apCHUNK_STREAM *child) { SkipChunk(&child->record_); }

void apSTREAM::EndSubStream(apCHUNK_STREAM *child) {
  if (child->HasFlags(apSTREAM_WRITE)) EndChunk(&child->record_);
  subStreamToken_ = -1;
  child->parent_ = nullptr;
  child->token_ = -1;
  child->Close();
}
