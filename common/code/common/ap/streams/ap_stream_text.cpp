// Text helpers over apSTREAM and the whole-file helpers of the file stream.
#include "common/ap/streams/ap_file_stream.h"

#include "common/ap/os/ap_os_log.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

#include <cstdarg>
#include <cstring>

fioOPEN_HOOK fioOpenHook = nullptr;

void apStreamPrintf(apSTREAM *stream, const char *format, ...) {
  dsSTRING &scratch = dsGetThreadScratchString();
  va_list args;
  va_start(args, format);
  scratch.VPrintf(format, args);
  va_end(args);
  stream->Write(scratch.CStr(), scratch.Length(), 1);
}

bool apStreamReadLine(apSTREAM *stream, dsSTRING &out) {
  out.Clear();
  if (stream->IsEof()) return false;
  for (;;) {
    if (stream->IsEof()) break;
    char c = 0;
    int64_t before = stream->GetPosition();
    stream->Read(&c, 1, 1);
    if (stream->GetPosition() == before || stream->HasFlags(apSTREAM_ERR_EOF)) break;
    if (c == '\n') break;
    out += c;
  }
  return !stream->IsEof() || out.Length() != 0;
}

bool apStreamCheckTag(apSTREAM *stream, uint32_t expected) {
  uint32_t value = ~expected;
  stream->Read(&value, 4, 4);
  stream->Seek(-4, 0);
  return value == expected;
}

bool apStreamWriteText(apSTREAM *stream, const dsSTRING_REF &text) {
  stream->Write(text.CStr(), text.Length(), 1);
  return true;
}

bool apStreamWriteBlob(apSTREAM *stream, apBLOB_REF &blob) {
  if (blob.data && blob.length > 0) stream->Write(blob.data, blob.length, 1);
  blob.data = nullptr;
  blob.length = 0;
  return true;
}

bool apFILE_STREAM::ReadAll(dsSTRING &out) {
  int64_t rest = size_ - position_;
  if (rest < 0) rest = 0;
  if (rest >= 0x7FFFFFFF) {
    apOsLogError("engine/ap/file", "'%s' is too large to read as text", GetName());
    out.Clear();
    return false;
  }
  int32_t n = static_cast<int32_t>(rest);
  char *buffer = out.Lock(n);
  ReadRest(buffer);
  out.Unlock();
  return !HasFlags(apSTREAM_ERR_EOF);
}

bool apFileReadAllText(const char *path, dsSTRING &out) {
  out.Clear();
  apFILE_STREAM file;
  if (!file.Open(path, apSTREAM_READ, -1)) return false;
  bool ok = file.ReadAll(out);
  file.Close();
  return ok;
}

bool apFileWriteAllText(const char *path, const dsSTRING_REF &text) {
  apFILE_STREAM file;
  if (!file.Open(path, apSTREAM_WRITE, 0)) return false;
  file.Write(text.CStr(), text.Length(), 1);
  // A failed write (a full disk) must not be reported as a saved file.
  return file.Close();
}

bool apFileWriteBlob(const char *path, apBLOB_REF &blob) {
  apFILE_STREAM file;
  bool ok = file.Open(path, apSTREAM_WRITE, 0);
  if (ok && blob.data && blob.length > 0) file.Write(blob.data, blob.length, 1);
  blob.data = nullptr;
  blob.length = 0;
  if (!ok) return false;
  return file.Close();
}

apSTREAM *apFileOpenForRead(const char *folder, const char *name, const char *extension) {
  dsSTRING path(folder ? folder : "");
  if (path.Length() > 0 && path[path.Length() - 1] != '/' && path[path.Length() - 1] != '\\') path += '/';
  path += name ? name : "";
  path += extension ? extension : "";
  if (path.Length() > 260) {
    apOsLogError("engine/ap/file", "Path '%s' is longer than 260 characters", path.CStr());
    return nullptr;
  }
  if (fioOpenHook) {
    if (apSTREAM *served = fioOpenHook(path.CStr())) return served;
  }
  apFILE_STREAM *file = new apFILE_STREAM();
  if (!file->Open(path.CStr(), apSTREAM_READ, -1)) {
    file->Release();
    return nullptr;
  }
  return file;
}

bool apStreamReadAllBytes(apSTREAM *stream, dsARRAY<uint8_t> &out) {
  int64_t size = stream->GetSize();
  if (size < 0 || size > 0x7FFFFFFF) {
    apOsLogError("engine/ap/file", "'%s' is too large to read into memory", stream->GetName());
    out.Clear();
    return false;
  }
  out.Resize(static_cast<int32_t>(size));
  if (size != 0) stream->ReadRest(out.Begin());
  return !stream->HasFlags(apSTREAM_ERR_EOF);
}

bool apFileReadAllBytes(const char *path, dsARRAY<uint8_t> &out) {
  out.Clear();
  apFILE_STREAM file;
  if (!file.Open(path, apSTREAM_READ, -1)) return false;
  bool ok = apStreamReadAllBytes(&file, out);
  file.Close();
  return ok;
}
