// apFILE_STREAM: a stream over a file, with the read cache and write buffer.
#pragma once

#include "common/ap/os/ap_os_file.h"
#include "common/ap/streams/ap_stream.h"

// Consulted by apFILE_STREAM::Open: nonzero allows the open.
typedef int32_t (*apFILE_OPEN_FILTER)(const char *path, int32_t flags, int32_t cacheSize);
// Installs the process-wide open filter; returns the previous one.
apFILE_OPEN_FILTER apSetFileOpenFilter(apFILE_OPEN_FILTER filter);

/*
  apFILE_STREAM: reads through a 64 KiB cache by default (16 bytes of
  look-behind, larger reads bypass it) and writes through a 4,096-byte buffer.
  Opening a read-only file for writing clears the read-only attribute for the
  life of the stream and puts it back at Close.
*/
class apFILE_STREAM : public apSTREAM {
public:
  apFILE_STREAM();
  apFILE_STREAM(const char *path, int32_t flags, int32_t cacheSize = -1);
  ~apFILE_STREAM() override;

  // flags: apSTREAM_READ, apSTREAM_WRITE or apSTREAM_APPEND, plus
  // apSTREAM_SWAP_BYTES and apSTREAM_SHARE_WRITE. cacheSize -1 is the default
  // read cache, 0 none; writing streams never cache.
  bool Open(const char *path, int32_t flags, int32_t cacheSize = -1);
  // The rest of the file as text, cut at its first NUL.
  bool ReadAll(dsSTRING &out);
  void SetWriteBufferSize(int32_t bytes);

  bool IsOpen() const { return handle_ != nullptr; }
  osFILE_HANDLE GetHandle() const { return handle_; }
  const char *GetPath() const { return path_ ? path_ : ""; }

  bool Close() override;
  void Flush() override;
  const char *GetName() override;
  void ReadRest(void *buffer) override;
  void SeekRaw(int64_t position) override;
  void ReadRaw(void *buffer, int32_t bytes) override;
  void WriteRaw(const void *buffer, int32_t bytes) override;
  void OnTruncate() override;

private:
  void WriteDirect(const void *buffer, int32_t bytes);

  char *path_;
  osFILE_HANDLE handle_;
  int32_t readOnlyCleared_;
  uint32_t savedAttributes_;
  unsigned char *writeBuffer_;
  int32_t writeFill_;
  int32_t writeCapacity_;
};

// ---------------------------------------------------------------------------
// Whole-file helpers
// ---------------------------------------------------------------------------

// Each returns false when the file could not be opened or the transfer
// failed, so a failed save is never mistaken for a saved file.
bool apFileReadAllText(const char *path, dsSTRING &out);
bool apFileReadAllBytes(const char *path, dsARRAY<uint8_t> &out);
bool apFileWriteAllText(const char *path, const dsSTRING_REF &text);
// The blob is cleared whether or not the write succeeded.
bool apFileWriteBlob(const char *path, apBLOB_REF &blob);

// The file system's open hook: a stream for a file served from a package or a
// cache, or null. apFileOpenForRead asks it first.
typedef apSTREAM *(*fioOPEN_HOOK)(const char *path);
extern fioOPEN_HOOK fioOpenHook;

// folder, name and extension (each may be null) joined into a path of at most
// 260 characters, opened through the hook or as a cached read stream. Null
// when the file cannot be opened; the caller releases the stream.
apSTREAM *apFileOpenForRead(const char *folder, const char *name, const char *extension);
