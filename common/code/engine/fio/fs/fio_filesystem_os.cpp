// The OS file system: queries, listings, streams and asynchronous files over
// the OS layer, which turns '\' into '/' at the system call and resolves
// names that differ in case only.
#include "engine/fio/fs/fio_filesystem_os.h"

#include "common/ap/os/ap_os_file.h"
#include "common/ap/os/ap_process_env.h"
#include "common/ap/streams/ap_file_stream.h"

namespace {

fioMISSING_PATH_RESOLVER g_resolver = nullptr;

}  // namespace

fioMISSING_PATH_RESOLVER fioSetMissingPathResolver(fioMISSING_PATH_RESOLVER resolver) {
  fioMISSING_PATH_RESOLVER previous = g_resolver;
  g_resolver = resolver;
  return previous;
}

bool fioResolveMissingPath(const dsSTRING_REF &path, dsSTRING &outPath) {
  fioMISSING_PATH_RESOLVER resolver = g_resolver;
  return resolver && resolver(path, outPath) && !(outPath == path);
}

fioFILESYSTEM *fioGetFileSystem() {
  // Built on first use and kept to the end of the process; its destructor
  // stops the reader thread at exit.
  static fioFILESYSTEM_OS fileSystem;
  return &fileSystem;
}

fioFILESYSTEM_OS::fioFILESYSTEM_OS() { osInitCriticalSection(&workerLock_); }

fioFILESYSTEM_OS::~fioFILESYSTEM_OS() {
  if (worker_ && destroyWorker_) destroyWorker_(worker_);
  worker_ = nullptr;
  osDeleteCriticalSection(&workerLock_);
}

dsSTRING fioFILESYSTEM_OS::GetCurrentDir() {
  dsSTRING dir = osGetCurrentDirectoryString();
  // Engine text: backslashes, a trailing one always.
  dsSTRING out;
  for (const char *c = dir.CStr(); *c; ++c) out += *c == '/' ? '\\' : *c;
  if (out.IsEmpty() || out.CStr()[out.Length() - 1] != '\\') out += '\\';
  return out;
}

bool fioFILESYSTEM_OS::FileExists(const dsSTRING_REF &path) { return osFileExists(dsSTRING(path).CStr()); }

bool fioFILESYSTEM_OS::IsDirectory(const dsSTRING_REF &path) { return osIsDirectory(dsSTRING(path).CStr()); }

dsSTRING fioFILESYSTEM_OS::GetRootName() { return dsSTRING(); }

int32_t fioFILESYSTEM_OS::ListDirectory(const dsSTRING_REF &path, dsARRAY<dsSTRING> *files,
                                        dsARRAY<dsSTRING> *folders) {
  if (files) files->Clear();
  if (folders) folders->Clear();
  osFIND_DATA data;
  intptr_t find = osFindFirst(dsSTRING(path).CStr(), &data);
  if (!find) return 0;
  do {
    if (osFindIsDirectory(&data)) {
      if (data.name[0] == '.' && (data.name[1] == 0 || (data.name[1] == '.' && data.name[2] == 0))) continue;
      if (folders) folders->Add(dsSTRING(data.name));
    } else if (files) {
      files->Add(dsSTRING(data.name));
    }
  } while (osFindNext(find, &data));
  osFindClose(find);
  return 0;
}

int64_t fioFILESYSTEM_OS::GetFileSize(const dsSTRING_REF &path) {
  int64_t size = osFileGetSize(dsSTRING(path).CStr());
  dsSTRING other;
  if (size < 0 && fioResolveMissingPath(path, other)) size = osFileGetSize(other.CStr());
  return size;
}

apSTREAM *fioFILESYSTEM_OS::Open(const dsSTRING_REF &path, uint32_t mode, bool needHandle) {
  dsSTRING name(path);
  for (int32_t attempt = 0; attempt < 2; ++attempt) {
    apFILE_STREAM *stream = new apFILE_STREAM();
    bool opened = stream->Open(name.CStr(), static_cast<int32_t>(mode), -1);
    if (needHandle) opened = stream->IsOpen();
    if (opened) return stream;
    stream->Release();
    if (attempt == 0 && !fioResolveMissingPath(path, name)) break;
  }
  return nullptr;
}

apSTREAM *fioFILESYSTEM_OS::OpenStream(const dsSTRING_REF &path, uint32_t mode) { return Open(path, mode, false); }

apSTREAM *fioFILESYSTEM_OS::OpenFile(const dsSTRING_REF &path, uint32_t mode) { return Open(path, mode, true); }

fioASYNC_HANDLE *fioFILESYSTEM_OS::OpenAsyncFile(const dsSTRING_REF &path, bool buffered) {
  {
    osCRITICAL_SECTION_LOCK lock(&workerLock_);
    if (!worker_) {
      destroyWorker_ = &fioOsWorkerDestroy;
      worker_ = fioOsWorkerCreate();
    }
  }
  int32_t mode = osASYNC_READ | (buffered ? osASYNC_BUFFERED : 0);
  osASYNC_HANDLE file = nullptr;
  if (!osFileOpenAsync(&file, dsSTRING(path).CStr(), mode)) {
    dsSTRING other;
    if (!fioResolveMissingPath(path, other) || !osFileOpenAsync(&file, other.CStr(), mode)) return nullptr;
  }
  return new fioOS_ASYNC_HANDLE(this, file);
}

fioOS_ASYNC_HANDLE::~fioOS_ASYNC_HANDLE() { osAsyncFileClose(&file_); }

dsFUTURE<fioREAD_RESULT> fioOS_ASYNC_HANDLE::ReadAsync(void *buffer, uint64_t offset, int32_t size) {
  return fioOsWorkerReadAsync(owner_->GetWorker(), this, file_.handle, buffer, static_cast<int64_t>(offset), size);
}
