// The helpers of the file-system interface and the file layer's result texts.
#include "engine/fio/fs/fio_filesystem.h"

#include "common/ap/streams/ap_file_stream.h"
#include "common/ap/streams/ap_stream.h"

const char *fioGetErrorText(int32_t code) {
  switch (code) {
    case fioOK: return "OK";
    case fioERR_NOT_IMPLEMENTED: return "function is not implemented";
    case fioERR_END_OF_FILE: return "end of file";
    case fioERR_FILE_EMPTY: return "file is empty";
    case fioERR_OPEN_FAILED: return "file open has failed";
    case fioERR_THREADSAFE_CHECK: return "threadsafe check has failed";
    default: return "unknown error";
  }
}

bool fioFILESYSTEM::WriteText(const dsSTRING_REF &path, const dsSTRING_REF &text) {
  apSTREAM *stream = OpenStream(path, apSTREAM_WRITE);
  if (!stream) return false;
  stream->Write(text.CStr(), text.Length());
  bool ok = !stream->HasError();
  stream->Release();
  return ok;
}

bool fioFILESYSTEM::WriteBuffer(const dsSTRING_REF &path, dsARRAY<uint8_t> &buffer) {
  apSTREAM *stream = OpenStream(path, apSTREAM_WRITE);
  bool ok = stream != nullptr;
  if (stream) {
    stream->Write(buffer.Begin(), buffer.Length());
    ok = !stream->HasError();
    stream->Release();
  }
  buffer.Free();
  return ok;
}

bool fioFILESYSTEM::ReadText(const dsSTRING_REF &path, dsSTRING &out) {
  out = dsSTRING();
  apSTREAM *stream = OpenFile(path, apSTREAM_READ);
  if (!stream) return false;
  int64_t size = stream->GetSize() - stream->GetPosition();
  bool ok = size >= 0 && size < INT32_MAX;
  if (ok && size > 0) {
    dsARRAY<uint8_t> bytes;
    bytes.Resize(static_cast<int32_t>(size));
    stream->Read(bytes.Begin(), static_cast<int32_t>(size));
    ok = !stream->HasError();
    if (ok) out = dsSTRING(reinterpret_cast<const char *>(bytes.Begin()), static_cast<int32_t>(size));
  }
  stream->Release();
  return ok;
}

bool fioFILESYSTEM::ReadBytes(const dsSTRING_REF &path, dsARRAY<uint8_t> &out) {
  out.Clear();
  apSTREAM *stream = OpenFile(path, apSTREAM_READ);
  if (!stream) return false;
  int64_t size = stream->GetSize();
  bool ok = size >= 0 && size < INT32_MAX;
  if (ok) {
    out.Resize(static_cast<int32_t>(size));
    stream->Read(out.Begin(), static_cast<int32_t>(size));
    ok = !stream->HasError();
    if (!ok) out.Clear();
  }
  stream->Release();
  return ok;
}
