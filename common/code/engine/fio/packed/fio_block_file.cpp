// fioPackStream and fioBLOCK_FILE: writing and random-access reading of
// packed block files.
#include "engine/fio/packed/fio_block_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/ap/log/ap_log.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "common/ap/os/ap_os_process.h"
#include "engine/fio/packed/fio_codec.h"

namespace {

constexpr const char *kFileChannel = "engine/ap/file";
constexpr int32_t kWindowBytes = 65536;
constexpr int32_t kRegionBytes = 131072;
constexpr int64_t kAlign = 4096;

int64_t Load64(const unsigned char *p) {
  int64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Packing
// ---------------------------------------------------------------------------

bool fioPackStream(apSTREAM *source, apSTREAM *dest, int32_t kind) {
  fioCODEC *codec = fioCreateCodec(kind);
  if (!codec) {
    apLOG(apLOG_LEVEL_ERROR, kFileChannel, "fioPackStream: unknown codec kind %d", kind);
    return false;
  }
  int64_t size = source->GetSize();
  int64_t blocks = size / fioPACKED_BLOCK_BYTES + (size % fioPACKED_BLOCK_BYTES ? 1 : 0);
  // Offsets are 64-bit in the file, but the streams are addressed with 32-bit
  // counts here: keep the whole file below 2 GiB.
  if (blocks > fioPACKED_MAX_BLOCKS || size >= 0x7FFFFFFFll - fioPACKED_HEADER_BYTES) {
    apLOG(apLOG_LEVEL_ERROR, kFileChannel, "fioPackStream: source of %lld bytes is too large", (long long)size);
    delete codec;
    return false;
  }
  int32_t room = fioCodecBound(fioPACKED_BLOCK_BYTES);
  unsigned char *src = static_cast<unsigned char *>(apMalloc(fioPACKED_BLOCK_BYTES));
  unsigned char *packed = static_cast<unsigned char *>(apMalloc(static_cast<size_t>(room)));
  dsARRAY<int64_t> offsets;
  bool ok = src && packed && codec->Init();

  if (ok) {
    std::memset(packed, 0, static_cast<size_t>(room));
    int64_t zeros = fioPACKED_HEADER_BYTES;
    while (zeros > 0) {
      int32_t n = static_cast<int32_t>(std::min<int64_t>(zeros, room));
      dest->Write(packed, n);
      zeros -= n;
    }
    int64_t saved = source->GetPosition();
    source->SeekTo(0);
    for (int64_t i = 0; ok && i < blocks; ++i) {
      int32_t len = static_cast<int32_t>(std::min<int64_t>(fioPACKED_BLOCK_BYTES, size - i * fioPACKED_BLOCK_BYTES));
      source->Read(src, len);
      offsets.Add(dest->GetPosition());
      int32_t out = room;
      if (source->HasFlags(apSTREAM_ERR_EOF) || !codec->Compress(src, len, packed, out)) {
        apLOG(apLOG_LEVEL_ERROR, kFileChannel, "fioPackStream: block %lld could not be packed", (long long)i);
        ok = false;
        break;
      }
      dest->Write(packed, out);
    }
    source->SeekTo(saved);
    codec->End();
    if (ok) {
      dest->SeekTo(0);
      dest->Write(&blocks, 8);
      if (!offsets.IsEmpty()) dest->Write(offsets.Begin(), offsets.Length() * 8);
      ok = !dest->HasFlags(apSTREAM_ERR_WRITE);
    }
  }
  apFree(src);
  apFree(packed);
  delete codec;
  return ok;
}

bool fioReadBlockTable(const unsigned char *header, int64_t headerBytes, int64_t fileSize, dsARRAY<int64_t> &out) {
  out.Clear();
  if (headerBytes < 8 || fileSize < fioPACKED_HEADER_BYTES) return false;
  // Only the low 32 bits of the count are meaningful.
  int32_t n = static_cast<int32_t>(Load64(header));
  if (n < 0 || n > fioPACKED_MAX_BLOCKS || 8 + 8ll * n > headerBytes) return false;
  out.Reserve(n);
  int64_t prev = fioPACKED_HEADER_BYTES;
  for (int32_t i = 0; i < n; ++i) {
    int64_t o = Load64(header + 8 + 8ll * i);
    int64_t end = i + 1 < n ? Load64(header + 16 + 8ll * i) : fileSize;
    if (o < prev || end < o || end > fileSize || end - o > fioPACKED_MAX_BLOCK_PACKED) {
      out.Clear();
      return false;
    }
    out.Add(o);
    prev = o;
  }
  return true;
}

// ---------------------------------------------------------------------------
// fioBLOCK_FILE
// ---------------------------------------------------------------------------

fioBLOCK_FILE::fioBLOCK_FILE()
    : file_(nullptr), fileSize_(0), readPos_(0), cache_(nullptr), cacheStart_(0), cacheCount_(0),
      scratch_(nullptr), codec_(nullptr), opened_(false), decodes_(0), windowLoads_(0) {
  std::memset(&request_, 0, sizeof request_);
  osAsyncRequestUseEvent(&request_, true);
  a_ = WINDOW{static_cast<unsigned char *>(osVirtualAlloc(kRegionBytes)), 0, 0, false};
  b_ = WINDOW{static_cast<unsigned char *>(osVirtualAlloc(kRegionBytes)), 0, 0, false};
  cache_ = static_cast<unsigned char *>(osVirtualAlloc(kRegionBytes));
  scratch_ = static_cast<unsigned char *>(osVirtualAlloc(kRegionBytes));
  osInitCriticalSection(&lock_);
}

fioBLOCK_FILE::~fioBLOCK_FILE() {
  Close();
  for (unsigned char *p : {a_.data, b_.data, cache_, scratch_})
    if (p) osVirtualFree(p);
  osDeleteCriticalSection(&lock_);
  osAsyncRequestUseEvent(&request_, false);
}

void fioBLOCK_FILE::ReleaseFile() {
  if (b_.inFlight) WaitB();
  if (file_) osFileCloseAsyncHandle(file_);
  file_ = nullptr;
  a_.start = b_.start = 0;
  a_.count = b_.count = 0;
  cacheStart_ = 0;
  cacheCount_ = 0;
  offsets_.Clear();
  if (codec_) {
    codec_->End();
    delete codec_;
  }
  codec_ = nullptr;
}

bool fioBLOCK_FILE::Open(const char *path, int32_t flags) {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  ReleaseFile();
  path_ = path;
  ResetForOpen(flags);
  opened_ = false;
  if (!a_.data || !b_.data || !cache_ || !scratch_) return false;
  if (!osFileOpenAsync(&file_, path, osASYNC_READ) || !file_) {
    apLOG(apLOG_LEVEL_ERROR, kFileChannel, "Can't open file '%s' for an async reading", path);
    file_ = nullptr;
    return false;
  }
  fileSize_ = osFileGetSizeAsync(file_);
  readPos_ = 0;

  // The table needs 8 + 8N bytes of the 6 MiB header: read the first page
  // for N, then as much as the table takes.
  bool ok = fileSize_ >= fioPACKED_HEADER_BYTES;
  unsigned char *header = nullptr;
  if (ok) {
    int32_t got = 0;
    ok = osFileReadAsync(file_, a_.data, 0, static_cast<int32_t>(kAlign), &request_) &&
         osFileWaitAsync(file_, &request_, &got) && got == kAlign;
    int64_t n = ok ? static_cast<int32_t>(Load64(a_.data)) : -1;
    ok = ok && n >= 0 && n <= fioPACKED_MAX_BLOCKS;
    if (ok) {
      int64_t need = (8 + 8 * n + kAlign - 1) / kAlign * kAlign;
      header = static_cast<unsigned char *>(osVirtualAlloc(static_cast<size_t>(need)));
      ok = header && osFileReadAsync(file_, header, 0, static_cast<int32_t>(need), &request_) &&
           osFileWaitAsync(file_, &request_, &got) && got == need &&
           fioReadBlockTable(header, need, fileSize_, offsets_);
    }
  }
  if (header) osVirtualFree(header);
  codec_ = fioCreateCodec(FIO_CODEC_ZLIB_FAST);
  ok = ok && codec_ && codec_->Init();
  // The table does not store the length of the last block: decode it once,
  // so that the stream's size is the real data size.
  int64_t size = 0;
  if (ok && offsets_.Length() > 0) {
    int32_t last = offsets_.Length() - 1;
    ok = DecodeBlock(last);
    size = static_cast<int64_t>(last) * fioPACKED_BLOCK_BYTES + cacheCount_;
  }
  if (!ok) {
    apLOG(apLOG_LEVEL_ERROR, kFileChannel, "'%s' is not a valid packed block file", path);
    ReleaseFile();
    return false;
  }
  size_ = size;
  opened_ = true;
  return true;
}

bool fioBLOCK_FILE::Close() {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  ReleaseFile();
  opened_ = false;
  decodes_ = windowLoads_ = 0;
  apSTREAM::Close();
  return true;
}

void fioBLOCK_FILE::WaitB() {
  int32_t got = 0;
  if (!osFileWaitAsync(file_, &request_, &got)) got = 0;
  b_.count = got;
  b_.inFlight = false;
}

bool fioBLOCK_FILE::ReadWindowSync(WINDOW &w, int64_t start) {
  int32_t got = 0;
  w.start = start;
  w.count = 0;
  ++windowLoads_;
  if (!osFileReadAsync(file_, w.data, start, kWindowBytes, &request_) || !osFileWaitAsync(file_, &request_, &got))
    return false;
  w.count = got;
  return got > 0;
}

bool fioBLOCK_FILE::CoverWindowA(int64_t d) {
  if (!(d >= a_.start && d < a_.start + a_.count)) {
    if (b_.inFlight) WaitB();
    if (d >= b_.start && d < b_.start + b_.count) {
      std::swap(a_, b_);
    } else if (!ReadWindowSync(a_, d / kAlign * kAlign)) {
      return false;
    }
  }
  // Keep the next window on its way, so that sequential reads find it ready.
  int64_t next = a_.start + kWindowBytes;
  if ((b_.start == next && (b_.inFlight || b_.count > 0)) || next >= fileSize_) return true;
  if (b_.inFlight) WaitB();
  b_.start = next;
  b_.count = 0;
  b_.inFlight = osFileReadAsync(file_, b_.data, next, kWindowBytes, &request_);
  return true;
}

bool fioBLOCK_FILE::DecodeBlock(int32_t c) {
  cacheStart_ = static_cast<int64_t>(c) * fioPACKED_BLOCK_BYTES;
  cacheCount_ = 0;
  int64_t begin = offsets_[c];
  int64_t end = c + 1 < offsets_.Length() ? offsets_[c + 1] : fileSize_;
  int32_t len = static_cast<int32_t>(end - begin);
  if (!CoverWindowA(begin)) return false;
  const unsigned char *packed = a_.data + (begin - a_.start);
  int32_t inA = static_cast<int32_t>(a_.start + a_.count - begin);
  if (len > inA) {
    // The block straddles two windows: assemble it in the scratch.
    std::memcpy(scratch_, packed, static_cast<size_t>(inA));
    if (!CoverWindowA(a_.start + a_.count)) return false;
    int32_t rest = len - inA;
    if (a_.count < rest) return false;  // the file ends inside the block
    std::memcpy(scratch_ + inA, a_.data, static_cast<size_t>(rest));
    packed = scratch_;
  }
  ++decodes_;
  // A block that inflates to more than one block's room fails here.
  int32_t out = fioPACKED_BLOCK_BYTES;
  bool ok = codec_->Decompress(packed, len, cache_, out);
  cacheCount_ = ok ? out : 0;
  // Every block but the last is whole.
  if (ok && c + 1 < offsets_.Length() && out != fioPACKED_BLOCK_BYTES) ok = false;
  return ok;
}

void fioBLOCK_FILE::ReadRaw(void *buffer, int32_t bytes) {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  unsigned char *dst = static_cast<unsigned char *>(buffer);
  int32_t done = 0;
  bool failed = !opened_;
  while (!failed && done < bytes) {
    if (readPos_ >= cacheStart_ && readPos_ < cacheStart_ + cacheCount_) {
      int32_t take = static_cast<int32_t>(std::min<int64_t>(bytes - done, cacheStart_ + cacheCount_ - readPos_));
      std::memcpy(dst + done, cache_ + (readPos_ - cacheStart_), static_cast<size_t>(take));
      done += take;
      readPos_ += take;
      continue;
    }
    if (readPos_ < 0 || readPos_ >= size_) {
      failed = true;
      break;
    }
    int32_t c = static_cast<int32_t>(readPos_ / fioPACKED_BLOCK_BYTES);
    if (!DecodeBlock(c)) {
      apLOG(apLOG_LEVEL_ERROR, kFileChannel, "'%s': packed block %d does not decode", path_.CStr(), c);
      cacheCount_ = 0;
      failed = true;
    }
  }
  if (failed) {
    // Never hand out stale bytes for what could not be read.
    std::memset(dst + done, 0, static_cast<size_t>(bytes - done));
    readPos_ += bytes - done;
    flags_ |= apSTREAM_ERR_EOF;
  }
}
