// The single-threaded pak-format zip writer.
#include "engine/fio/pak/fio_zip_writer.h"

#include <ctime>

#include "common/ap/streams/ap_stream.h"
#include "engine/fio/fs/fio_filesystem.h"
#include "engine/fio/pak/fio_pak_name.h"
#include "engine/fio/pak/fio_zip_pak.h"

fioZIP_WRITER::~fioZIP_WRITER() { ReleaseEntries(); }

void fioZIP_WRITER::ReleaseEntries() {
  for (ENTRY *e : entries_) {
    if (e->stream) e->stream->Release();
    delete e;
  }
  entries_.Clear();
}

bool fioZIP_WRITER::Create(apSTREAM *stream) {
  ReleaseEntries();
  out_.Abandon();
  error_ = dsSTRING();
  total_ = 0;
  if (!stream) {
    error_ = "no stream to write the archive into";
    return false;
  }
  out_.Begin(stream);
  stream->Release();
  mtime_ = int64_t(std::time(nullptr));
  return true;
}

bool fioZIP_WRITER::Add(const dsSTRING_REF &name, const dsSTRING_REF &path, apSTREAM *stream, uint64_t size,
                        bool compress, int64_t *outIndex, dsARRAY<uint64_t> *syncPoints) {
  if (!out_.IsOpen()) {
    error_ = "no archive";
    return false;
  }
  ENTRY *e = new ENTRY{fioPakNameMap(name, true), dsSTRING(path), stream, compress, {}, {}};
  if (stream) stream->AddRef();
  if (syncPoints) {
    e->syncPoints = static_cast<dsARRAY<uint64_t> &&>(*syncPoints);
    syncPoints->Clear();
    fioZipSortSyncPoints(e->syncPoints);
  }
  if (outIndex) *outIndex = entries_.Length();
  entries_.Add(e);
  total_ += size;
  return true;
}

bool fioZIP_WRITER::AddFile(const dsSTRING_REF &name, const dsSTRING_REF &path, bool compress, int64_t *outIndex,
                            dsARRAY<uint64_t> *syncPoints) {
  const int64_t size = fioGetFileSystem()->GetFileSize(path);
  if (size < 0) {
    error_ = dsSTRING::Format("can't open '%s'", path.CStr());
    return false;
  }
  return Add(name, path, nullptr, uint64_t(size), compress, outIndex, syncPoints);
}

bool fioZIP_WRITER::AddStream(const dsSTRING_REF &name, apSTREAM *stream, bool compress, int64_t *outIndex,
                              dsARRAY<uint64_t> *syncPoints) {
  if (!stream) {
    error_ = "no stream";
    return false;
  }
  return Add(name, dsSTRING_REF(), stream, uint64_t(stream->GetSize()), compress, outIndex, syncPoints);
}

bool fioZIP_WRITER::AddFromArchive(fioZIP_PAK *source, int64_t sourceEntry, bool compress, int64_t *outIndex,
                                   dsARRAY<uint64_t> *syncPoints) {
  apSTREAM *stream = source ? source->OpenEntry(sourceEntry, 0) : nullptr;
  if (!stream) {
    error_ = "can't open the source entry";
    return false;
  }
  dsSTRING tag(stream->GetName());
  bool ok = Add(tag, dsSTRING_REF(), stream, uint64_t(stream->GetSize()), compress, outIndex, syncPoints);
  stream->Release();
  return ok;
}

bool fioZIP_WRITER::ReplaceEntry(int64_t index, apSTREAM *stream) {
  if (index < 0 || index >= entries_.Length() || !stream) {
    error_ = "no such entry";
    return false;
  }
  ENTRY *e = entries_[int32_t(index)];
  stream->AddRef();
  if (e->stream) e->stream->Release();
  e->stream = stream;
  e->path = dsSTRING();
  return true;
}

bool fioZIP_WRITER::SetExtraU32(int64_t index, uint16_t fieldId, uint32_t value) {
  if (index < 0 || index >= entries_.Length()) {
    error_ = "no such entry";
    return false;
  }
  // The sync-point and zip64 fields are the writer's own.
  if (fieldId == fioZIP_EXTRA_SYNC_POINTS || fieldId == fioZIP_EXTRA_ZIP64) {
    error_ = dsSTRING::Format("extra field 0x%04x is written by the archive itself", fieldId);
    return false;
  }
  dsARRAY<fioZIP_EXTRA_U32> &extras = entries_[int32_t(index)]->extras;
  for (fioZIP_EXTRA_U32 &x : extras)
    if (x.id == fieldId) return x.value = value, true;
  extras.Add(fioZIP_EXTRA_U32{fieldId, value});
  return true;
}

bool fioZIP_WRITER::Close() {
  if (!out_.IsOpen()) return true;
  bool ok = true;
  fioZIP_PREPARED_DATA data;
  for (int32_t i = 0; i < entries_.Length() && ok; ++i) {
    ENTRY *e = entries_[i];
    apSTREAM *input = e->stream;
    if (input) input->AddRef();
    else input = fioGetFileSystem()->OpenStream(e->path, apSTREAM_READ);
    if (!input) {
      error_ = dsSTRING::Format("can't open '%s'", e->path.CStr());
      ok = false;
      break;
    }
    ok = fioZipPrepareEntry(input, e->compress, e->syncPoints, data, error_) &&
         out_.WriteEntry(e->name, data, mtime_, e->extras);
    if (!ok && error_.Length() == 0) error_ = out_.GetError();
    input->Release();
  }
  if (ok) {
    ok = out_.Finish();
    if (!ok) error_ = out_.GetError();
  } else {
    out_.Abandon();
  }
  ReleaseEntries();
  return ok;
}
