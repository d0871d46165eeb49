// fioFILESYSTEM_MEM: named files kept in memory behind the file-system
// interface, and the asynchronous handle over any stream.
#pragma once

#include "common/ap/streams/ap_mem_stream.h"
#include "engine/fio/fs/fio_async_handle.h"
#include "engine/fio/fs/fio_filesystem.h"

/*
  fioFILESYSTEM_MEM: each file is an apMEM_STREAM named by its normalised
  path (backslashes, "." and ".." folded, relative paths joined to the
  current folder, which is empty). Names compare without regard to case.
  No lock: it belongs to one thread.
*/
class fioFILESYSTEM_MEM : public fioFILESYSTEM {
public:
  ~fioFILESYSTEM_MEM() override;

  // A new empty file, open for reading and writing, returned counted. A
  // file of that name already there is not replaced: lookups find the first.
  apMEM_STREAM *CreateFile(const dsSTRING_REF &path);

  dsSTRING GetCurrentDir() override { return dsSTRING(); }
  bool FileExists(const dsSTRING_REF &path) override;
  bool IsDirectory(const dsSTRING_REF &path) override;
  dsSTRING GetRootName() override { return dsSTRING(); }
  int32_t ListDirectory(const dsSTRING_REF &path, dsARRAY<dsSTRING> *files, dsARRAY<dsSTRING> *folders) override;
  int64_t GetFileSize(const dsSTRING_REF &path) override;
  // Writing opens the file itself, emptied (created when missing); reading
  // gets a stream of its own over the file's bytes.
  apSTREAM *OpenStream(const dsSTRING_REF &path, uint32_t mode) override;
  apSTREAM *OpenFile(const dsSTRING_REF &path, uint32_t mode) override;
  fioASYNC_HANDLE *OpenAsyncFile(const dsSTRING_REF &path, bool buffered) override;

  // The form every path argument is turned into.
  dsSTRING NormaliseName(const dsSTRING_REF &path);

private:
  apMEM_STREAM *Find(const dsSTRING &name) const;

  dsARRAY<apMEM_STREAM *> files_;  // counted, in creation order
};

/*
  fioSTREAM_ASYNC_HANDLE: reads a stream synchronously and hands back an
  already completed future. Holds a counted reference to the stream.
*/
class fioSTREAM_ASYNC_HANDLE : public fioASYNC_HANDLE {
public:
  // Takes over the caller's reference.
  explicit fioSTREAM_ASYNC_HANDLE(apSTREAM *stream) : stream_(stream) {}
  ~fioSTREAM_ASYNC_HANDLE() override;

  dsFUTURE<fioREAD_RESULT> ReadAsync(void *buffer, uint64_t offset, int32_t size) override;

private:
  apSTREAM *stream_;
};
