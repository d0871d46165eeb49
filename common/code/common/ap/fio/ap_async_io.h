// Asynchronous file I/O: reads and writes at 64-bit offsets into a caller's
// buffer, run by a small pool of worker threads with positioned reads, with
// polling, waiting (singly or for the first of several) and cancellation.
#pragma once

#include "common/ap/threads/ap_sync.h"

#include <cstdint>

// An open file for asynchronous access; null when closed.
typedef struct osASYNC_FILE_OBJECT *osASYNC_HANDLE;

// Open mode bits of osFileOpenAsync: the access and creation rule of
// osFileOpen, plus buffered access.
enum : int32_t {
  osASYNC_READ = 0x001,
  osASYNC_WRITE = 0x002,
  osASYNC_APPEND = 0x004,
  osASYNC_CREATE = 0x008,
  osASYNC_TRUNCATE = 0x010,
  // Without it the handle is unbuffered: offsets, sizes and buffer addresses
  // of transfers must be multiples of osASYNC_SECTOR.
  osASYNC_BUFFERED = 0x200,
};
constexpr int32_t osASYNC_SECTOR = 512;

// The system part of a request. Only the layer touches these fields.
struct osOVERLAPPED {
  volatile int32_t status;  // 0 idle, 1 queued, 2 running, 3 finished
  int32_t error;            // errno of a failed transfer, 0 on success
  int64_t transferred;
  int64_t offset;
  osHANDLE event;           // manual-reset, owned by the request; null when none
  osASYNC_HANDLE file;
  void *buffer;
  int32_t bytes;
  int32_t write;
};

/*
  osASYNC_REQUEST: one transfer, owned by the caller (arrays of them are
  common). A request belongs to one reader at a time; any thread may wait
  for it. Its buffer must stay valid until the request has finished.
*/
struct osASYNC_REQUEST {
  unsigned char callerData[48];  // free for the caller; zeroed when a read starts
  osOVERLAPPED overlapped;
};

// The file object the file layer embeds.
struct osASYNC_FILE {
  osASYNC_HANDLE handle;
};

// Opens path for asynchronous access; on failure reports "CreateFile" and
// leaves *outHandle null.
bool osFileOpenAsync(osASYNC_HANDLE *outHandle, const char *path, int32_t mode);
// Closes the handle once its transfers in flight have finished.
void osFileCloseAsyncHandle(osASYNC_HANDLE handle);
void osAsyncFileClose(osASYNC_FILE *file);

// Gives the request its own completion event (on) or releases it (off).
bool osAsyncRequestUseEvent(osASYNC_REQUEST *request, bool on);
// Zeroes the request, keeping its event, which is reset.
void osAsyncRequestReset(osASYNC_REQUEST *request);

// Starts a read; true when it was started (reading at or past the end of the
// file completes with 0 bytes). A request still in flight is refused.
bool osFileReadAsync(osASYNC_HANDLE handle, void *buffer, int64_t offset, int32_t bytes, osASYNC_REQUEST *request);
bool osFileWriteAsync(osASYNC_HANDLE handle, const void *buffer, int64_t offset, int32_t bytes,
                      osASYNC_REQUEST *request);
// Waits for the request and stores the bytes transferred. A failed transfer
// is reported as "GetOverlappedResult" and returns false, so a failed read
// is never taken for a short one.
bool osFileWaitAsync(osASYNC_HANDLE handle, osASYNC_REQUEST *request, int32_t *outBytes);
// True when the request has finished successfully; never waits.
bool osFilePollAsync(osASYNC_HANDLE handle, osASYNC_REQUEST *request, int32_t *outBytes);
// Lowest index whose event is signalled, -1 on time-out (or when a request
// has no event). timeoutMs -1 waits forever.
int32_t osAsyncWaitAny(osASYNC_REQUEST *const *requests, int32_t count, int32_t timeoutMs);
// Cancels a request not yet started and waits for one already running. True
// when the request finished successfully (it had already completed);
// false when the cancel aborted it.
bool osFileCancelIOAsync(osASYNC_HANDLE handle, osASYNC_REQUEST *request);

// origin 0 from the start, 1 from the current position, 2 from the end;
// the new position or -1.
int64_t osFileSeekAsync(osASYNC_HANDLE handle, int64_t distance, int32_t origin);
int64_t osFileGetSizeAsync(osASYNC_HANDLE handle);
bool osFileTruncateAsync(osASYNC_HANDLE handle, int64_t position);

// "<operation> : error 0x<code>: <system message>" to the debugger output
// (standard error here); nothing is logged.
void osDebugReportError(int32_t error, const char *operation);

// Waits on several event or thread handles. osWaitAll: 0 once every handle is
// signalled, -2 on time-out, -1 for a null or unknown handle. osWaitAnyHandle:
// the index of a signalled handle (the lowest), -2 on time-out, -1 on
// failure. Auto-reset events are taken only by the wait that reports them.
int32_t osWaitAll(int32_t count, const osHANDLE *handles, int32_t timeoutMs);
int32_t osWaitAnyHandle(int32_t count, const osHANDLE *handles, int32_t timeoutMs);
