// File and memory sources of the script debug database.
#include "kvl/runtime/debug/kvl_pdb_source.h"

#include "common/ap/log/ap_log.h"
#include "common/ap/streams/ap_file_stream.h"

// ---------------------------------------------------------------------------
// File reader
// ---------------------------------------------------------------------------

kvlPDB_FILE_READER::kvlPDB_FILE_READER(const dsSTRING &filePath) : path(filePath), stream(new apFILE_STREAM) {}

kvlPDB_FILE_READER::~kvlPDB_FILE_READER() {
  stream->Close();
  stream->Release();
}

bool kvlPDB_FILE_READER::Open() {
  stream->Close();
  current.Reset();
  atEnd = true;
  failed = !stream->Open(path.CStr(), apSTREAM_READ);
  if (failed) return false;
  // An empty file has no version byte and no blocks.
  if (stream->GetSize() < 1) return true;
  uint8_t version = 0;
  stream->Read(&version, 1);
  if (version != kvlPDB_VERSION) {
    apLOG(apLOG_LEVEL_ERROR, "kvl/pdb",
          "Trying to open PDB file of not-supported version [version of file is %d while version in engine is %d]",
          int32_t(version), int32_t(kvlPDB_VERSION));
    return true;
  }
  atEnd = false;
  Next();
  return true;
}

void kvlPDB_FILE_READER::Next() {
  if (atEnd) return;
  current.Reset();
  // A length needs four bytes; a zero length ends the sequence.
  if (stream->GetSize() - stream->GetPosition() < 4) {
    atEnd = true;
    return;
  }
  uint32_t length = 0;
  stream->Read(&length, 4, 4);
  const int64_t left = stream->GetSize() - stream->GetPosition();
  if (length == 0 || left <= 0) {
    atEnd = true;
    return;
  }
  // A block cut short is handed out with what the file holds.
  const int64_t bytes = int64_t(length) < left ? int64_t(length) : left;
  kvlPDB_BLOCK *block = new kvlPDB_BLOCK;
  block->bytes.Resize(int32_t(bytes));
  stream->Read(block->bytes.Begin(), int32_t(bytes));
  current = kvlPDB_BLOCK_REF::Adopt(block);
}

// ---------------------------------------------------------------------------
// Writer
// ---------------------------------------------------------------------------

kvlPDB_WRITER::kvlPDB_WRITER(const dsSTRING &path) : stream(new apFILE_STREAM) {
  opened = stream->Open(path.CStr(), apSTREAM_APPEND);
}

kvlPDB_WRITER::~kvlPDB_WRITER() {
  stream->Close();
  stream->Release();
}

bool kvlPDB_WRITER::WriteBlock(const kvlPDB_BLOCK *block) {
  if (!opened) return false;
  if (!block || block->bytes.IsEmpty()) return true;
  const uint32_t length = uint32_t(block->bytes.Length());
  stream->Write(&length, 4, 4);
  stream->Write(block->bytes.Begin(), block->bytes.Length());
  stream->Flush();
  return !stream->HasFlags(apSTREAM_ERR_WRITE);
}

// ---------------------------------------------------------------------------
// File source
// ---------------------------------------------------------------------------

kvlPDB_READER_REF kvlPDB_FILE_SOURCE::OpenReader() {
  auto *reader = new kvlPDB_FILE_READER(path);
  reader->Open();
  return kvlPDB_READER_REF::Adopt(reader);
}

kvlPDB_WRITER_REF kvlPDB_FILE_SOURCE::OpenWriter() { return kvlPDB_WRITER_REF::Adopt(new kvlPDB_WRITER(path)); }

bool kvlPDB_FILE_SOURCE::Reset() {
  apFILE_STREAM file;
  if (!file.Open(path.CStr(), apSTREAM_WRITE)) return false;
  const uint8_t version = kvlPDB_VERSION;
  file.Write(&version, 1);
  const bool written = !file.HasFlags(apSTREAM_ERR_WRITE);
  return file.Close() && written;
}

// ---------------------------------------------------------------------------
// Blocks in memory
// ---------------------------------------------------------------------------

class kvlPDB_BLOCK_LIST_READER final : public kvlPDB_READER {
public:
  explicit kvlPDB_BLOCK_LIST_READER(kvlPDB_BLOCK_LIST *owner) : list(owner) { list->AddRef(); }
  void Next() override {
    if (position < list->blocks.Length()) ++position;
  }
  bool AtEnd() override { return position >= list->blocks.Length(); }
  kvlPDB_BLOCK_REF Current() override { return AtEnd() ? kvlPDB_BLOCK_REF() : list->blocks[position]; }
  void Restart() override { position = 0; }

private:
  ~kvlPDB_BLOCK_LIST_READER() override { list->Release(); }
  kvlPDB_BLOCK_LIST *list;
  int32_t position = 0;
};

kvlPDB_READER_REF kvlPDB_BLOCK_LIST::OpenReader() {
  return kvlPDB_READER_REF::Adopt(new kvlPDB_BLOCK_LIST_READER(this));
}

// ---------------------------------------------------------------------------
// Memory reader
// ---------------------------------------------------------------------------

kvlPDB_MEMORY_READER::kvlPDB_MEMORY_READER(const dsARRAY<kvlPDB_PROVIDER *> &providerList) {
  for (kvlPDB_PROVIDER *p : providerList) {
    if (!p) continue;
    p->AddRef();
    providers.Add(p);
  }
  Select(0);
}

kvlPDB_MEMORY_READER::~kvlPDB_MEMORY_READER() {
  reader.Reset();
  for (kvlPDB_PROVIDER *p : providers) p->Release();
}

void kvlPDB_MEMORY_READER::Select(int32_t i) {
  reader.Reset();
  for (index = i; index < providers.Length(); ++index) {
    reader = providers[index]->OpenReader();
    if (!reader.IsNull() && !reader->AtEnd()) {
      ended = false;
      return;
    }
  }
  reader.Reset();
  ended = true;
}

void kvlPDB_MEMORY_READER::Next() {
  if (ended) return;
  reader->Next();
  if (reader->AtEnd()) Select(index + 1);
}

bool kvlPDB_MEMORY_READER::AtEnd() {
  if (ended) return true;
  return Current().IsNull();
}

kvlPDB_BLOCK_REF kvlPDB_MEMORY_READER::Current() {
  if (ended) return kvlPDB_BLOCK_REF();
  return reader->Current();
}
