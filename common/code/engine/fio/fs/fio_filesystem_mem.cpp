// The in-memory file system and the stream-backed asynchronous handle.
#include "engine/fio/fs/fio_filesystem_mem.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "common/ap/paths/ap_path.h"

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

// The length of folder when name lies under it (ignoring case, ending at a
// separator), else -1. An empty folder holds every name.
int32_t UnderFolder(const char *name, const dsSTRING &folder) {
  int32_t n = folder.Length();
  if (n == 0) return 0;
  if (strncasecmp(name, folder.CStr(), static_cast<size_t>(n)) != 0) return -1;
  if (IsSep(folder.CStr()[n - 1])) return n;
  return IsSep(name[n]) ? n : -1;
}

}  // namespace

fioFILESYSTEM_MEM::~fioFILESYSTEM_MEM() {
  for (apMEM_STREAM *file : files_) file->Release();
  files_.Free();
}

dsSTRING fioFILESYSTEM_MEM::NormaliseName(const dsSTRING_REF &path) {
  std::string text(path.CStr(), static_cast<size_t>(path.Length()));
  if (text.find(':') == std::string::npos && !(!text.empty() && text[0] == '/')) {
    dsSTRING dir = GetCurrentDir();
    if (!dir.IsEmpty()) {
      text = dsPathCombine(dir.GetRef(), dsSTRING_REF(text.c_str(), static_cast<int32_t>(text.size()))).CStr();
    }
  }
  size_t n = text.size();
  if ((n >= 2 && text.compare(n - 2, 2, "\\.") == 0) || (n >= 3 && text.compare(n - 3, 3, "\\..") == 0)) text += '\\';
  return dsPathNormalize(dsSTRING_REF(text.c_str(), static_cast<int32_t>(text.size())));
}

apMEM_STREAM *fioFILESYSTEM_MEM::Find(const dsSTRING &name) const {
  for (apMEM_STREAM *file : files_) {
    if (strcasecmp(file->GetName(), name.CStr()) == 0) return file;
  }
  return nullptr;
}

apMEM_STREAM *fioFILESYSTEM_MEM::CreateFile(const dsSTRING_REF &path) {
  dsSTRING name = NormaliseName(path);
  apMEM_STREAM *file = new apMEM_STREAM(name.CStr());
  file->Create(256, apSTREAM_READ | apSTREAM_WRITE);
  files_.Add(file);
  file->AddRef();
  return file;
}

bool fioFILESYSTEM_MEM::FileExists(const dsSTRING_REF &path) { return Find(NormaliseName(path)) != nullptr; }

bool fioFILESYSTEM_MEM::IsDirectory(const dsSTRING_REF &path) {
  // A folder exists while some file lies below it.
  dsSTRING folder = NormaliseName(path);
  if (folder.IsEmpty()) return !files_.IsEmpty();
  for (apMEM_STREAM *file : files_) {
    const char *name = file->GetName();
    int32_t at = UnderFolder(name, folder);
    if (at >= 0 && name[at] != 0 && name[at + (IsSep(name[at]) ? 1 : 0)] != 0) return true;
  }
  return false;
}

int64_t fioFILESYSTEM_MEM::GetFileSize(const dsSTRING_REF &path) {
  apMEM_STREAM *file = Find(NormaliseName(path));
  return file ? file->GetSize() : -1;
}

int32_t fioFILESYSTEM_MEM::ListDirectory(const dsSTRING_REF &path, dsARRAY<dsSTRING> *files,
                                         dsARRAY<dsSTRING> *folders) {
  if (files) files->Clear();
  if (folders) folders->Clear();
  dsSTRING folder = NormaliseName(path);
  dsARRAY<dsSTRING> seen;
  for (apMEM_STREAM *file : files_) {
    const char *name = file->GetName();
    int32_t at = UnderFolder(name, folder);
    if (at < 0) continue;
    const char *rest = name + at;
    while (IsSep(*rest)) ++rest;
    const char *end = rest;
    while (*end && !IsSep(*end)) ++end;
    if (end == rest) continue;
    dsSTRING component(rest, static_cast<int32_t>(end - rest));
    if (*end) {
      bool known = false;
      for (const dsSTRING &s : seen) known = known || strcasecmp(s.CStr(), component.CStr()) == 0;
      if (known) continue;
      seen.Add(component);
      if (folders) folders->Add(component);
    } else if (files) {
      files->Add(component);
    }
  }
  return 0;
}

apSTREAM *fioFILESYSTEM_MEM::OpenStream(const dsSTRING_REF &path, uint32_t mode) {
  if (!(mode & (apSTREAM_WRITE | apSTREAM_APPEND))) return OpenFile(path, mode);
  apMEM_STREAM *file = Find(NormaliseName(path));
  if (!file) return CreateFile(path);
  if (!(mode & apSTREAM_APPEND)) {
    file->SeekTo(0);
    file->Truncate();
  } else {
    file->SeekTo(file->GetSize());
  }
  file->AddRef();
  return file;
}

apSTREAM *fioFILESYSTEM_MEM::OpenFile(const dsSTRING_REF &path, uint32_t mode) {
  apMEM_STREAM *file = Find(NormaliseName(path));
  if (!file) return nullptr;
  if (mode & (apSTREAM_WRITE | apSTREAM_APPEND)) return OpenStream(path, mode);
  file->Flush();
  apMEM_STREAM *view = new apMEM_STREAM(file->GetName());
  view->Attach(file->GetBuffer(), static_cast<int32_t>(file->GetSize()), static_cast<int32_t>(mode));
  return view;
}

fioASYNC_HANDLE *fioFILESYSTEM_MEM::OpenAsyncFile(const dsSTRING_REF &path, bool) {
  apSTREAM *stream = OpenFile(path, apSTREAM_READ);
  return stream ? new fioSTREAM_ASYNC_HANDLE(stream) : nullptr;
}

fioSTREAM_ASYNC_HANDLE::~fioSTREAM_ASYNC_HANDLE() {
  if (stream_) stream_->Release();
}

dsFUTURE<fioREAD_RESULT> fioSTREAM_ASYNC_HANDLE::ReadAsync(void *buffer, uint64_t offset, int32_t size) {
  int64_t total = stream_->GetSize();
  if (size < 0 || (size > 0 && !buffer)) return dsMakeFailedFuture<fioREAD_RESULT>(-1, "Invalid read request");
  int32_t count = fioClampReadSize(total, offset, size);
  if (count > 0) {
    stream_->SeekTo(static_cast<int64_t>(offset));
    stream_->Read(buffer, count);
    if (stream_->HasError()) return dsMakeFailedFuture<fioREAD_RESULT>(-1, "Stream read failed");
  }
  return dsMakeReadyFuture(fioREAD_RESULT{buffer, count});
}
