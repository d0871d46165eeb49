// The asynchronous read object and opening a tag for reading through the
// disk request queue.
#include "engine/resources/loading/read/res_async_read.h"

#include <atomic>
#include <cstring>

#include "common/ap/log/ap_log.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "common/ap/os/ap_os_file.h"
#include "engine/fio/pak/fio_zip_pak.h"
#include "engine/resources/loading/paths/res_project_paths.h"

namespace {

const char kChannel[] = "res/loading";
const char kTraceChannel[] = "loading_time";

// Set at start-up and teardown, read by callers on any thread.
std::atomic<resPAK_FINDER> g_pakFinder{nullptr};

const char *PakRangeErrorName(int32_t code) {
  switch (code) {
    case fioPAK_RANGE_READ_FAILED: return "read failed";
    case fioPAK_RANGE_EMPTY: return "entry is empty";
    case fioPAK_RANGE_NO_ENTRY: return "no such entry";
    case fioPAK_RANGE_BAD_HEADER: return "damaged local header";
    case fioPAK_RANGE_OUT_OF_ENTRY: return "range outside the entry";
    default: return "unknown error";
  }
}

// A counted reference to a read object that copies as a reference; lets
// callables and tasks keep the object alive.
struct READ_REF {
  resASYNC_READ *read;
  explicit READ_REF(resASYNC_READ *r) : read(r) { read->AddRef(); }
  READ_REF(const READ_REF &o) : read(o.read) { read->AddRef(); }
  READ_REF &operator=(const READ_REF &) = delete;
  ~READ_REF() { read->Release(); }
};

}  // namespace

void resSetPakFinder(resPAK_FINDER finder) { g_pakFinder = finder; }

// The hand-over of a finished disk request to the read object, run on the
// completion worker.
class resASYNC_READ::DELIVERY : public resCOMPLETION_TASK {
public:
  DELIVERY(resASYNC_READ *read, const resDISK_READ_RESULT &raw) : ref_(read), raw_(raw) {}
  void Run() override {
    resASYNC_READ *read = ref_.read;
    osEnterCriticalSection(&read->lock_);
    if (read->cancelled_) read->result_.Fail(resREAD_CANCELLED, "");
    else read->read_.Fulfil(raw_);  // runs the unpacking, which resolves the result
    // A compressed entry's raw bytes are spent once unpacked.
    if (read->compressed_) read->request_.Release();
    osLeaveCriticalSection(&read->lock_);
  }

private:
  READ_REF ref_;
  resDISK_READ_RESULT raw_;
};

resASYNC_READ::resASYNC_READ() { osInitCriticalSection(&lock_); }

resASYNC_READ::~resASYNC_READ() {
  if (ownsBuffer_ && buffer_) apFree(buffer_);
  if (pak_) pak_->Release();
  osDeleteCriticalSection(&lock_);
}

void resASYNC_READ::Wait() { GetResult().Wait(-1); }

void resASYNC_READ::Cancel() {
  osEnterCriticalSection(&lock_);
  cancelled_ = true;
  resDISK_REQUEST_HANDLE request = request_;
  osLeaveCriticalSection(&lock_);
  if (request.IsValid()) request.Cancel();
}

dsFUTURE<resREAD_BYTES> resASYNC_READ::LockResult() {
  osEnterCriticalSection(&lock_);
  return result_.GetFuture();
}

dsFUTURE<resREAD_BYTES> resASYNC_READ::GetResult() {
  osEnterCriticalSection(&lock_);
  dsFUTURE<resREAD_BYTES> result = result_.GetFuture();
  osLeaveCriticalSection(&lock_);
  return result;
}

void resASYNC_READ::Fail(int32_t code, const dsSTRING_REF &message) {
  osEnterCriticalSection(&lock_);
  result_.Fail(code, message);
  osLeaveCriticalSection(&lock_);
}

void resASYNC_READ::SetRequest(const resDISK_REQUEST_HANDLE &request) {
  osEnterCriticalSection(&lock_);
  request_ = request;
  resASYNC_READ *self = this;
  // The read source lives in this object, so its continuation can only run
  // while the object does.
  read_.GetFuture().Then([self](const dsFUTURE_RESULT &r) {
    if (r.value) self->Unpack(*static_cast<const resDISK_READ_RESULT *>(r.value));
    else self->result_.Fail(r.errorCode, r.errorText);
  });
  osLeaveCriticalSection(&lock_);
}

void resASYNC_READ::SetUnpack(fioZIP_PAK *pak, int64_t entry, void *destination, uint64_t destinationSize,
                              uint64_t skip, uint64_t length) {
  osEnterCriticalSection(&lock_);
  compressed_ = true;
  if (pak) pak->AddRef();
  if (pak_) pak_->Release();
  pak_ = pak;
  entry_ = entry;
  destination_ = destination;
  destinationSize_ = destinationSize;
  skip_ = skip;
  length_ = length;
  osLeaveCriticalSection(&lock_);
}

// Called with the lock held (from the delivery task).
void resASYNC_READ::Unpack(const resDISK_READ_RESULT &raw) {
  if (!compressed_) {
    result_.Fulfil(resREAD_BYTES{raw.buffer, raw.size});
    return;
  }
  if (destination_ && skip_ != 0) {
    void *scratch = apMalloc(size_t(destinationSize_));
    bool ok = scratch && pak_->ReadEntry(entry_, scratch, destinationSize_, raw.buffer, uint64_t(raw.size));
    if (ok) std::memcpy(destination_, static_cast<uint8_t *>(scratch) + skip_, size_t(length_));
    if (scratch) apFree(scratch);
    if (ok) result_.Fulfil(resREAD_BYTES{destination_, int64_t(length_)});
    else result_.Fail(resREAD_DISK_FAILED, scratch ? "The entry did not unpack" : "No memory to unpack the entry");
    return;
  }
  if (!destination_) {
    destination_ = apMalloc(destinationSize_ ? size_t(destinationSize_) : 1);
    if (!destination_) {
      result_.Fail(resREAD_DISK_FAILED, "No memory to unpack the entry");
      return;
    }
    buffer_ = destination_;
    ownsBuffer_ = true;
  }
  // Bytes that do not unpack are an error, never a short or garbled result.
  if (!pak_->ReadEntry(entry_, destination_, destinationSize_, raw.buffer, uint64_t(raw.size))) {
    result_.Fail(resREAD_DISK_FAILED, "The entry did not unpack");
    return;
  }
  result_.Fulfil(resREAD_BYTES{static_cast<uint8_t *>(destination_) + skip_, int64_t(length_)});
}

void resASYNC_READ::Deliver(resCOMPLETION_WORKER *worker) {
  osEnterCriticalSection(&lock_);
  bool done = result_.GetState() >= dsFUTURE_VALUE || delivered_;
  resDISK_REQUEST_HANDLE request = request_;
  osLeaveCriticalSection(&lock_);
  if (done || !request.IsValid()) return;

  dsFUTURE<resDISK_READ_RESULT> outcome = request.Wait();
  osEnterCriticalSection(&lock_);
  if (result_.GetState() >= dsFUTURE_VALUE || delivered_) {
    osLeaveCriticalSection(&lock_);
    return;
  }
  if (outcome.HasError()) {
    result_.Fail(outcome.GetErrorCode() == resDISK_STATUS_CANCELLED ? resREAD_CANCELLED : resREAD_DISK_FAILED, "");
  } else {
    DELIVERY *task = new DELIVERY(this, outcome.GetValue());
    delivered_ = true;
    // A stopped worker takes nothing: the read then ends as cancelled
    // rather than leaving its waiters asleep.
    if (!worker || !worker->Push(task)) result_.Fail(resREAD_CANCELLED, "");
    task->Release();
  }
  osLeaveCriticalSection(&lock_);
}

resASYNC_READ *resOpenByTag(resLOADING_DISK_QUEUE &queue, const resOPEN_REQUEST &request) {
  const bool pakMode = queue.IsPakMode();
  dsSTRING path;
  bool exists = false;
  // 1. The loose file.
  if (!pakMode || request.checkLooseFile) {
    path = request.fileName.Length() > 0 ? request.fileName
                                         : resResolveForLoading(request.tag, request.aliases, false);
    exists = path.Length() > 0 && osFileExists(path.CStr());
  }
  // 2. The pak.
  fioZIP_PAK *pak = nullptr;
  if (pakMode && !exists) {
    pak = request.pak;
    if (pak) {
      pak->AddRef();
    } else {
      apLOG(5, kChannel, "ineffective request for tag '%s': pak is not set, performing search", request.tag.CStr());
      if (resPAK_FINDER finder = g_pakFinder.load()) pak = finder(queue.GetPakManager(), request.tag);
    }
    if (pak) {
      path = pak->GetName();
      exists = osFileExists(path.CStr());
    } else if (!request.checkLooseFile) {
      path = dsSTRING();
    }
  }

  resASYNC_READ *read = new resASYNC_READ();
  auto finish = [&](int32_t code, const dsSTRING_REF &message) {
    read->Fail(code, message);
    if (pak) pak->Release();
    return read;
  };
  if (path.Length() == 0) return finish(resREAD_NOT_FOUND, "Target filename is null");
  if (!exists) {
    dsSTRING message = dsSTRING::Format("File not found: '%s'", path.CStr());
    return finish(resREAD_NOT_FOUND, message);
  }

  resDISK_REQUEST_DESC desc;
  desc.fileName = path;
  desc.priority = request.priority;
  if (pak) {
    int64_t entry = pak->FindFile(request.tag);
    if (entry < 0) return finish(resREAD_NOT_FOUND, "file in pak not found");
    bool compressed = pak->IsCompressed(entry);
    int64_t asize = pak->GetSize(entry);
    int64_t offset = request.offset < 0 ? 0 : request.offset;
    // "To the end" and the cut both count from offset; past the end the pak refuses.
    int64_t rest = offset < asize ? asize - offset : 0;
    int64_t len = request.size < 0 || request.size > rest ? rest : request.size;
    fioPAK_RAW_RANGE range;
    int32_t code = pak->GetRawRange(entry, uint64_t(offset), uint64_t(len), range);
    if (code != fioPAK_RANGE_OK) return finish(resREAD_PAK_REFUSED, PakRangeErrorName(code));
    desc.offset = int64_t(range.fileOffset);
    desc.size = int64_t(range.byteCount);
    if (compressed) {
      // A caller's buffer holds the wanted bytes only: what comes before them
      // is unpacked elsewhere and the wanted bytes copied in.
      uint64_t destinationSize = request.buffer ? range.skip + uint64_t(len)
                                                : (range.skip != 0 ? uint64_t(asize) : uint64_t(len));
      read->SetUnpack(pak, entry, request.buffer, destinationSize, range.skip, uint64_t(len));
      if (!range.exact) {
        if (range.skip != 0)
          apLOG(6, kChannel, "ineffective read tag='%s' roffset=%lld rsize=%lld asize=%lld", request.tag.CStr(),
                (long long)request.offset, (long long)request.size, (long long)asize);
        if (len < asize)
          apLOG(6, kChannel,
                "ineffective read a part of compressed tag='%s' without sync point offset=%lld size=%lld "
                "uncompressed size=%lld",
                request.tag.CStr(), (long long)request.offset, (long long)request.size, (long long)asize);
      }
    } else {
      desc.buffer = request.buffer;
    }
  } else {
    int64_t fsize = osFileGetSize(path.CStr());
    int64_t offset = request.offset < 0 ? 0 : request.offset;
    int64_t size = request.size < 0 ? fsize - offset : request.size;
    if (offset + size > fsize) size = fsize - offset;
    // A range that starts past the end of the file has nothing to read.
    if (size < 0 || offset > fsize) return finish(resREAD_NOT_FOUND, "Range starts past the end of the file");
    desc.offset = offset;
    desc.size = size;
    desc.buffer = request.buffer;
  }
  if (pak) pak->Release();
  pak = nullptr;

  // Wired under the submission lock, which the completion callback takes
  // too: a request that finishes at once cannot reach a half-made object.
  osCRITICAL_SECTION *submit = queue.GetSubmitLock();
  osEnterCriticalSection(submit);
  resLOADING_DISK_QUEUE *q = &queue;
  READ_REF ref(read);
  desc.onComplete = [ref, q](resDISK_REQUEST &) {
    osEnterCriticalSection(q->GetSubmitLock());
    osLeaveCriticalSection(q->GetSubmitLock());
    ref.read->Deliver(q->GetCompletionWorker());
  };
  apLOG(1, kTraceChannel, "Adding disk request %s size %i offset %lld", request.tag.CStr(), int32_t(desc.size),
        (long long)desc.offset);
  resDISK_REQUEST_HANDLE handle = queue.AddRequest(desc);
  read->SetRequest(handle);
  osLeaveCriticalSection(submit);
  return read;
}
