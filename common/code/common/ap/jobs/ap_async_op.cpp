// Operation state, waiters and submission.
#include "common/ap/jobs/ap_async_op.h"

#include "common/ap/jobs/ap_event.h"
#include "common/ap/jobs/ap_job_manager.h"

apASYNC_OP::apASYNC_OP(int32_t mask) : workerMask(static_cast<uint32_t>(mask)) { osInitCriticalSection(&lock); }

apASYNC_OP::~apASYNC_OP() {
  delete event;
  osDeleteCriticalSection(&lock);
}

osEVENT *apASYNC_OP::GetEvent() {
  osCRITICAL_SECTION_LOCK hold(&lock);
  // Made after completion it starts set, or a waiter would wait forever.
  if (!event) event = new osMANUAL_EVENT(State() == kDone);
  return event;
}

void apASYNC_OP::Reset() {
  osCRITICAL_SECTION_LOCK hold(&lock);
  waiters.clear();
  __atomic_store_n(&state, kIdle, __ATOMIC_RELEASE);
  pending.store(1, std::memory_order_release);
  if (event) event->Reset();
}

void apASYNC_OP::AddWaiter(apASYNC_OP *waiter, apASYNC_OP *prerequisite) {
  osCRITICAL_SECTION_LOCK hold(&prerequisite->lock);
  if (prerequisite->State() == kDone) return;
  waiter->pending.fetch_add(1, std::memory_order_acq_rel);
  prerequisite->waiters.push_back(waiter);
}

void apASYNC_OP::AddWaiters(apASYNC_OP *waiter, std::initializer_list<apASYNC_OP *> prerequisites) {
  for (apASYNC_OP *p : prerequisites) AddWaiter(waiter, p);
}

void apASYNC_OP::RunAfter(apASYNC_OP *op, std::initializer_list<apASYNC_OP *> prerequisites) {
  op->Reset();
  AddWaiters(op, prerequisites);
}

void apASYNC_OP::Submit(apJOB_MANAGER *m, apASYNC_OP *op) {
  op->manager = m;
  __atomic_store_n(&op->state, kSubmitted, __ATOMIC_RELEASE);
  if (op->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) m->Enqueue(op);
}

void apASYNC_OP::ResetAndSubmit(apJOB_MANAGER *m, apASYNC_OP *op) {
  op->Reset();
  Submit(m, op);
}

void apASYNC_OP::SubmitAndWait(apJOB_MANAGER *m, apASYNC_OP *op) {
  op->GetEvent();
  op->Reset();
  Submit(m, op);
  op->Wait();
}

void apASYNC_OP::Wait() {
  GetEvent()->Wait(-1);
  // The runner sets the event while it still holds the lock; once we have
  // held it too the runner is done with this operation, which the caller
  // may now destroy.
  osCRITICAL_SECTION_LOCK hold(&lock);
}
