// fioFILE and fioOS_FILE: a single open file read at positions, as the pak
// object and the file cache read theirs.
#pragma once

#include <cstdint>

#include "common/ap/os/ap_os_file.h"
#include "common/ds/ds_string.h"
#include "engine/fio/fs/fio_async_handle.h"

/*
  fioFILE: reference-counted (through the async handle it also is); the last
  Release deletes it. Its ReadAsync reads at once through ReadAt, so a file
  opened for positioned reads can go wherever an async handle is taken; the
  future it returns has already completed.
*/
class fioFILE : public fioASYNC_HANDLE {
public:
  ~fioFILE() override = default;
  virtual bool Open(const dsSTRING_REF &path) = 0;
  virtual bool Close() = 0;
  // Bytes read, 0 at the end of the file, -1 on error.
  virtual int32_t ReadAt(void *buffer, int32_t count, uint64_t offset) = 0;
  virtual int64_t GetSize() = 0;
  virtual dsSTRING_REF GetName() = 0;

  // Reads min(size, file size - offset) bytes; a read failure or a file of
  // unknown size fails the future.
  dsFUTURE<fioREAD_RESULT> ReadAsync(void *buffer, uint64_t offset, int32_t size) override;
};

// An OS file opened for reading at positions (reads shared with others).
class fioOS_FILE : public fioFILE {
public:
  ~fioOS_FILE() override;
  bool Open(const dsSTRING_REF &path) override;
  bool Close() override;
  int32_t ReadAt(void *buffer, int32_t count, uint64_t offset) override;
  // Asked of the system once, then kept; -1 when the file cannot be opened.
  int64_t GetSize() override;
  dsSTRING_REF GetName() override { return path_.GetRef(); }

private:
  dsSTRING path_;
  osFILE_HANDLE handle_ = nullptr;
  int64_t size_ = -1;
};
