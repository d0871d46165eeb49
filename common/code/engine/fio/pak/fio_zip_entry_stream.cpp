// Pak entry streams: positioned reads and block-wise inflation.
#include "engine/fio/pak/fio_zip_entry_stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "engine/fio/fs/fio_os_file.h"
#include "engine/fio/pak/fio_pak_buffer.h"

namespace {

constexpr uint64_t kPiece = 65536;

}  // namespace

bool fioZipInflate(fioZIP_READ_AT read, void *context, uint64_t from, uint64_t to, uint8_t *out, uint64_t outLength,
                   bool exact) {
  if (to < from) return false;
  z_stream z = {};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  // On the heap: entry streams are read on loader threads with small stacks.
  dsARRAY<uint8_t> buffer(int32_t(std::min<uint64_t>(kPiece, std::max<uint64_t>(to - from, 1))));
  uint8_t *piece = buffer.Begin();
  uint64_t produced = 0;
  bool ok = true, ended = false;
  for (uint64_t at = from; at < to && ok && !ended;) {
    const uint64_t n = std::min(kPiece, to - at);
    if (!read(context, piece, n, at)) {
      ok = false;
      break;
    }
    at += n;
    z.next_in = piece;
    z.avail_in = uInt(n);
    while (z.avail_in > 0) {
      const uint64_t room = outLength - produced;
      z.next_out = out + produced;
      z.avail_out = uInt(std::min<uint64_t>(room, 0x40000000u));
      const uInt before = z.avail_out;
      const int result = inflate(&z, Z_SYNC_FLUSH);
      produced += before - z.avail_out;
      if (result == Z_STREAM_END) {
        ended = true;
        break;
      }
      if (result != Z_OK && result != Z_BUF_ERROR) {
        ok = false;
        break;
      }
      // No room left: every promised byte is out, and anything more is
      // either trailing flush markers (taken without output) or damage.
      if (produced == outLength || (result == Z_BUF_ERROR && before == z.avail_out)) break;
    }
    if (ok && produced == outLength && !exact) break;
    if (ok && exact && z.avail_in > 0) ok = false;
    if (ok && ended && at < to && exact) ok = false;
  }
  inflateEnd(&z);
  // A whole stream must reach its end marker, even when every byte is out.
  if (exact && !ended) ok = false;
  return ok && produced == outLength;
}

fioZIP_ENTRY_STREAM::fioZIP_ENTRY_STREAM(fioFILE *file, fioPAK_BUFFER *memory, uint64_t dataOffset, uint64_t size,
                                         uint64_t compressedSize, const dsARRAY<fioZIP_SYNC_POINT> &syncPoints,
                                         const dsSTRING_REF &name)
    : name_(name), file_(file), memory_(memory), dataOffset_(dataOffset), compressedSize_(compressedSize) {
  ResetForOpen(apSTREAM_READ);
  size_ = int64_t(size);
  if (file_) file_->AddRef();
  if (memory_) memory_->AddRef();
  if (!file_ && !memory_) flags_ |= apSTREAM_ERR_WRITE;
  if (compressedSize_ == 0) return;  // stored
  fioZIP_SYNC_POINT previous = {0, 0};
  auto addBlock = [this, &previous](const fioZIP_SYNC_POINT &p) {
    BLOCK &b = blocks_.Add(BLOCK{});
    b.uStart = previous.uncompressed;
    b.cStart = previous.compressed;
    b.uEnd = p.uncompressed;
    b.cEnd = p.compressed;
    b.decoded = false;
    previous = p;
  };
  for (const fioZIP_SYNC_POINT &p : syncPoints)
    if (p.uncompressed > previous.uncompressed) addBlock(p);
  if (blocks_.IsEmpty() || blocks_.Back().uEnd != size) addBlock(fioZIP_SYNC_POINT{size, compressedSize});
}

fioZIP_ENTRY_STREAM::~fioZIP_ENTRY_STREAM() { Close(); }

bool fioZIP_ENTRY_STREAM::Close() {
  flags_ &= ~apSTREAM_READ;
  if (file_) file_->Release();
  if (memory_) memory_->Release();
  file_ = nullptr;
  memory_ = nullptr;
  return true;
}

int32_t fioZIP_ENTRY_STREAM::GetDecodedBlockCount() const {
  int32_t n = 0;
  for (const BLOCK &b : blocks_) n += b.decoded ? 1 : 0;
  return n;
}

void fioZIP_ENTRY_STREAM::SeekRaw(int64_t position) { rawPosition_ = position; }

bool fioZIP_ENTRY_STREAM::ReadSource(void *context, void *buffer, uint64_t count, uint64_t offset) {
  fioZIP_ENTRY_STREAM *self = static_cast<fioZIP_ENTRY_STREAM *>(context);
  if (self->memory_) {
    const uint64_t size = self->memory_->Size();
    if (offset > size || count > size - offset) return false;
    std::memcpy(buffer, self->memory_->Data() + offset, count);
    return true;
  }
  if (!self->file_) return false;
  uint8_t *out = static_cast<uint8_t *>(buffer);
  while (count > 0) {
    const int32_t n = int32_t(std::min<uint64_t>(count, 0x40000000u));
    const int32_t got = self->file_->ReadAt(out, n, offset);
    if (got <= 0) return false;
    out += got;
    offset += uint64_t(got);
    count -= uint64_t(got);
  }
  return true;
}

bool fioZIP_ENTRY_STREAM::DecodeBlock(BLOCK &block) {
  if (block.decoded) return true;
  const uint64_t length = block.uEnd - block.uStart;
  if (block.cEnd < block.cStart || length > 0x7FFFFFFFu) return false;
  block.data.Resize(int32_t(length));
  if (!fioZipInflate(&ReadSource, this, dataOffset_ + block.cStart, dataOffset_ + block.cEnd, block.data.Begin(),
                     length, false)) {
    block.data = dsARRAY<uint8_t>();
    return false;
  }
  block.decoded = true;
  return true;
}

bool fioZIP_ENTRY_STREAM::DecodeRange(uint64_t from, uint64_t to) {
  for (BLOCK &b : blocks_)
    if (b.uStart < to && b.uEnd > from && !DecodeBlock(b)) return false;
  return true;
}

bool fioZIP_ENTRY_STREAM::Prefetch(int64_t length) {
  if (blocks_.IsEmpty() || length <= 0) return true;
  const uint64_t from = uint64_t(std::max<int64_t>(position_, 0));
  return DecodeRange(from, from + uint64_t(length));
}

void fioZIP_ENTRY_STREAM::ReadRaw(void *buffer, int32_t bytes) {
  const int64_t p = rawPosition_;
  if (bytes <= 0) return;
  if (p < 0 || p + bytes > size_) {
    flags_ |= apSTREAM_ERR_EOF;
    return;
  }
  rawPosition_ = p + bytes;
  uint8_t *out = static_cast<uint8_t *>(buffer);
  if (blocks_.IsEmpty()) {
    if (!ReadSource(this, out, uint64_t(bytes), dataOffset_ + uint64_t(p))) flags_ |= apSTREAM_ERR_WRITE;
    return;
  }
  const uint64_t from = uint64_t(p), to = uint64_t(p) + uint64_t(bytes);
  if (!DecodeRange(from, to)) {
    flags_ |= apSTREAM_ERR_WRITE;
    return;
  }
  for (BLOCK &b : blocks_) {
    if (b.uStart >= to || b.uEnd <= from) continue;
    const uint64_t s = std::max(from, b.uStart), e = std::min(to, b.uEnd);
    std::memcpy(out + (s - from), b.data.Begin() + (s - b.uStart), e - s);
  }
}
