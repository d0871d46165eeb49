// fioFILE_CACHE: records, block archives and the buffers handed out, looked
// up before the disk.
#include "engine/fio/cache/fio_file_cache.h"

#include <zlib.h>

#include <cstring>
#include <new>

#include "common/ap/config/ap_config.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "common/ap/streams/ap_file_stream.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_string.h"
#include "engine/fio/search/fnm_search.h"

namespace {

constexpr const char *kCacheChannel = "engine/file/cache";
constexpr const char *kDumpChannel = "file_logs/file_cache";
constexpr int32_t kPathMax = 260;

// The cache's lock exists before any use of the cache.
struct CACHE_LOCK {
  CACHE_LOCK() { osInitCriticalSection(&cs); }
  osCRITICAL_SECTION cs;
};
osCRITICAL_SECTION *CacheLock() {
  static CACHE_LOCK lock;
  return &lock.cs;
}
[[maybe_unused]] osCRITICAL_SECTION *const g_lockAtStart = CacheLock();

unsigned char Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

int CompareNoCase(const char *a, const char *b) {
  const unsigned char *x = reinterpret_cast<const unsigned char *>(a);
  const unsigned char *y = reinterpret_cast<const unsigned char *>(b);
  while (*x && Lower(*x) == Lower(*y)) ++x, ++y;
  return static_cast<int>(Lower(*x)) - static_cast<int>(Lower(*y));
}

// The folder's last component: after its last '/', '\' or ':'.
const char *Leaf(const char *folder) {
  const char *leaf = folder;
  for (const char *p = folder; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') leaf = p + 1;
  return leaf;
}

// fileName split into base name and extension (after the last dot that
// follows the last separator; empty when none).
void SplitName(const char *fileName, char *name, char *ext) {
  const char *dot = nullptr;
  for (const char *p = fileName; *p; ++p) {
    if (*p == '.') dot = p;
    if (*p == '/' || *p == '\\') dot = nullptr;
  }
  size_t n = dot ? static_cast<size_t>(dot - fileName) : std::strlen(fileName);
  if (n >= static_cast<size_t>(kPathMax)) n = kPathMax - 1;
  std::memcpy(name, fileName, n);
  name[n] = 0;
  std::snprintf(ext, kPathMax, "%s", dot ? dot + 1 : "");
}

uint32_t Load32(const unsigned char *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

uint32_t fioFileCacheKey(const char *name) {
  char lower[kPathMax];
  size_t n = 0;
  for (; name[n] && n + 1 < sizeof lower; ++n) lower[n] = static_cast<char>(Lower(static_cast<unsigned char>(name[n])));
  return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(lower), static_cast<uInt>(n)));
}

void fioCloseStream(apSTREAM *&stream) {
  if (!stream) return;
  stream->Close();
  stream->Release();
  stream = nullptr;
}

// ---------------------------------------------------------------------------
// fioINFLATE_STREAM
// ---------------------------------------------------------------------------

fioINFLATE_STREAM::fioINFLATE_STREAM(const void *data, int32_t length, int64_t size, int64_t skip, int32_t flags)
    : z_(nullptr), produced_(0), active_(false) {
  ResetForOpen(flags);
  z_stream *z = new z_stream;
  std::memset(z, 0, sizeof *z);
  z->next_in = const_cast<Bytef *>(static_cast<const Bytef *>(data));
  z->avail_in = static_cast<uInt>(length < 0 ? 0 : length);
  z_ = z;
  active_ = inflateInit(z) == Z_OK;
  // Drop the bytes before position 0 (the entries ahead in the group).
  unsigned char drop[4096];
  while (skip > 0 && active_) {
    int32_t want = static_cast<int32_t>(skip < 4096 ? skip : 4096);
    int32_t got = Inflate(drop, want);
    if (got < want) break;
    skip -= got;
  }
  produced_ = 0;
  size_ = size;
}

fioINFLATE_STREAM::~fioINFLATE_STREAM() {
  z_stream *z = static_cast<z_stream *>(z_);
  if (active_) inflateEnd(z);
  delete z;
}

int32_t fioINFLATE_STREAM::Inflate(unsigned char *out, int32_t bytes) {
  if (!active_ || bytes <= 0) return 0;
  z_stream *z = static_cast<z_stream *>(z_);
  z->next_out = out;
  z->avail_out = static_cast<uInt>(bytes);
  while (z->avail_out > 0) {
    int r = inflate(z, Z_NO_FLUSH);
    if (r != Z_OK) {
      // The end of the stream or an error: what came out stays delivered.
      inflateEnd(z);
      active_ = false;
      break;
    }
  }
  return bytes - static_cast<int32_t>(z->avail_out);
}

void fioINFLATE_STREAM::SeekRaw(int64_t position) {
  if (position < produced_) {
    flags_ |= apSTREAM_ERR_EOF;  // only forward
    return;
  }
  unsigned char drop[4096];
  while (position > produced_) {
    int32_t want = static_cast<int32_t>(position - produced_ < 4096 ? position - produced_ : 4096);
    int32_t got = Inflate(drop, want);
    produced_ += got;
    if (got < want) {
      flags_ |= apSTREAM_ERR_EOF;
      return;
    }
  }
}

void fioINFLATE_STREAM::ReadRaw(void *buffer, int32_t bytes) {
  unsigned char *out = static_cast<unsigned char *>(buffer);
  int64_t room = size_ - produced_;
  int32_t want = room < bytes ? static_cast<int32_t>(room < 0 ? 0 : room) : bytes;
  int32_t got = Inflate(out, want);
  produced_ += got;
  if (got < bytes) {
    std::memset(out + got, 0, static_cast<size_t>(bytes - got));
    flags_ |= apSTREAM_ERR_EOF;
  }
}

// ---------------------------------------------------------------------------
// Blocks
// ---------------------------------------------------------------------------

fioFILE_CACHE_BLOCK::~fioFILE_CACHE_BLOCK() { apFree(memory_); }

int32_t fioFILE_CACHE_BLOCK::FindKey(uint32_t key) const {
  if (entryCount <= 0) return -1;
  int32_t lo = 0, hi = entryCount - 1;
  while (hi - lo > 1) {
    int32_t mid = (lo + hi) / 2;
    if (entries[mid].key < key) lo = mid;
    else hi = mid;
  }
  if (entries[lo].key == key) return lo;
  if (entries[hi].key == key) return hi;
  return -1;
}

// ---------------------------------------------------------------------------
// fioFILE_CACHE
// ---------------------------------------------------------------------------

fioFILE_CACHE::fioFILE_CACHE() = default;
fioFILE_CACHE::~fioFILE_CACHE() { Clear(); }

fioFILE_CACHE *fioGetFileCache() {
  static fioFILE_CACHE cache;
  return &cache;
}

bool fioFILE_CACHE::LoadFromDisk() const {
  if (loadFromDiskOverride_ >= 0) return loadFromDiskOverride_ != 0;
  const apCONFIG *config = apGetConfig();
  dsJSON v;
  return config && apCfgTryGetValue(config, "Debug.LoadFromDisk", v) && v.GetBool();
}

int32_t fioFILE_CACHE::FindRecord(const char *name) const {
  int32_t lo = 0, hi = records_.Length() - 1;
  while (lo <= hi) {
    int32_t mid = (lo + hi) / 2;
    int c = CompareNoCase(records_[mid].name, name);
    if (c == 0) return mid;
    if (c < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}

int32_t fioFILE_CACHE::FindBlock(const char *name) const {
  int32_t lo = 0, hi = blocks_.Length() - 1;
  while (lo <= hi) {
    int32_t mid = (lo + hi) / 2;
    int c = CompareNoCase(blocks_[mid]->GetName(), name);
    if (c == 0) return mid;
    if (c < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}

apSTREAM *fioFILE_CACHE::Open(const char *folder, const char *name, const char *ext, uint32_t flags) {
  osCRITICAL_SECTION_LOCK hold(CacheLock());
  if (flags & (fioCACHE_KEY | fioCACHE_LOWER_CASE)) return OpenFromBlocks(folder, name, flags);
  char fileName[kPathMax];
  if (ext && *ext) std::snprintf(fileName, sizeof fileName, "%s.%s", name, ext);
  else std::snprintf(fileName, sizeof fileName, "%s", name);
  if (LoadFromDisk()) {
    if (apSTREAM *s = OpenFromDisk(folder, name, ext, flags)) {
      apLOG(apLOG_LEVEL_WARNING, kCacheChannel, "file loaded from disk %s/%s.%s", folder, name, ext ? ext : "");
      return s;
    }
  }
  if (apSTREAM *s = OpenFromBlocks(folder, fileName, flags)) return s;
  if (apSTREAM *s = OpenRecord(fileName, flags)) return s;
  return OpenFromDisk(folder, name, ext, flags);
}

apSTREAM *fioFILE_CACHE::OpenPath(const char *path) {
  const char *sep = nullptr;
  for (const char *p = path; *p; ++p)
    if (*p == '/' || *p == '\\') sep = p;
  char folder[kPathMax], name[kPathMax], ext[kPathMax];
  size_t n = sep ? static_cast<size_t>(sep + 1 - path) : 0;
  if (n >= sizeof folder) return nullptr;
  std::memcpy(folder, path, n);
  folder[n] = 0;
  SplitName(path + n, name, ext);
  return Open(folder, name, ext, 0);
}

apSTREAM *fioFILE_CACHE::OpenFromBlocks(const char *folder, const char *nameOrKey, uint32_t flags) {
  const char *leaf = Leaf(folder ? folder : "");
  if (!*leaf || blocks_.IsEmpty()) return nullptr;
  uint32_t key;
  if (flags & fioCACHE_KEY) std::memcpy(&key, nameOrKey, 4);
  else if (flags & fioCACHE_LOWER_CASE)
    key = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(nameOrKey),
                                      static_cast<uInt>(std::strlen(nameOrKey))));
  else key = fioFileCacheKey(nameOrKey);

  for (fioFILE_CACHE_BLOCK *b : blocks_) {
    if (CompareNoCase(b->GetName(), leaf) != 0) continue;
    int32_t hit = b->FindKey(key);
    if (hit < 0) continue;
    // Keys collide rarely; then the exact name decides. A given key has no
    // name: the first entry of the run answers.
    int32_t end = hit + 1;
    while (end < b->entryCount && b->entries[end].key == key) ++end;
    int32_t answer = -1;
    if (end - hit == 1 || (flags & fioCACHE_KEY)) {
      answer = hit;
    } else {
      for (int32_t i = hit; i < end && answer < 0; ++i)
        if (std::strcmp(b->entries[i].name, nameOrKey) == 0) answer = i;
    }
    if (answer < 0) continue;
    const fioFILE_CACHE_BLOCK::ENTRY &e = b->entries[answer];
    const fioFILE_CACHE_BLOCK::GROUP &g = b->groups[e.group];
    int64_t skip = 0;
    for (int32_t i = g.firstEntry; i < answer; ++i) skip += b->entries[i].size;
    return new fioBLOCK_ENTRY_STREAM(b->data + g.offset, static_cast<int32_t>(g.packedSize), e.size, skip,
                                     static_cast<int32_t>((flags & 0x0FFFFFFFu) | apSTREAM_READ));
  }
  return nullptr;
}

apSTREAM *fioFILE_CACHE::OpenRecord(const char *fileName, uint32_t flags) {
  int32_t i = FindRecord(fileName);
  if (i < 0) return nullptr;
  const RECORD &r = records_[i];
  int32_t mode = static_cast<int32_t>((flags & 0x0FFFFFFFu) | apSTREAM_READ);
  if (!r.packed) {
    apMEM_STREAM *s = new apMEM_STREAM();
    s->Attach(r.data, r.size, mode);
    return s;
  }
  uint32_t full = Load32(r.data), packed = Load32(r.data + 4);
  return new fioINFLATE_STREAM(r.data + 10, static_cast<int32_t>(packed), full, 0, mode);
}

apSTREAM *fioFILE_CACHE::OpenFromDisk(const char *folder, const char *name, const char *ext, uint32_t flags) {
  char path[kPathMax], fileName[kPathMax];
  std::snprintf(path, sizeof path, "%s%s.%s", folder ? folder : "", name, ext ? ext : "");
  std::snprintf(fileName, sizeof fileName, "%s.%s", name, ext ? ext : "");
  dsSTRING found;
  if (!fnmGetSearch()->FindFile(folder ? folder : "", fileName, found)) return nullptr;
  apFILE_STREAM *s = new apFILE_STREAM();
  if (!s->Open(path, static_cast<int32_t>((flags & 0x0FFFFFFFu) | apSTREAM_READ))) {
    s->Release();
    return nullptr;
  }
  return s;
}

bool fioFILE_CACHE::ReadWhole(apSTREAM *stream, void **data, int32_t *size) {
  int64_t n = stream->GetSize();
  void *buffer = n >= 0 && n < 0x7FFFFFFF ? apMalloc(static_cast<size_t>(n > 0 ? n : 1)) : nullptr;
  if (!buffer) return false;
  stream->Read(buffer, static_cast<int32_t>(n));
  *data = buffer;
  *size = static_cast<int32_t>(n);
  loaded_.Add(buffer);
  return true;
}

bool fioFILE_CACHE::GetDataFromDisk(const char *folder, const char *name, const char *ext, void **data,
                                    int32_t *size) {
  char fileName[kPathMax];
  std::snprintf(fileName, sizeof fileName, "%s.%s", name, ext ? ext : "");
  apSTREAM *s = fnmGetSearch()->OpenFile(folder ? folder : "", fileName);
  if (!s) return false;
  bool ok = ReadWhole(s, data, size);
  fioCloseStream(s);
  return ok;
}

bool fioFILE_CACHE::GetData(const char *folder, const char *name, const char *ext, void **data, int32_t *size) {
  char fileName[kPathMax];
  std::snprintf(fileName, sizeof fileName, "%s.%s", name, ext ? ext : "");
  return GetDataByFileName(folder, fileName, data, size);
}

bool fioFILE_CACHE::GetDataByFileName(const char *folder, const char *fileName, void **data, int32_t *size) {
  osCRITICAL_SECTION_LOCK hold(CacheLock());
  *data = nullptr;
  *size = 0;
  char name[kPathMax], ext[kPathMax];
  SplitName(fileName, name, ext);
  if (LoadFromDisk() && GetDataFromDisk(folder, name, ext, data, size)) {
    apLOG(apLOG_LEVEL_WARNING, kCacheChannel, "file loaded from disk %s/%s.%s", folder, name, ext);
    return true;
  }
  if (apSTREAM *s = OpenFromBlocks(folder, fileName, 0)) {
    ReadWhole(s, data, size);
    fioCloseStream(s);
  }
  if (!*data) GetRecordData(fileName, data, size, false);
  if (!*data) GetDataFromDisk(folder, name, ext, data, size);
  return *data != nullptr;
}

void fioFILE_CACHE::ReleaseData(void *data) {
  osCRITICAL_SECTION_LOCK hold(CacheLock());
  for (int32_t i = 0; i < loaded_.Length(); ++i) {
    if (loaded_[i] == data) {
      apFree(data);
      loaded_.RemoveAt(i);
      return;
    }
  }
}

bool fioFILE_CACHE::GetRecordData(const char *fileName, void **data, int32_t *size, bool checkOnly) {
  osCRITICAL_SECTION_LOCK hold(CacheLock());
  int32_t i = FindRecord(fileName);
  if (i < 0) return false;
  if (checkOnly) return true;
  const RECORD &r = records_[i];
  if (!r.packed) {
    *data = r.data;
    *size = r.size;
    return true;
  }
  fioINFLATE_STREAM s(r.data + 10, static_cast<int32_t>(Load32(r.data + 4)), Load32(r.data), 0, apSTREAM_READ);
  bool ok = ReadWhole(&s, data, size);
  if (ok && s.HasFlags(apSTREAM_ERR_EOF)) *size = 0;
  return ok;
}

void fioFILE_CACHE::ListBlockKeys(const char *folder, dsARRAY<uint32_t> &out) {
  osCRITICAL_SECTION_LOCK hold(CacheLock());
  out.Clear();
  int32_t i = FindBlock(Leaf(folder));
  if (i < 0) return;
  const fioFILE_CACHE_BLOCK *b = blocks_[i];
  for (int32_t k = 0; k < b->entryCount; ++k) out.Add(b->entries[k].key);
}

bool fioFILE_CACHE::AddRecordImpl(const char *fileName, apSTREAM *stream, uint32_t flags, int32_t packed) {
  osCRITICAL_SECTION_LOCK hold(CacheLock());
  size_t nameLen = std::strlen(fileName);
  int64_t size = stream->GetSize() - stream->GetPosition();
  if (nameLen >= static_cast<size_t>(kPathMax) || size < 0 || size >= 0x7FFFFFFF) return false;
  // A packed record must hold its two sizes, the two spare bytes and the
  // stream it says it has.
  char *mem = static_cast<char *>(apMalloc(nameLen + 1 + static_cast<size_t>(size)));
  if (!mem) return false;
  std::memcpy(mem, fileName, nameLen + 1);
  unsigned char *data = reinterpret_cast<unsigned char *>(mem + nameLen + 1);
  stream->Read(data, static_cast<int32_t>(size));
  bool ok = !stream->HasFlags(apSTREAM_ERR_EOF);
  if (ok && packed) ok = size >= 10 && Load32(data + 4) <= static_cast<uint64_t>(size - 10);
  if (!ok) {
    apLOG(apLOG_LEVEL_ERROR, kCacheChannel, "Can't add record '%s': the stream is short or damaged", fileName);
    apFree(mem);
    return false;
  }
  if (FindRecord(fileName) >= 0) Remove(fileName);
  int32_t at = 0;
  while (at < records_.Length() && CompareNoCase(records_[at].name, fileName) < 0) ++at;
  records_.Insert(at, RECORD{mem, data, static_cast<int32_t>(size), static_cast<int32_t>(flags), packed});
  return true;
}

bool fioFILE_CACHE::AddRecord(const char *fileName, apSTREAM *stream, uint32_t flags) {
  return AddRecordImpl(fileName, stream, flags, 0);
}
bool fioFILE_CACHE::AddPackedRecord(const char *fileName, apSTREAM *stream, uint32_t flags) {
  return AddRecordImpl(fileName, stream, flags, 1);
}

bool fioFILE_CACHE::AddRecordFromFile(const char *fileName, const char *path, uint32_t flags) {
  apFILE_STREAM *s = new apFILE_STREAM();
  bool ok = s->Open(path, apSTREAM_READ) && AddRecord(fileName, s, flags);
  s->Release();
  return ok;
}

bool fioFILE_CACHE::AddBlock(const char *blockName, apSTREAM *stream, uint32_t flags) {
  osCRITICAL_SECTION_LOCK hold(CacheLock());
  uint32_t head[4] = {0, 0, 0, 0};
  stream->Read(head, 16, 4);
  int64_t left = stream->GetSize() - stream->GetPosition();
  uint32_t G = head[0], E = head[1], D = head[2], N = head[3];
  // Each group header takes 8 bytes of the file and each entry at least 12:
  // counts the file cannot hold are a damaged header, not an allocation.
  bool ok = !stream->HasFlags(apSTREAM_ERR_EOF) && uint64_t(G) * 8 + uint64_t(E) * 12 + D <= uint64_t(left) &&
            N <= uint64_t(left) && E <= 0x7FFFFFF && G <= E + 1u;
  if (!ok) {
    apLOG(apLOG_LEVEL_ERROR, kCacheChannel, "Can't add block '%s': damaged header", blockName);
    return false;
  }
  size_t nameBytes = (std::strlen(blockName) + 1 + 7) / 8 * 8;
  size_t entriesAt = nameBytes;
  size_t groupsAt = entriesAt + sizeof(fioFILE_CACHE_BLOCK::ENTRY) * E;
  size_t dataAt = (groupsAt + sizeof(fioFILE_CACHE_BLOCK::GROUP) * G + 7) / 8 * 8;
  size_t namesAt = dataAt + D;
  size_t total = namesAt + N + 1;
  unsigned char *mem = static_cast<unsigned char *>(apMalloc(total));
  if (!mem) return false;
  std::memset(mem, 0, total);
  fioFILE_CACHE_BLOCK *b = new fioFILE_CACHE_BLOCK;
  b->memory_ = mem;
  b->flags = static_cast<int32_t>(flags);
  b->entryCount = static_cast<int32_t>(E);
  b->groupCount = static_cast<int32_t>(G);
  b->dataSize = static_cast<int32_t>(D);
  b->entries = reinterpret_cast<fioFILE_CACHE_BLOCK::ENTRY *>(mem + entriesAt);
  b->groups = reinterpret_cast<fioFILE_CACHE_BLOCK::GROUP *>(mem + groupsAt);
  b->data = mem + dataAt;
  b->names = reinterpret_cast<char *>(mem + namesAt);
  std::memcpy(mem, blockName, std::strlen(blockName) + 1);

  uint32_t entry = 0, offset = 0, nameFill = 1;
  for (uint32_t g = 0; ok && g < G; ++g) {
    uint32_t gh[2] = {0, 0};
    stream->Read(gh, 8, 4);
    ok = !stream->HasFlags(apSTREAM_ERR_EOF) && gh[1] <= E - entry && uint64_t(offset) + gh[0] <= D;
    if (!ok) break;
    b->groups[g] = fioFILE_CACHE_BLOCK::GROUP{gh[0], offset, static_cast<int32_t>(entry)};
    offset += gh[0];
    for (uint32_t k = 0; ok && k < gh[1]; ++k, ++entry) {
      uint32_t eh[3] = {0, 0, 0};
      stream->Read(eh, 12, 4);
      ok = !stream->HasFlags(apSTREAM_ERR_EOF) && eh[2] < N + 1 - nameFill &&
           (entry == 0 || b->entries[entry - 1].key <= eh[0]);
      if (!ok) break;
      fioFILE_CACHE_BLOCK::ENTRY &e = b->entries[entry];
      e.key = eh[0];
      e.size = eh[1];
      e.group = static_cast<int32_t>(g);
      e.name = b->names;  // the leading empty string
      if (eh[2] > 0) {
        stream->Read(b->names + nameFill, static_cast<int32_t>(eh[2]));
        ok = !stream->HasFlags(apSTREAM_ERR_EOF);
        e.name = b->names + nameFill;
        nameFill += eh[2] + 1;
      }
    }
  }
  ok = ok && entry == E;
  // All of the compressed data must be there: a short file is refused rather
  // than kept with bytes nobody wrote.
  if (ok) {
    if (D > 0) stream->Read(b->data, static_cast<int32_t>(D));
    ok = !stream->HasFlags(apSTREAM_ERR_EOF);
  }
  if (!ok) {
    apLOG(apLOG_LEVEL_ERROR, kCacheChannel, "Can't add block '%s': the block file is short or damaged", blockName);
    delete b;
    return false;
  }
  int32_t at = 0;
  while (at < blocks_.Length() && CompareNoCase(blocks_[at]->GetName(), blockName) <= 0) ++at;
  blocks_.Insert(at, b);
  return true;
}

void fioFILE_CACHE::FreeRecord(int32_t i) {
  apFree(records_[i].name);
  records_.RemoveAt(i);
}

void fioFILE_CACHE::Remove(const char *name) {
  osCRITICAL_SECTION_LOCK hold(CacheLock());
  int32_t i = FindRecord(name);
  if (i >= 0) FreeRecord(i);
  for (int32_t k = 0; k < blocks_.Length();) {
    if (std::strcmp(blocks_[k]->GetName(), name) == 0) {
      delete blocks_[k];
      blocks_.RemoveAt(k);
    } else {
      ++k;
    }
  }
}

void fioFILE_CACHE::Unload(uint32_t mask) {
  osCRITICAL_SECTION_LOCK hold(CacheLock());
  for (int32_t i = 0; i < records_.Length();) {
    if (static_cast<uint32_t>(records_[i].flags) & mask) {
      apLOG(apLOG_LEVEL_MESSAGE, kCacheChannel, "Unloading record '%s'\n", records_[i].name);
      FreeRecord(i);
    } else {
      ++i;
    }
  }
  for (int32_t k = 0; k < blocks_.Length();) {
    if (static_cast<uint32_t>(blocks_[k]->flags) & mask) {
      apLOG(apLOG_LEVEL_MESSAGE, kCacheChannel, "Unloading block '%s'", blocks_[k]->GetName());
      delete blocks_[k];
      blocks_.RemoveAt(k);
    } else {
      ++k;
    }
  }
}

void fioFILE_CACHE::Clear() {
  osCRITICAL_SECTION_LOCK hold(CacheLock());
  for (RECORD &r : records_) apFree(r.name);
  records_.Clear();
  for (void *p : loaded_) apFree(p);
  loaded_.Clear();
  for (fioFILE_CACHE_BLOCK *b : blocks_) delete b;
  blocks_.Clear();
}

void fioFILE_CACHE::Dump() {
  osCRITICAL_SECTION_LOCK hold(CacheLock());
  apLOG(apLOG_LEVEL_MESSAGE, kDumpChannel, "Records-----------,\n");
  for (const RECORD &r : records_) apLOG(apLOG_LEVEL_MESSAGE, kDumpChannel, "%s, %d,\n", r.name, r.size);
  apLOG(apLOG_LEVEL_MESSAGE, kDumpChannel, "vecBlocks----------,\n");
  for (const fioFILE_CACHE_BLOCK *b : blocks_) {
    int64_t bytes = int64_t(std::strlen(b->GetName())) + 41 + 24ll * b->entryCount + 12ll * b->groupCount + b->dataSize;
    apLOG(apLOG_LEVEL_MESSAGE, kDumpChannel, "%s,%d,\n", b->GetName(), static_cast<int32_t>(bytes));
  }
}
