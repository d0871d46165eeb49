// The cache-block and link-block file sources and their shared index form.
#include "engine/resources/loading/pak/res_block_fs.h"

#include <cstring>

#include "common/ap/log/ap_log.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "common/ap/paths/ap_path.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "common/ap/streams/ap_range_stream.h"
#include "engine/fio/pak/fio_zip_pak.h"
#include "engine/resources/loading/paths/res_project_paths.h"
#include "engine/resources/loading/registry/res_counted.h"

namespace {

constexpr const char *kChannel = "res/loading/pak";

// Bytes of one index entry besides its name.
constexpr int64_t kEntryFixedBytes = 2 + 8 + 4;

void PutLe(uint8_t *out, uint64_t v, int32_t bytes) {
  for (int32_t i = 0; i < bytes; ++i) out[i] = uint8_t(v >> (8 * i));
}

uint64_t GetLe(const uint8_t *in, int32_t bytes) {
  uint64_t v = 0;
  for (int32_t i = 0; i < bytes; ++i) v |= uint64_t(in[i]) << (8 * i);
  return v;
}

int64_t Remaining(apSTREAM *stream) { return stream->GetSize() - stream->GetPosition(); }

bool ReadExact(apSTREAM *stream, void *buffer, int64_t bytes) {
  if (bytes < 0 || bytes > Remaining(stream)) return false;
  if (bytes == 0) return true;
  stream->Read(buffer, int32_t(bytes));
  return !stream->HasError();
}

// Splits a key into the record a scan lists: the folder up to and including
// the last separator, and the rest.
fnmFILE_RECORD RecordOf(const dsSTRING &key) {
  const char *text = key.CStr();
  int32_t cut = 0;
  for (int32_t i = 0; i < key.Length(); ++i)
    if (text[i] == '\\' || text[i] == '/') cut = i + 1;
  fnmFILE_RECORD record;
  record.folder = dsSTRING(text, cut);
  record.name = dsSTRING(text + cut, key.Length() - cut);
  record.value = 0;
  return record;
}

// The key a record names: records come from Scan, whose folder ends with its
// separator, so the parts join back as they were cut.
dsSTRING KeyOf(const fnmFILE_RECORD &record) {
  dsSTRING key = record.folder;
  key += record.name;
  return key;
}

}  // namespace

// ---------------------------------------------------------------------------
// Index
// ---------------------------------------------------------------------------

bool resWriteBlockIndex(apSTREAM *stream, const dsARRAY<resBLOCK_INDEX_ENTRY> &entries) {
  uint8_t word[8];
  PutLe(word, uint32_t(entries.Length()), 4);
  stream->Write(word, 4);
  for (const resBLOCK_INDEX_ENTRY &e : entries) {
    if (e.name.Length() > 0xFFFF) return false;
    PutLe(word, uint32_t(e.name.Length()), 2);
    stream->Write(word, 2);
    if (e.name.Length() > 0) stream->Write(e.name.CStr(), e.name.Length());
    PutLe(word, e.offset, 8);
    stream->Write(word, 8);
    PutLe(word, e.size, 4);
    stream->Write(word, 4);
  }
  return !stream->HasError();
}

bool resReadBlockIndex(apSTREAM *stream, dsARRAY<resBLOCK_INDEX_ENTRY> &entries) {
  uint8_t word[8];
  if (!ReadExact(stream, word, 4)) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Block index of '%s' is truncated", stream->GetName());
    return false;
  }
  uint64_t count = GetLe(word, 4);
  // Every entry takes its fixed bytes at least: a count the stream cannot
  // hold is refused before anything is reserved for it.
  if (int64_t(count) * kEntryFixedBytes > Remaining(stream)) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Block index of '%s' claims %llu entries, more than it holds",
          stream->GetName(), (unsigned long long)count);
    return false;
  }
  char name[0x10000];
  for (uint64_t i = 0; i < count; ++i) {
    resBLOCK_INDEX_ENTRY e;
    bool ok = ReadExact(stream, word, 2);
    int64_t length = ok ? int64_t(GetLe(word, 2)) : 0;
    ok = ok && ReadExact(stream, name, length);
    if (ok) e.name = dsSTRING(name, int32_t(length));
    ok = ok && ReadExact(stream, word, 8);
    if (ok) e.offset = GetLe(word, 8);
    ok = ok && ReadExact(stream, word, 4);
    if (!ok) {
      apLOG(apLOG_LEVEL_ERROR, kChannel, "Block index of '%s' is truncated at entry %llu", stream->GetName(),
            (unsigned long long)i);
      return false;
    }
    e.size = uint32_t(GetLe(word, 4));
    entries.Add(e);
  }
  return true;
}

dsSTRING resBlockKey(const dsSTRING_REF &name) { return resResolveAliases(name, nullptr, true); }

// ---------------------------------------------------------------------------
// Cache block
// ---------------------------------------------------------------------------

// The blob and the memory stream over it, shared by the block and every
// stream it opened; the last reference frees them.
class resCACHE_BLOB : public resCOUNTED {
public:
  explicit resCACHE_BLOB(int64_t bytes) : size(bytes) {
    osInitCriticalSection(&lock);
    data = static_cast<uint8_t *>(apMalloc(size_t(bytes > 0 ? bytes : 1)));
    memory.Attach(data, int32_t(bytes), apSTREAM_READ);
  }
  ~resCACHE_BLOB() override {
    memory.Attach(nullptr, 0, apSTREAM_READ);
    apFree(data);
    osDeleteCriticalSection(&lock);
  }
  uint8_t *data;
  int64_t size;
  apMEM_STREAM memory;
  osCRITICAL_SECTION lock;
};

namespace {

// A window of the blob that keeps the blob alive.
class CACHE_BLOCK_STREAM : public apRANGE_STREAM {
public:
  CACHE_BLOCK_STREAM(resCACHE_BLOB *blob, int64_t start, int64_t end, const char *name)
      : apRANGE_STREAM(&blob->memory, start, end, name, &blob->lock), blob_(blob) {
    blob_->AddRef();
  }
  ~CACHE_BLOCK_STREAM() override { blob_->Release(); }

private:
  resCACHE_BLOB *blob_;
};

}  // namespace

resCACHE_BLOCK_FS::resCACHE_BLOCK_FS(apSTREAM *stream) {
  dsARRAY<resBLOCK_INDEX_ENTRY> index;
  if (!resReadBlockIndex(stream, index)) return;
  int64_t blobBytes = Remaining(stream);
  // The memory stream addresses its buffer with 32-bit sizes.
  if (blobBytes < 0 || blobBytes > 0x7FFFFFFF) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Cache block '%s' is too large to keep in memory", stream->GetName());
    return;
  }
  for (const resBLOCK_INDEX_ENTRY &e : index) {
    if (e.offset > uint64_t(blobBytes) || e.size > uint64_t(blobBytes) - e.offset) {
      apLOG(apLOG_LEVEL_ERROR, kChannel, "Cache block '%s': '%s' lies outside the block, left out", stream->GetName(),
            e.name.CStr());
      continue;
    }
    dsSTRING key = resBlockKey(e.name);
    if (key.IsEmpty()) continue;
    RANGE range = {e.offset, e.offset + e.size};
    auto found = ranges_.FindOrInsertNode(key, range);
    if (found.existed) found.pos.Value() = range;  // the later entry wins
  }
  blob_ = new resCACHE_BLOB(blobBytes);
  if (!ReadExact(stream, blob_->data, blobBytes)) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Cache block '%s' could not be read", stream->GetName());
    ranges_.Clear();
    return;
  }
  valid_ = true;
}

resCACHE_BLOCK_FS::~resCACHE_BLOCK_FS() {
  if (blob_) blob_->Release();
}

apSTREAM *resCACHE_BLOCK_FS::Open(const fnmFILE_RECORD &record) {
  dsSTRING key = KeyOf(record);
  RANGE *range = ranges_.FindValue(key);
  if (!range || !blob_) return nullptr;
  return new CACHE_BLOCK_STREAM(blob_, int64_t(range->start), int64_t(range->end), key.CStr());
}

void resCACHE_BLOCK_FS::Scan(dsARRAY<fnmFILE_RECORD> &records, bool) {
  for (auto it = ranges_.begin(); it != ranges_.end(); ++it) records.Add(RecordOf(it.Key()));
}

// ---------------------------------------------------------------------------
// Link block
// ---------------------------------------------------------------------------

resLINK_BLOCK_FS::resLINK_BLOCK_FS(apSTREAM *stream, fioZIP_PAK *pak) : pak_(pak) {
  if (pak_) pak_->AddRef();
  dsARRAY<resBLOCK_INDEX_ENTRY> index;
  if (!pak_ || !resReadBlockIndex(stream, index)) return;
  for (const resBLOCK_INDEX_ENTRY &e : index) {
    int64_t entry = pak_->FindFile(e.name);
    if (entry < 0) continue;
    dsSTRING key = resBlockKey(e.name);
    if (key.IsEmpty()) continue;
    auto found = entries_.FindOrInsertNode(key, entry);
    if (found.existed) found.pos.Value() = entry;
  }
  valid_ = true;
}

resLINK_BLOCK_FS::~resLINK_BLOCK_FS() {
  entries_.Clear();
  if (pak_) pak_->Release();
}

apSTREAM *resLINK_BLOCK_FS::Open(const fnmFILE_RECORD &record) {
  int64_t *entry = entries_.FindValue(KeyOf(record));
  if (!entry) return nullptr;
  return pak_->OpenEntry(*entry, 0);
}

void resLINK_BLOCK_FS::Scan(dsARRAY<fnmFILE_RECORD> &records, bool) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) records.Add(RecordOf(it.Key()));
}
