// The multi-threaded pak builder: compression jobs on a pool, the archive
// written in entry order on the building thread.
#include "engine/fio/pak/fio_zip_builder_mt.h"

#include <algorithm>

#include "common/ap/jobs/ap_async_op.h"
#include "common/ap/jobs/ap_job_manager.h"
#include "common/ap/streams/ap_stream.h"
#include "engine/fio/fs/fio_filesystem.h"
#include "engine/fio/pak/fio_pak_name.h"

// One item's compression, run by a worker.
class fioZIP_BUILDER_JOB : public apASYNC_OP {
public:
  fioZIP_BUILDER_JOB(fioZIP_BUILDER_ITEM *item, fioZIP_BUILDER_SLOT *slot) : item_(item), slot_(slot) {}
  void Run() override {
    apSTREAM *input = item_->stream;
    if (input) input->AddRef();
    else input = fioGetFileSystem()->OpenStream(item_->path, apSTREAM_READ);
    if (!input) slot_->error = dsSTRING::Format("can't open '%s'", item_->sourceName.CStr());
    else if (!fioZipPrepareEntry(input, item_->compress != 0, item_->syncPoints, slot_->data, slot_->error))
      slot_->data.Clear();
    if (input) input->Release();
    // The archive writer waits on this, so it is set whatever happened.
    osSetEvent(slot_->done);
  }

private:
  fioZIP_BUILDER_ITEM *item_;
  fioZIP_BUILDER_SLOT *slot_;
};

int32_t fioZipBuilderItemDone(fioZIP_BUILDER_ITEM_DONE &task) {
  fioZIP_BUILDER_MT *builder = task.builder;
  const fioZIP_BUILDER_ITEM *item = builder->items_[task.itemIndex];
  task.pendingBytes->fetch_add(-std::max<int64_t>(item->size, 0));
  (*task.items)[task.itemIndex].data.Clear();
  task.pendingTasks->fetch_sub(1);
  return builder->Dispatch(task.nextIndex);
}

fioZIP_BUILDER_MT::fioZIP_BUILDER_MT(uint64_t memoryBudget, int32_t workerCount, int32_t queueSize)
    : pool_(new apJOB_MANAGER("fioZIP_BUILDER_MT_worker", std::max(workerCount, 1), 3,
                              uint32_t(std::max(queueSize, 2)))),
      memoryBudget_(memoryBudget),
      queueSize_(queueSize) {
  osInitCriticalSection(&lock_);
}

fioZIP_BUILDER_MT::~fioZIP_BUILDER_MT() {
  ReleaseItems();
  delete pool_;
  osDeleteCriticalSection(&lock_);
}

void fioZIP_BUILDER_MT::ReleaseItems() {
  for (fioZIP_BUILDER_SLOT &slot : slots_) {
    if (slot.job) {
      slot.job->Wait();
      delete slot.job;
    }
    if (slot.done) osCloseHandle(slot.done);
  }
  slots_ = dsARRAY<fioZIP_BUILDER_SLOT>();
  for (fioZIP_BUILDER_ITEM *item : items_) {
    if (item->stream) item->stream->Release();
    delete item;
  }
  items_.Clear();
}

bool fioZIP_BUILDER_MT::Open(apSTREAM *stream, int64_t mtime) {
  mtime_ = mtime;
  if (!stream) return false;
  out_.Begin(stream);
  stream->Release();
  return true;
}

namespace {

// An item of either source; the caller's sync points move into it, sorted.
fioZIP_BUILDER_ITEM *NewItem(const dsSTRING_REF &name, const dsSTRING &sourceName, bool compress,
                             dsARRAY<uint64_t> *syncPoints) {
  fioZIP_BUILDER_ITEM *item = new fioZIP_BUILDER_ITEM();
  item->name = dsSTRING(name);
  item->sourceName = sourceName;
  item->compress = compress ? 1 : 0;
  if (syncPoints) {
    item->syncPoints = static_cast<dsARRAY<uint64_t> &&>(*syncPoints);
    syncPoints->Clear();
    fioZipSortSyncPoints(item->syncPoints);
  }
  return item;
}

}  // namespace

bool fioZIP_BUILDER_MT::AddFile(const dsSTRING_REF &name, const dsSTRING_REF &path, bool compress,
                                dsARRAY<uint64_t> *syncPoints) {
  fioZIP_BUILDER_ITEM *item = NewItem(name, dsSTRING(path), compress, syncPoints);
  item->path = dsSTRING(path);
  item->size = fioGetFileSystem()->GetFileSize(path);
  items_.Add(item);
  return true;
}

bool fioZIP_BUILDER_MT::AddStream(const dsSTRING_REF &name, apSTREAM *stream, bool compress,
                                  dsARRAY<uint64_t> *syncPoints) {
  if (!stream) return false;
  fioZIP_BUILDER_ITEM *item = NewItem(name, dsSTRING(stream->GetName()), compress, syncPoints);
  item->stream = stream;
  item->size = stream->GetSize();
  items_.Add(item);
  return true;
}

int32_t fioZIP_BUILDER_MT::GetJobCap() const { return std::max(1, queueSize_ - pool_->GetWorkerCount()); }

bool fioZIP_BUILDER_MT::CanDispatch(int64_t bytesInFlight, int32_t jobsInFlight) const {
  return uint64_t(std::max<int64_t>(bytesInFlight, 0)) < memoryBudget_ && jobsInFlight < GetJobCap();
}

int32_t fioZIP_BUILDER_MT::Dispatch(std::atomic<int32_t> *nextIndex) {
  int32_t started = 0;
  // The byte test comes before the item is counted: the last job may carry
  // the total past the budget, and an item larger than the budget goes alone.
  while (!stopping_ && uint64_t(std::max<int64_t>(pendingBytes_.load(), 0)) < memoryBudget_) {
    if (pendingTasks_.load() >= GetJobCap()) break;
    const int32_t index = nextIndex->fetch_add(1) + 1;
    if (index >= items_.Length()) break;
    const int32_t jobs = pendingTasks_.fetch_add(1) + 1;
    peakJobs_ = std::max(peakJobs_, jobs);
    pendingBytes_.fetch_add(std::max<int64_t>(items_[index]->size, 0));
    fioZIP_BUILDER_SLOT &slot = slots_[index];
    slot.job = new fioZIP_BUILDER_JOB(items_[index], &slot);
    apASYNC_OP::Submit(pool_, slot.job);
    ++started;
  }
  return started;
}

bool fioZIP_BUILDER_MT::Build() {
  if (items_.IsEmpty()) return true;
  if (!out_.IsOpen()) {
    osCRITICAL_SECTION_LOCK hold(&lock_);
    error_ = "the builder was not opened on a stream";
    return false;
  }
  slots_ = dsARRAY<fioZIP_BUILDER_SLOT>();
  slots_.Resize(items_.Length(), fioZIP_BUILDER_SLOT());
  for (fioZIP_BUILDER_SLOT &slot : slots_) slot.done = osCreateEvent(false);
  next_ = -1;
  pendingBytes_ = 0;
  pendingTasks_ = 0;
  peakJobs_ = 0;
  stopping_ = false;
  Dispatch(&next_);

  bool ok = true;
  dsARRAY<fioZIP_EXTRA_U32> noExtras;
  for (int32_t i = 0; i < items_.Length(); ++i) {
    fioZIP_BUILDER_SLOT &slot = slots_[i];
    if (!slot.job) break;  // never dispatched: the build stopped before it
    osWaitForObject(slot.done, osINFINITE);
    if (ok && slot.error.Length() > 0) {
      osCRITICAL_SECTION_LOCK hold(&lock_);
      error_ = slot.error;
      ok = false;
    }
    if (ok && !out_.WriteEntry(fioPakNameMap(items_[i]->name, true), slot.data, mtime_, noExtras)) {
      osCRITICAL_SECTION_LOCK hold(&lock_);
      error_ = out_.GetError();
      ok = false;
    }
    // After a failure the jobs already running are drained, no more start.
    stopping_ = !ok;
    fioZIP_BUILDER_ITEM_DONE done = {this, &slots_, i, &next_, &pendingBytes_, &pendingTasks_};
    fioZipBuilderItemDone(done);
  }
  if (ok && !out_.Finish()) {
    osCRITICAL_SECTION_LOCK hold(&lock_);
    error_ = out_.GetError();
    ok = false;
  }
  if (!ok) out_.Abandon();
  if (ok)
    for (const fioZIP_BUILDER_ITEM *item : items_)
      for (const LISTENER &listener : listeners_)
        if (!listener.IsEmpty()) listener(*item);
  ReleaseItems();
  return ok;
}

void fioZIP_BUILDER_MT::GetError(dsSTRING &out) {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  out = error_;
}
