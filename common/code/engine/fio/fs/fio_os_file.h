// fioFILE and fioOS_FILE: a single open file read at positions, as the pak
// object and the file cache read theirs.
#pragma once

#include <cstdint>

#include "common/ap/os/ap_os_file.h"
#include "common/ap/threads/ap_atomic.h"
#include "common/ds/ds_string.h"

/*
  fioFILE: reference-counted; the last Release deletes it.
*/
class fioFILE {
public:
  virtual ~fioFILE() = default;
  virtual bool Open(const dsSTRING_REF &path) = 0;
  virtual bool Close() = 0;
  // Bytes read, 0 at the end of the file, -1 on error.
  virtual int32_t ReadAt(void *buffer, int32_t count, uint64_t offset) = 0;
  virtual int64_t GetSize() = 0;
  virtual dsSTRING_REF GetName() = 0;

  void AddRef() { apAtomicIncrement(&refCount_); }
  void Release() {
    if (apAtomicDecrement(&refCount_) <= 0) delete this;
  }

private:
  volatile int32_t refCount_ = 1;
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
