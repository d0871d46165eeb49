// The pak object: our zip reader over a file object or a memory block.
#include "engine/fio/pak/fio_zip_pak.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "common/ap/log/ap_log.h"
#include "engine/fio/fs/fio_os_file.h"
#include "engine/fio/pak/fio_pak_buffer.h"
#include "engine/fio/pak/fio_pak_name.h"
#include "engine/fio/pak/fio_zip_entry_stream.h"

namespace {

const char kChannel[] = "res/loading/pak";
constexpr uint64_t kUnknown = ~uint64_t(0);

// Every positioned read of a pak file made by a pak object goes through this
// one lock, whichever pak it is.
struct READ_LOCK {
  READ_LOCK() { osInitCriticalSection(&cs); }
  osCRITICAL_SECTION cs;
};
osCRITICAL_SECTION *PakReadLock() {
  static READ_LOCK lock;
  return &lock.cs;
}

}  // namespace

// ---------------------------------------------------------------------------
// Enumerator
// ---------------------------------------------------------------------------

fioZIP_PAK_ENUMERATOR::fioZIP_PAK_ENUMERATOR(fioZIP_PAK *pak) : pak_(pak) { pak_->AddRef(); }

fioZIP_PAK_ENUMERATOR::~fioZIP_PAK_ENUMERATOR() { pak_->Release(); }

void fioZIP_PAK_ENUMERATOR::Release() {
  if (apAtomicDecrement(&refCount_) <= 0) delete this;
}

bool fioZIP_PAK_ENUMERATOR::AtEnd() { return index_ >= pak_->GetEntryCount(); }

dsSTRING fioZIP_PAK_ENUMERATOR::GetName() { return fioPakNameMap(pak_->GetEntryName(index_), false); }

// ---------------------------------------------------------------------------
// Pak
// ---------------------------------------------------------------------------

fioZIP_PAK::fioZIP_PAK() { osInitCriticalSection(&lock_); }

fioZIP_PAK::~fioZIP_PAK() {
  Close();
  osDeleteCriticalSection(&lock_);
}

void fioZIP_PAK::Release() {
  if (apAtomicDecrement(&refCount_) <= 0) delete this;
}

bool fioZIP_PAK::ReadPak(void *context, void *buffer, uint64_t count, uint64_t offset) {
  fioZIP_PAK *pak = static_cast<fioZIP_PAK *>(context);
  if (pak->buffer_) {
    const uint64_t size = pak->buffer_->Size();
    if (offset > size || count > size - offset) return false;
    std::memcpy(buffer, pak->buffer_->Data() + offset, count);
    return true;
  }
  if (!pak->file_) return false;
  osCRITICAL_SECTION_LOCK hold(PakReadLock());
  uint8_t *out = static_cast<uint8_t *>(buffer);
  while (count > 0) {
    const int32_t n = int32_t(std::min<uint64_t>(count, 0x40000000u));
    const int32_t got = pak->file_->ReadAt(out, n, offset);
    if (got <= 0) return false;
    out += got;
    offset += uint64_t(got);
    count -= uint64_t(got);
  }
  return true;
}

bool fioZIP_PAK::OpenDirectory() {
  const int64_t size = file_ ? file_->GetSize() : int64_t(buffer_->Size());
  dsSTRING error;
  if (size < 0 || !fioZipReadDirectory(&ReadPak, this, uint64_t(size), dir_, error)) {
    if (size < 0) error = "can't read its size";
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Can't open pak '%s': %s", name_.CStr(), error.CStr());
    dir_.Clear();
    return false;
  }
  dataOffsets_.Resize(int32_t(dir_.Count()));
  for (uint64_t &o : dataOffsets_) o = kUnknown;
  return true;
}

bool fioZIP_PAK::OpenFromFile(fioFILE *file) {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  Close();
  if (!file) return false;
  file->AddRef();
  file_ = file;
  name_ = dsSTRING(file->GetName());
  if (OpenDirectory()) return true;
  Close();
  return false;
}

bool fioZIP_PAK::OpenFromMemory(fioPAK_BUFFER *buffer) {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  Close();
  if (!buffer) return false;
  buffer->AddRef();
  buffer_ = buffer;
  if (OpenDirectory()) return true;
  Close();
  return false;
}

bool fioZIP_PAK::OpenFile(const dsSTRING_REF &path, uint32_t) {
  fioOS_FILE *file = new fioOS_FILE();
  bool ok = file->Open(path);
  if (!ok) apLOG(apLOG_LEVEL_ERROR, kChannel, "Can't open pak '%s': the file can't be opened", path.CStr());
  ok = ok && OpenFromFile(file);
  file->Release();
  return ok;
}

bool fioZIP_PAK::Close() {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  dir_.Clear();
  dataOffsets_ = dsARRAY<uint64_t>();
  if (file_) file_->Release();
  if (buffer_) buffer_->Release();
  file_ = nullptr;
  buffer_ = nullptr;
  return true;
}

dsSTRING fioZIP_PAK::GetName() {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  return name_;
}

fioPAK_BUFFER *fioZIP_PAK::GetBackingBuffer() {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  if (buffer_) buffer_->AddRef();
  return buffer_;
}

int64_t fioZIP_PAK::GetEntryCount() {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  return dir_.Count();
}

int64_t fioZIP_PAK::FindFile(const dsSTRING_REF &tag) {
  dsSTRING name = fioPakNameMap(tag, true);
  osCRITICAL_SECTION_LOCK hold(&lock_);
  return dir_.Find(name);
}

fioZIP_PAK_ENUMERATOR *fioZIP_PAK::CreateEnumerator() { return new fioZIP_PAK_ENUMERATOR(this); }

dsSTRING fioZIP_PAK::GetEntryName(int64_t index) {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  return dsSTRING(dir_.Name(index));
}

uint32_t fioZIP_PAK::GetExtraU32(int64_t index, uint16_t fieldId) {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  const uint8_t *data = nullptr;
  uint16_t length = 0;
  if (!dir_.FindExtra(index, fieldId, &data, &length) || length < 4) return 0;
  return fioZipGet32(data);
}

bool fioZIP_PAK::GetSyncPoints(int64_t index, dsARRAY<fioZIP_SYNC_POINT> &out) {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  out.Clear();
  if (!ValidIndex(index)) return false;
  if (dir_.entries[int32_t(index)].method == fioZIP_METHOD_STORE) return true;
  if (fioZipReadSyncPoints(dir_, index, out)) return true;
  apLOG(apLOG_LEVEL_ERROR, kChannel, "Pak '%s': entry '%s' has a damaged sync-point table", name_.CStr(),
        dsSTRING(dir_.Name(index)).CStr());
  return false;
}

int64_t fioZIP_PAK::GetSize(int64_t index) {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  return ValidIndex(index) ? int64_t(dir_.entries[int32_t(index)].size) : -1;
}

bool fioZIP_PAK::IsCompressed(int64_t index) {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  return ValidIndex(index) && dir_.entries[int32_t(index)].method != fioZIP_METHOD_STORE;
}

int64_t fioZIP_PAK::GetStoredSize(int64_t index) {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  if (!ValidIndex(index)) return -1;
  const fioZIP_DIRECTORY::ENTRY &e = dir_.entries[int32_t(index)];
  return int64_t(e.method == fioZIP_METHOD_STORE ? e.size : e.compressedSize);
}

int32_t fioZIP_PAK::DataOffset(int64_t index, uint64_t &offset) {
  if (!ValidIndex(index)) return fioPAK_RANGE_NO_ENTRY;
  const fioZIP_DIRECTORY::ENTRY &e = dir_.entries[int32_t(index)];
  // Only stored and deflated entries, unencrypted, with sizes that agree.
  const bool usable = (e.flags & 1) == 0 &&
                      ((e.method == fioZIP_METHOD_STORE && e.compressedSize == e.size) ||
                       (e.method == fioZIP_METHOD_DEFLATE && (e.compressedSize > 0 || e.size == 0)));
  if (!usable) return fioPAK_RANGE_NO_ENTRY;
  uint64_t &known = dataOffsets_[int32_t(index)];
  if (known == kUnknown) {
    uint8_t probe[4];
    if (!ReadPak(this, probe, sizeof(probe), e.localOffset)) return fioPAK_RANGE_READ_FAILED;
    uint64_t found = 0;
    if (!fioZipReadDataOffset(&ReadPak, this, dir_, index, found)) return fioPAK_RANGE_BAD_HEADER;
    known = found;
  }
  offset = known;
  return fioPAK_RANGE_OK;
}

int32_t fioZIP_PAK::GetRawRange(int64_t index, uint64_t offset, uint64_t length, fioPAK_RAW_RANGE &out) {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  out = fioPAK_RAW_RANGE();
  if (!ValidIndex(index)) return fioPAK_RANGE_NO_ENTRY;
  const fioZIP_DIRECTORY::ENTRY e = dir_.entries[int32_t(index)];
  if (e.size == 0 && e.compressedSize == 0) return fioPAK_RANGE_EMPTY;
  if (offset > e.size || length > e.size - offset) return fioPAK_RANGE_OUT_OF_ENTRY;
  uint64_t start = 0;
  int32_t code = DataOffset(index, start);
  if (code != fioPAK_RANGE_OK) return code;

  if (e.method == fioZIP_METHOD_STORE) {
    out = fioPAK_RAW_RANGE{start + offset, length, 0, true};
    return fioPAK_RANGE_OK;
  }
  dsARRAY<fioZIP_SYNC_POINT> points;
  if (!fioZipReadSyncPoints(dir_, index, points)) return fioPAK_RANGE_NO_ENTRY;
  auto map = [&](uint64_t u, uint64_t &c) {
    if (u == 0) return c = 0, true;
    if (u == e.size) return c = e.compressedSize, true;
    for (const fioZIP_SYNC_POINT &p : points)
      if (p.uncompressed == u) return c = p.compressed, true;
    return false;
  };
  uint64_t cStart = 0, cEnd = 0;
  if (map(offset, cStart) && map(offset + length, cEnd) && cEnd >= cStart)
    out = fioPAK_RAW_RANGE{start + cStart, cEnd - cStart, 0, true};
  else
    out = fioPAK_RAW_RANGE{start, e.compressedSize, offset, false};
  return fioPAK_RANGE_OK;
}

apSTREAM *fioZIP_PAK::OpenEntry(int64_t index, uint32_t) {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  uint64_t start = 0;
  if (DataOffset(index, start) != fioPAK_RANGE_OK) return nullptr;
  const fioZIP_DIRECTORY::ENTRY &e = dir_.entries[int32_t(index)];
  dsARRAY<fioZIP_SYNC_POINT> points;
  const bool compressed = e.method != fioZIP_METHOD_STORE;
  if (compressed && !fioZipReadSyncPoints(dir_, index, points)) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Pak '%s': entry '%s' has a damaged sync-point table", name_.CStr(),
          dsSTRING(dir_.Name(index)).CStr());
    return nullptr;
  }
  if (e.size > uint64_t(INT64_MAX)) return nullptr;
  dsSTRING tag = fioPakNameMap(dir_.Name(index), false);
  return new fioZIP_ENTRY_STREAM(file_, buffer_, start, e.size, compressed ? e.compressedSize : 0, points, tag);
}

apSTREAM *fioZIP_PAK::OpenEntryByName(const dsSTRING_REF &tag, uint32_t flags) {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  int64_t index = FindFile(tag);
  return index < 0 ? nullptr : OpenEntry(index, flags);
}

namespace {

struct WINDOW {
  const uint8_t *data;
  uint64_t start;  // the file offset the window's first byte stands for
  uint64_t length;
};

bool ReadWindow(void *context, void *buffer, uint64_t count, uint64_t offset) {
  const WINDOW *w = static_cast<const WINDOW *>(context);
  if (offset < w->start || offset - w->start > w->length || count > w->length - (offset - w->start)) return false;
  std::memcpy(buffer, w->data + (offset - w->start), count);
  return true;
}

}  // namespace

bool fioZIP_PAK::ReadEntry(int64_t index, void *buffer, uint64_t length, const void *rawData, uint64_t rawLength) {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  uint64_t start = 0;
  if (DataOffset(index, start) != fioPAK_RANGE_OK) return false;
  const fioZIP_DIRECTORY::ENTRY e = dir_.entries[int32_t(index)];
  if (length > e.size || (length > 0 && !buffer)) return false;
  uint8_t *out = static_cast<uint8_t *>(buffer);
  bool ok;
  if (rawData) {
    WINDOW w = {static_cast<const uint8_t *>(rawData), start, rawLength};
    if (e.method == fioZIP_METHOD_STORE) ok = rawLength == length && ReadWindow(&w, out, length, start);
    // A part of the entry (a range between sync points, or its first bytes)
    // ends before the stream's end marker.
    else ok = fioZipInflate(&ReadWindow, &w, start, start + rawLength, out, length, length == e.size);
  } else if (e.method == fioZIP_METHOD_STORE) {
    ok = length == 0 || ReadPak(this, out, length, start);
  } else {
    ok = fioZipInflate(&ReadPak, this, start, start + e.compressedSize, out, length, length == e.size);
  }
  if (ok && length == e.size) {
    uint32_t crc = uint32_t(crc32(0, Z_NULL, 0));
    for (uint64_t at = 0; at < length;) {
      const uInt n = uInt(std::min<uint64_t>(length - at, 0x40000000u));
      crc = uint32_t(crc32(crc, out + at, n));
      at += n;
    }
    ok = crc == e.crc;
  }
  if (!ok)
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Pak '%s': can't read entry '%s'", name_.CStr(), dsSTRING(dir_.Name(index)).CStr());
  return ok;
}

int64_t fioZIP_PAK::FindLoadList() {
  int64_t index = FindFile(fioPAK_LOAD_LIST_NAME);
  if (index < 0) apLOG(apLOG_LEVEL_ERROR, kChannel, "pak.load_list wasn't found in pak '%s'", GetName().CStr());
  return index;
}

fioZIP_PAK *fioOpenZipPak(fioZIP_PAK *&slot, const dsSTRING_REF &path) {
  fioOS_FILE *file = new fioOS_FILE();
  if (file->Open(path)) {
    if (slot) slot->Release();
    slot = new fioZIP_PAK();
    if (!slot->OpenFromFile(file)) {
      slot->Release();
      slot = nullptr;
    }
  } else {
    // Nothing was opened: what the slot held before goes as well, so the
    // caller never mistakes an old pak for the one it asked for.
    if (slot) slot->Release();
    slot = nullptr;
  }
  file->Release();
  return slot;
}
