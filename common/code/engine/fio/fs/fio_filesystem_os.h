// fioFILESYSTEM_OS: the file-system interface over the operating system's
// files, with the reader thread that completes its asynchronous reads.
#pragma once

#include "common/ap/fio/ap_async_io.h"
#include "common/ap/threads/ap_sync.h"
#include "engine/fio/fs/fio_async_handle.h"
#include "engine/fio/fs/fio_filesystem.h"
#include "engine/fio/fs/fio_os_worker.h"

// Asked when an open misses: the stored name of a file the engine knows by
// another spelling (the file-name search's records, for one). True with
// outPath set when it has one; the open is then tried once more with it.
// The OS layer already resolves names that differ in case only.
typedef bool (*fioMISSING_PATH_RESOLVER)(const dsSTRING_REF &path, dsSTRING &outPath);
// Installs the resolver (null removes it); returns the previous one.
fioMISSING_PATH_RESOLVER fioSetMissingPathResolver(fioMISSING_PATH_RESOLVER resolver);
// The path to open after a miss: the resolver's answer, else false.
bool fioResolveMissingPath(const dsSTRING_REF &path, dsSTRING &outPath);

/*
  fioFILESYSTEM_OS: any thread may call it. The reader thread is created on
  the first OpenAsyncFile (under a lock, so two first openers make one) and
  stopped by the destructor through the stored destroy function.
*/
class fioFILESYSTEM_OS : public fioFILESYSTEM {
public:
  fioFILESYSTEM_OS();
  ~fioFILESYSTEM_OS() override;

  dsSTRING GetCurrentDir() override;
  bool FileExists(const dsSTRING_REF &path) override;
  bool IsDirectory(const dsSTRING_REF &path) override;
  dsSTRING GetRootName() override;
  int32_t ListDirectory(const dsSTRING_REF &path, dsARRAY<dsSTRING> *files, dsARRAY<dsSTRING> *folders) override;
  int64_t GetFileSize(const dsSTRING_REF &path) override;
  apSTREAM *OpenStream(const dsSTRING_REF &path, uint32_t mode) override;
  apSTREAM *OpenFile(const dsSTRING_REF &path, uint32_t mode) override;
  fioASYNC_HANDLE *OpenAsyncFile(const dsSTRING_REF &path, bool buffered) override;

  // The reader thread, null before the first asynchronous open.
  fioOS_WORKER *GetWorker() const { return worker_; }

private:
  apSTREAM *Open(const dsSTRING_REF &path, uint32_t mode, bool needHandle);

  void (*destroyWorker_)(fioOS_WORKER *) = nullptr;
  fioOS_WORKER *worker_ = nullptr;  // set once, under workerLock_
  osCRITICAL_SECTION workerLock_;
};

/*
  fioOS_ASYNC_HANDLE: a file opened for positioned reads; each ReadAsync gets
  its own request record, so several reads may be in flight on one handle.
  Every read holds a reference, so the file closes after the last one ends.
*/
class fioOS_ASYNC_HANDLE : public fioASYNC_HANDLE {
public:
  fioOS_ASYNC_HANDLE(fioFILESYSTEM_OS *owner, osASYNC_HANDLE file) : owner_(owner), file_{file} {}
  ~fioOS_ASYNC_HANDLE() override;

  dsFUTURE<fioREAD_RESULT> ReadAsync(void *buffer, uint64_t offset, int32_t size) override;

private:
  fioFILESYSTEM_OS *owner_;
  osASYNC_FILE file_;
};
