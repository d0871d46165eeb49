// Deferred call queue and callback batch.
#include "common/ds/ds_deferred_call.h"

#include <cstring>
#include <utility>

const void *dsDEFERRED_CALL_READER::Read(int32_t count) {
  if (count < 0 || count > size_ - position_) return nullptr;
  const void *p = data_ + position_;
  position_ += count;
  return p;
}

void dsDEFERRED_CALL_WRITER::Write(const void *source, int32_t count) {
  if (!queue_ || count <= 0) return;
  int32_t at = queue_->arguments_.Length();
  queue_->arguments_.Resize(at + count);
  std::memcpy(queue_->arguments_.Begin() + at, source, static_cast<size_t>(count));
}

void *dsDEFERRED_CALL_WRITER::Alloc(int32_t count) {
  if (!queue_ || count < 0) return nullptr;
  int32_t at = queue_->arguments_.Length();
  queue_->arguments_.Resize(at + count);  // new bytes are zero-filled
  return queue_->arguments_.Begin() + at;
}

void dsDEFERRED_CALL_WRITER::End() {
  queue_ = nullptr;
  if (lock_) {
    osLeaveCriticalSection(lock_);
    lock_ = nullptr;
  }
}

void dsDEFERRED_CALL_GUARD::Leave() {
  if (lock_) {
    osLeaveCriticalSection(lock_);
    lock_ = nullptr;
  }
}

dsDEFERRED_CALL_QUEUE::dsDEFERRED_CALL_QUEUE(uint32_t creatorThreadId) : creator_(creatorThreadId), executing_(0) {
  osInitCriticalSection(&lock_);
}

dsDEFERRED_CALL_QUEUE::~dsDEFERRED_CALL_QUEUE() {
  entries_.Free();
  arguments_.Free();
  osDeleteCriticalSection(&lock_);
}

void dsDEFERRED_CALL_QUEUE::BeginCall(dsDEFERRED_CALL_WRITER &writer, dsDEFERRED_EXECUTOR executor) {
  writer.End();
  osEnterCriticalSection(&lock_);
  entries_.Add(ENTRY{executor, arguments_.Length()});
  writer.queue_ = this;
  writer.lock_ = &lock_;
}

void dsDEFERRED_CALL_QUEUE::Lock(dsDEFERRED_CALL_GUARD &guard) {
  guard.Leave();
  osEnterCriticalSection(&lock_);
  guard.lock_ = &lock_;
}

void dsDEFERRED_CALL_QUEUE::Execute(dsDEFERRED_CALL_GUARD &guard) {
  Lock(guard);
  executing_ = 1;
  // Counts are taken again after every call: an executor may post to this
  // queue (the lock is recursive) and its calls run in this same pass. The
  // executor is copied out first because such a post may move the entries.
  dsARRAY<uint8_t> bytes;
  for (int32_t i = 0; i < entries_.Length(); ++i) {
    int32_t begin = entries_[i].offset;
    int32_t end = i + 1 < entries_.Length() ? entries_[i + 1].offset : arguments_.Length();
    dsDEFERRED_EXECUTOR executor = entries_[i].executor;
    // The bytes are copied too (into storage reused across calls): the
    // argument array may grow, and move, while the executor reads.
    bytes.Resize(end - begin);
    if (end > begin) std::memcpy(bytes.Begin(), arguments_.Begin() + begin, static_cast<size_t>(end - begin));
    dsDEFERRED_CALL_READER reader(bytes.Begin(), end - begin);
    executor(reader, end - begin);
  }
  arguments_.Clear();
  entries_.Clear();
  executing_ = 0;
}

dsCALLBACK_BATCH::dsCALLBACK_BATCH() { osInitCriticalSection(&lock_); }

dsCALLBACK_BATCH::~dsCALLBACK_BATCH() {
  front_.Free();
  back_.Free();
  osDeleteCriticalSection(&lock_);
}

void dsCALLBACK_BATCH::Post(CALLBACK callback) {
  osEnterCriticalSection(&lock_);
  front_.Add(std::move(callback));
  osLeaveCriticalSection(&lock_);
}

void dsCALLBACK_BATCH::Swap() {
  osEnterCriticalSection(&lock_);
  std::swap(front_, back_);
  osLeaveCriticalSection(&lock_);
}

void dsCALLBACK_BATCH::RunAll() {
  Swap();
  for (int32_t i = 0; i < back_.Length(); ++i) back_[i]();
  back_.Clear();
}
