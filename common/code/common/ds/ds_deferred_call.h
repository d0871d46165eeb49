// Deferred calls: native code on any thread posts an executor and a few
// argument bytes; the queue's owner runs them all later at a safe point.
// dsCALLBACK_BATCH is the argument-less relative.
#pragma once

#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_callable.h"

#include <cstdint>

/*
  dsDEFERRED_CALL_READER: the argument bytes of one call, read back in the
  order they were written. A read past the call's bytes returns null and
  reads nothing, so an executor that disagrees with its posting site about
  the layout cannot wander into the next call's bytes.
*/
class dsDEFERRED_CALL_READER {
public:
  dsDEFERRED_CALL_READER(const uint8_t *data, int32_t size) : data_(data), size_(size), position_(0) {}

  const void *Read(int32_t count);
  template <typename T>
  bool ReadValue(T &out) {
    const void *p = Read(sizeof(T));
    if (!p) return false;
    __builtin_memcpy(&out, p, sizeof(T));
    return true;
  }
  int32_t GetSize() const { return size_; }
  int32_t GetPosition() const { return position_; }

private:
  const uint8_t *data_;
  int32_t size_;
  int32_t position_;
};

// An executor receives the reader over its call's bytes and their count.
typedef dsCALLABLE<void(dsDEFERRED_CALL_READER &, int32_t)> dsDEFERRED_EXECUTOR;

class dsDEFERRED_CALL_QUEUE;

/*
  dsDEFERRED_CALL_WRITER: holds the queue's lock from BeginCall to End.
*/
class dsDEFERRED_CALL_WRITER {
public:
  dsDEFERRED_CALL_WRITER() : queue_(nullptr), lock_(nullptr) {}
  ~dsDEFERRED_CALL_WRITER() { End(); }
  dsDEFERRED_CALL_WRITER(const dsDEFERRED_CALL_WRITER &) = delete;
  dsDEFERRED_CALL_WRITER &operator=(const dsDEFERRED_CALL_WRITER &) = delete;

  void Write(const void *source, int32_t count);
  template <typename T>
  void WriteValue(const T &value) {
    Write(&value, sizeof(T));
  }
  // count zero-filled bytes; the pointer is valid until the next append.
  void *Alloc(int32_t count);
  void End();

private:
  friend class dsDEFERRED_CALL_QUEUE;
  dsDEFERRED_CALL_QUEUE *queue_;
  osCRITICAL_SECTION *lock_;
};

/*
  dsDEFERRED_CALL_GUARD: holds the queue's lock for Lock and Execute; the
  caller leaves it by letting the guard go.
*/
class dsDEFERRED_CALL_GUARD {
public:
  dsDEFERRED_CALL_GUARD() : lock_(nullptr) {}
  ~dsDEFERRED_CALL_GUARD() { Leave(); }
  dsDEFERRED_CALL_GUARD(const dsDEFERRED_CALL_GUARD &) = delete;
  dsDEFERRED_CALL_GUARD &operator=(const dsDEFERRED_CALL_GUARD &) = delete;
  void Leave();

private:
  friend class dsDEFERRED_CALL_QUEUE;
  osCRITICAL_SECTION *lock_;
};

/*
  dsDEFERRED_CALL_QUEUE: argument bytes of all pending calls back to back,
  and one entry {executor, offset of its first byte} per call. Posts from any
  thread serialise on the lock; Execute holds it for the whole pass, so calls
  posted by an executor on the executing thread run in the same pass.
*/
class dsDEFERRED_CALL_QUEUE {
public:
  explicit dsDEFERRED_CALL_QUEUE(uint32_t creatorThreadId);
  ~dsDEFERRED_CALL_QUEUE();
  dsDEFERRED_CALL_QUEUE(const dsDEFERRED_CALL_QUEUE &) = delete;
  dsDEFERRED_CALL_QUEUE &operator=(const dsDEFERRED_CALL_QUEUE &) = delete;

  void BeginCall(dsDEFERRED_CALL_WRITER &writer, dsDEFERRED_EXECUTOR executor);
  void Lock(dsDEFERRED_CALL_GUARD &guard);
  // Runs and removes every pending call; returns with the guard holding the lock.
  void Execute(dsDEFERRED_CALL_GUARD &guard);

  uint32_t GetCreatorThreadId() const { return creator_; }
  bool IsExecuting() const { return executing_ != 0; }
  int32_t GetPendingCount() const { return entries_.Length(); }

private:
  friend class dsDEFERRED_CALL_WRITER;
  struct ENTRY {
    dsDEFERRED_EXECUTOR executor;
    int32_t offset;
  };

  dsARRAY<uint8_t> arguments_;
  dsARRAY<ENTRY> entries_;
  osCRITICAL_SECTION lock_;
  uint32_t creator_;
  uint8_t executing_;
};

/*
  dsCALLBACK_BATCH: argument-less callables posted from any thread and run
  by the owner in one batch. Callables run outside the lock, so they may post
  again; those run at the next RunAll.
*/
class dsCALLBACK_BATCH {
public:
  typedef dsCALLABLE<void()> CALLBACK;

  dsCALLBACK_BATCH();
  ~dsCALLBACK_BATCH();
  dsCALLBACK_BATCH(const dsCALLBACK_BATCH &) = delete;
  dsCALLBACK_BATCH &operator=(const dsCALLBACK_BATCH &) = delete;

  void Post(CALLBACK callback);
  void RunAll();
  void Swap();

private:
  dsARRAY<CALLBACK> front_;
  dsARRAY<CALLBACK> back_;
  osCRITICAL_SECTION lock_;
};
