// fioFILESYSTEM: the engine's interface to a tree of files addressed by path,
// with the helpers built on it and the file layer's result codes.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

class apSTREAM;
class fioASYNC_HANDLE;

// Result codes of the file layer.
enum : int32_t {
  fioOK = 0,
  fioERR_NOT_IMPLEMENTED = 1,
  fioERR_END_OF_FILE = 2,
  fioERR_FILE_EMPTY = 3,
  fioERR_OPEN_FAILED = 4,
  fioERR_THREADSAFE_CHECK = 5,
};
// The text of a result code; "unknown error" for any other value.
const char *fioGetErrorText(int32_t code);

/*
  fioFILESYSTEM: paths are UTF-8 engine text ('\' or '/'). Streams and
  handles come back counted (the caller releases them). The OS implementation
  is process-wide (fioGetFileSystem); the memory one keeps named files in
  memory and belongs to one thread.
*/
class fioFILESYSTEM {
public:
  // Queries
  // The current folder, ending in a separator.
  virtual dsSTRING GetCurrentDir() = 0;
  // A file or a folder of that name exists.
  virtual bool FileExists(const dsSTRING_REF &path) = 0;
  virtual bool IsDirectory(const dsSTRING_REF &path) = 0;
  virtual dsSTRING GetRootName() = 0;
  // Empties the given arrays and fills them with the folder's file and
  // subfolder names ("." and ".." never); returns 0.
  virtual int32_t ListDirectory(const dsSTRING_REF &path, dsARRAY<dsSTRING> *files, dsARRAY<dsSTRING> *folders) = 0;
  // Bytes, -1 when the file cannot be opened.
  virtual int64_t GetFileSize(const dsSTRING_REF &path) = 0;

  // Opening (mode: apSTREAM_READ, apSTREAM_WRITE, ...)
  // Null when the open fails.
  virtual apSTREAM *OpenStream(const dsSTRING_REF &path, uint32_t mode) = 0;
  virtual apSTREAM *OpenFile(const dsSTRING_REF &path, uint32_t mode) = 0;
  virtual fioASYNC_HANDLE *OpenAsyncFile(const dsSTRING_REF &path, bool buffered) = 0;

  virtual ~fioFILESYSTEM() = default;

  // Whole-file helpers; false when the file cannot be opened.
  bool WriteText(const dsSTRING_REF &path, const dsSTRING_REF &text);
  // Writes the bytes and frees the array in every case: the caller hands
  // them over.
  bool WriteBuffer(const dsSTRING_REF &path, dsARRAY<uint8_t> &buffer);
  bool ReadText(const dsSTRING_REF &path, dsSTRING &out);
  bool ReadBytes(const dsSTRING_REF &path, dsARRAY<uint8_t> &out);
};

// The OS file system (never null).
fioFILESYSTEM *fioGetFileSystem();
