// fioZIP_BUILDER_MT: writes a pak whose entries are compressed in parallel
// by a pool of workers, while the building thread writes the archive in
// entry order from data already prepared. Input in flight is capped by a
// byte budget and by the number of jobs, so a pak of any size is built with
// bounded memory. For the same entries and time it writes the same bytes as
// fioZIP_WRITER.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_callable.h"
#include "common/ds/ds_string.h"
#include "engine/fio/pak/fio_zip_archive_out.h"

class apJOB_MANAGER;
class apSTREAM;
class fioZIP_BUILDER_JOB;
class fioZIP_BUILDER_MT;

// One added file or stream.
struct fioZIP_BUILDER_ITEM {
  dsSTRING name;        // the entry's tag
  dsSTRING sourceName;  // the input's path, or the stream's name
  dsSTRING path;        // a disk file, when stream is null
  apSTREAM *stream = nullptr;
  dsARRAY<uint64_t> syncPoints;  // sorted, no duplicates
  int32_t compress = 0;
  int64_t size = 0;  // input bytes; -1 when the file cannot be opened
};

// The per-item record of a build: the prepared entry, the job that makes it
// and the event the job sets when it is done (whether or not it succeeded).
struct fioZIP_BUILDER_SLOT {
  fioZIP_PREPARED_DATA data;
  dsSTRING error;  // set by a job that failed
  fioZIP_BUILDER_JOB *job = nullptr;
  osHANDLE done = nullptr;
};

// The completion step of one item, run on the building thread once the
// item's entry is in the archive.
struct fioZIP_BUILDER_ITEM_DONE {
  fioZIP_BUILDER_MT *builder;
  dsARRAY<fioZIP_BUILDER_SLOT> *items;
  int32_t itemIndex;
  std::atomic<int32_t> *nextIndex;  // the argument of the builder's dispatch
  std::atomic<int64_t> *pendingBytes;
  std::atomic<int32_t> *pendingTasks;
};

// Gives back the item's input bytes to the budget, frees its prepared bytes,
// counts its job as finished and dispatches more; returns the number of jobs
// that dispatch started.
int32_t fioZipBuilderItemDone(fioZIP_BUILDER_ITEM_DONE &task);

/*
  fioZIP_BUILDER_MT: constructed (pool running) -> opened on an output stream
  -> items added -> built. Workers touch only their item's input and slot;
  the building thread does everything else.
*/
class fioZIP_BUILDER_MT {
public:
  typedef dsCALLABLE<void(const fioZIP_BUILDER_ITEM &)> LISTENER;

  fioZIP_BUILDER_MT(uint64_t memoryBudget, int32_t workerCount, int32_t queueSize);
  ~fioZIP_BUILDER_MT();
  fioZIP_BUILDER_MT(const fioZIP_BUILDER_MT &) = delete;
  fioZIP_BUILDER_MT &operator=(const fioZIP_BUILDER_MT &) = delete;

  // The archive goes into the stream; the builder takes over the reference.
  // mtime: seconds since 1970, given to every entry.
  bool Open(apSTREAM *stream, int64_t mtime);
  // Sync points are consumed (sorted, duplicates dropped).
  bool AddFile(const dsSTRING_REF &name, const dsSTRING_REF &path, bool compress,
               dsARRAY<uint64_t> *syncPoints = nullptr);
  // Takes over the caller's reference to the stream.
  bool AddStream(const dsSTRING_REF &name, apSTREAM *stream, bool compress, dsARRAY<uint64_t> *syncPoints = nullptr);
  // Called for every item once the archive is written.
  void AddListener(const LISTENER &listener) { listeners_.Add(listener); }

  // Writes the archive. True with no items (nothing is written). False when
  // an input cannot be read or a write fails: the archive is then left
  // unfinished and GetError says why.
  bool Build();
  void GetError(dsSTRING &out);
  bool CanDispatch(int64_t bytesInFlight, int32_t jobsInFlight) const;
  int32_t GetJobCap() const;
  // The most jobs that were in flight at once during the last build.
  int32_t GetPeakJobs() const { return peakJobs_; }

private:
  friend int32_t fioZipBuilderItemDone(fioZIP_BUILDER_ITEM_DONE &task);
  friend class fioZIP_BUILDER_JOB;
  int32_t Dispatch(std::atomic<int32_t> *nextIndex);
  void ReleaseItems();

  dsARRAY<LISTENER> listeners_;
  dsARRAY<fioZIP_BUILDER_ITEM *> items_;
  dsARRAY<fioZIP_BUILDER_SLOT> slots_;
  fioZIP_ARCHIVE_OUT out_;
  int64_t mtime_ = 0;
  osCRITICAL_SECTION lock_;  // the error text
  apJOB_MANAGER *pool_;
  uint64_t memoryBudget_;
  int32_t queueSize_;
  std::atomic<int32_t> next_{-1};
  std::atomic<int64_t> pendingBytes_{0};
  std::atomic<int32_t> pendingTasks_{0};
  int32_t peakJobs_ = 0;
  bool stopping_ = false;
  dsSTRING error_;
};
