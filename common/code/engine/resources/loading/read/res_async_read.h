// resASYNC_READ: what opening a tag for reading hands back at once. The disk
// queue reads the bytes in the background; the object unpacks a compressed
// pak entry and publishes the usable bytes, or an error, through its result
// future. resOpenByTag: the road from a tag to one disk request.
#pragma once

#include <cstdint>

#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_future.h"
#include "common/ds/ds_string.h"
#include "engine/resources/loading/registry/res_counted.h"
#include "engine/resources/loading/res_disk_queue.h"

class fioZIP_PAK;
class resALIAS_TABLE;

// The usable bytes of a read.
struct resREAD_BYTES {
  void *data = nullptr;
  int64_t size = 0;
};

// Result codes of a read besides success.
enum : int32_t {
  resREAD_NOT_FOUND = 2,     // no path, no file, or no such entry in the pak
  resREAD_PAK_REFUSED = 3,   // the pak refused the range
  resREAD_CANCELLED = 4,     // cancelled, or the disk request was cancelled
  resREAD_DISK_FAILED = 5,   // the disk request failed, or the entry did not unpack
};

/*
  resASYNC_READ: reference-counted. Filled and wired by resOpenByTag, then
  resolved once: by the completion worker (the bytes, unpacked when they
  are a compressed entry), by Deliver on a disk failure, or by resOpenByTag
  itself when there is nothing to read. The lock serialises the hand-over
  and the resolution, so a continuation attached under LockResult either
  runs at resolution or sees the result already there.
*/
class resASYNC_READ : public resCOUNTED {
public:
  resASYNC_READ();
  ~resASYNC_READ() override;  // frees an owned buffer

  // Blocks until the result is there (value or error).
  virtual void Wait();
  // The result ends as cancelled (code 4) unless it is already there; a
  // queued or running disk request is cancelled too.
  virtual void Cancel();
  // Enters the lock and returns the result future; attach continuations or
  // read its state, then UnlockResult.
  virtual dsFUTURE<resREAD_BYTES> LockResult();
  void UnlockResult() { osLeaveCriticalSection(&lock_); }
  // The disk request has finished: arranges, once, for its outcome to reach
  // the result on the completion worker; a disk failure resolves at once.
  virtual void Deliver(resCOMPLETION_WORKER *worker);

  // Wiring (resOpenByTag)
  // Keeps the request (dropping a previous one) and chains the unpacking of
  // the bytes as read to the result.
  void SetRequest(const resDISK_REQUEST_HANDLE &request);
  // The bytes are a compressed entry of the pak: unpack destinationSize
  // bytes into destination (allocated and owned when null) and give
  // {destination + skip, length}.
  void SetUnpack(fioZIP_PAK *pak, int64_t entry, void *destination, uint64_t destinationSize, uint64_t skip,
                 uint64_t length);
  // Resolves the result as failed (nothing when it is already resolved).
  void Fail(int32_t code, const dsSTRING_REF &message);

  // A handle on the result, for waiting or reading outside the lock.
  dsFUTURE<resREAD_BYTES> GetResult();
  bool OwnsBuffer() const { return ownsBuffer_; }

private:
  class DELIVERY;
  void Unpack(const resDISK_READ_RESULT &raw);

  resDISK_REQUEST_HANDLE request_;
  void *buffer_ = nullptr;
  bool ownsBuffer_ = false;
  // Unpacking of a compressed entry
  bool compressed_ = false;
  fioZIP_PAK *pak_ = nullptr;
  int64_t entry_ = -1;
  void *destination_ = nullptr;
  uint64_t destinationSize_ = 0;
  uint64_t skip_ = 0;
  uint64_t length_ = 0;
  dsFUTURE_SOURCE<resDISK_READ_RESULT> read_;
  dsFUTURE_SOURCE<resREAD_BYTES> result_;
  osCRITICAL_SECTION lock_;
  bool delivered_ = false;
  bool cancelled_ = false;
};

// What the caller wants read.
struct resOPEN_REQUEST {
  dsSTRING tag;
  const resALIAS_TABLE *aliases = nullptr;  // null: the project path set
  dsSTRING fileName;                        // when set, used instead of resolving the tag
  fioZIP_PAK *pak = nullptr;                // the pak to read from (pak mode); not owned
  bool checkLooseFile = false;              // pak mode: a loose file wins when it exists
  int64_t offset = 0;
  int64_t size = -1;                        // -1: to the end of the resource
  void *buffer = nullptr;                   // null: the system allocates
  int32_t priority = 0;
};

// The pak that holds a tag (a new reference), or null; the pak manager
// installs it, with the manager the disk queue carries as its context.
typedef fioZIP_PAK *(*resPAK_FINDER)(void *pakManager, const dsSTRING_REF &tag);
void resSetPakFinder(resPAK_FINDER finder);

// Always returns a new object (a new reference); failures arrive through its
// result: 2 "Target filename is null", 2 "File not found: '<path>'",
// 2 "file in pak not found", 3 with the pak's error name; later 4 and 5.
resASYNC_READ *resOpenByTag(resLOADING_DISK_QUEUE &queue, const resOPEN_REQUEST &request);
