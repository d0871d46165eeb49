// dsRESULT_HOLDER: a result that arrives once, with room for a single
// continuation, for the loading code's one-to-one hand-overs where a full
// future (lock, waiters, continuation list) would be too much.
#pragma once

#include <cstdint>

#include "common/ds/ds_string.h"

/*
  dsRESULT_CONTINUATION: what a holder notifies; reference-counted, the last
  Release deletes it. Exactly one of the two operations is called, once.
*/
template <typename T>
class dsRESULT_CONTINUATION {
public:
  virtual ~dsRESULT_CONTINUATION() = default;
  virtual void OnValue(const T &value) = 0;
  virtual void OnError(int32_t code, const dsSTRING &message) = 0;

  void AddRef() { __atomic_add_fetch(&refCount_, 1, __ATOMIC_ACQ_REL); }
  void Release() {
    if (__atomic_sub_fetch(&refCount_, 1, __ATOMIC_ACQ_REL) == 0) delete this;
  }

private:
  int32_t refCount_ = 1;
};

enum : int32_t {
  dsRESULT_PENDING = 0,
  dsRESULT_VALUE = 1,
  dsRESULT_ERROR = 2,
};

/*
  dsRESULT_HOLDER<T>: pending, then a value or an error. The holder owns the
  reference of a stored continuation and gives it up when it notifies. No
  lock: the producer and the consumer hand it over on one thread, or order
  their calls themselves.
*/
template <typename T>
class dsRESULT_HOLDER {
public:
  dsRESULT_HOLDER() = default;
  ~dsRESULT_HOLDER() {
    if (continuation_) continuation_->Release();
  }
  dsRESULT_HOLDER(const dsRESULT_HOLDER &) = delete;
  dsRESULT_HOLDER &operator=(const dsRESULT_HOLDER &) = delete;

  void SetValue(const T &value) {
    value_ = value;
    state_ = dsRESULT_VALUE;
    Notify();
  }
  void SetError(int32_t code, const dsSTRING_REF &message) {
    errorCode_ = code;
    message_ = dsSTRING(message.CStr());
    state_ = dsRESULT_ERROR;
    Notify();
  }

  // Takes a new reference to the continuation. Pending: keeps it, replacing
  // (and releasing) one stored before. Otherwise notifies it at once.
  void Then(dsRESULT_CONTINUATION<T> *continuation) {
    if (continuation) continuation->AddRef();
    if (continuation_) continuation_->Release();
    continuation_ = continuation;
    if (state_ != dsRESULT_PENDING) Notify();
  }

  int32_t GetState() const { return state_; }
  const T &GetValue() const { return value_; }
  int32_t GetErrorCode() const { return errorCode_; }
  const dsSTRING &GetMessage() const { return message_; }

private:
  void Notify() {
    dsRESULT_CONTINUATION<T> *continuation = continuation_;
    continuation_ = nullptr;
    if (!continuation) return;
    if (state_ == dsRESULT_ERROR) continuation->OnError(errorCode_, message_);
    else continuation->OnValue(value_);
    continuation->Release();
  }

  int32_t state_ = dsRESULT_PENDING;
  T value_{};
  int32_t errorCode_ = 0;
  dsSTRING message_;
  dsRESULT_CONTINUATION<T> *continuation_ = nullptr;
};
