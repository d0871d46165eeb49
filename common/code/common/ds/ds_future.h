// dsFUTURE and dsFUTURE_SOURCE: the result of an operation that completes
// later, possibly on another thread, delivered to continuations exactly once.
#pragma once

#include "common/ap/threads/ap_atomic.h"
#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_callable.h"
#include "common/ds/ds_string.h"

#include <cstdint>
#include <new>
#include <utility>

// What every continuation receives. On success the code is 0, the text ""
// (length -1) and value points at the value inside the state; on failure the
// stored code and text, and a null value.
struct dsFUTURE_RESULT {
  int32_t errorCode;
  dsSTRING_REF errorText;
  const void *value;
};

typedef dsCALLABLE<void(const dsFUTURE_RESULT &)> dsFUTURE_CONTINUATION;

// States of a future: new, handed out (pending), value set, error set.
constexpr uint8_t dsFUTURE_NEW = 0;
constexpr uint8_t dsFUTURE_PENDING = 1;
constexpr uint8_t dsFUTURE_VALUE = 2;
constexpr uint8_t dsFUTURE_ERROR = 3;

/*
  dsFUTURE_STATE<T>: the reference-counted record both sides point to. Every
  field below the lock is guarded by it; continuations run while it is held,
  so a continuation must not attach to or complete the same state.
*/
template <typename T>
struct dsFUTURE_STATE {
  volatile int32_t refCount = 1;
  T value{};
  dsSTRING errorText;
  int32_t errorCode = 0;
  osCOND_VAR lock{"dsFUTURE"};
  dsARRAY<dsFUTURE_CONTINUATION> continuations;
  volatile uint8_t state = dsFUTURE_NEW;

  void AddRef() { apAtomicIncrement(&refCount); }
  void Release() {
    if (apAtomicDecrement(&refCount) <= 0) delete this;
  }

  // Called with the lock held.
  void Invoke(const dsFUTURE_CONTINUATION &c) const {
    if (state == dsFUTURE_VALUE) c(dsFUTURE_RESULT{0, dsSTRING_REF("", -1), &value});
    else c(dsFUTURE_RESULT{errorCode, errorText.GetRef(), nullptr});
  }
  void Complete() {
    lock.WakeAll();
    for (const dsFUTURE_CONTINUATION &c : continuations) Invoke(c);
    continuations.Free();
  }
};

template <typename T>
class dsFUTURE_SOURCE;

// Completing a state. Both run under the state's lock: the state changes,
// every waiter wakes and every stored continuation runs on this thread, then
// the list is cleared. A state completes once; a second completion is
// refused (false), so a late error cannot overwrite a delivered value. The
// text is kept up to its first NUL.
template <typename T>
bool dsFutureFulfil(dsFUTURE_STATE<T> *state, const T &value) {
  state->lock.Enter();
  bool fresh = state->state < dsFUTURE_VALUE;
  if (fresh) {
    state->value = value;
    state->state = dsFUTURE_VALUE;
    state->Complete();
  }
  state->lock.Leave();
  return fresh;
}

template <typename T>
bool dsFutureFail(dsFUTURE_STATE<T> *state, int32_t code, const dsSTRING_REF &text) {
  state->lock.Enter();
  bool fresh = state->state < dsFUTURE_VALUE;
  if (fresh) {
    state->errorText = dsSTRING(text.CStr());
    state->errorCode = code;
    state->state = dsFUTURE_ERROR;
    state->Complete();
  }
  state->lock.Leave();
  return fresh;
}

/*
  dsFUTURE<T>: the consumer's handle. Copies share the state.
*/
template <typename T>
class dsFUTURE {
public:
  dsFUTURE() : state_(nullptr) {}
  dsFUTURE(const dsFUTURE &other) : state_(other.state_) {
    if (state_) state_->AddRef();
  }
  dsFUTURE(dsFUTURE &&other) noexcept : state_(other.state_) { other.state_ = nullptr; }
  dsFUTURE &operator=(dsFUTURE other) {
    std::swap(state_, other.state_);
    return *this;
  }
  ~dsFUTURE() { Release(); }

  // Drops this handle's reference.
  void Release() {
    if (state_) state_->Release();
    state_ = nullptr;
  }
  bool IsValid() const { return state_ != nullptr; }

  // Runs the continuation with the result: at once when the result is there,
  // else on the thread that completes the source.
  void Then(dsFUTURE_CONTINUATION continuation) {
    if (!state_) return;
    state_->lock.Enter();
    if (state_->state < dsFUTURE_VALUE) state_->continuations.Add(continuation);
    else state_->Invoke(continuation);
    state_->lock.Leave();
  }

  // Sleeps until the result is there; false on time-out (-1 waits forever).
  bool Wait(int32_t timeoutMs = -1) const {
    if (!state_) return false;
    state_->lock.Enter();
    bool done = true;
    while (state_->state < dsFUTURE_VALUE) {
      if (!state_->lock.Sleep(timeoutMs)) {
        done = state_->state >= dsFUTURE_VALUE;
        break;
      }
    }
    state_->lock.Leave();
    return done;
  }

  uint8_t GetState() const { return state_ ? state_->state : dsFUTURE_NEW; }
  bool HasValue() const { return GetState() == dsFUTURE_VALUE; }
  bool HasError() const { return GetState() == dsFUTURE_ERROR; }
  // Valid once HasValue / HasError is true.
  const T &GetValue() const { return state_->value; }
  int32_t GetErrorCode() const { return state_->errorCode; }
  const dsSTRING &GetErrorText() const { return state_->errorText; }

private:
  friend class dsFUTURE_SOURCE<T>;
  explicit dsFUTURE(dsFUTURE_STATE<T> *state) : state_(state) { state_->AddRef(); }
  dsFUTURE_STATE<T> *state_;
};

/*
  dsFUTURE_SOURCE<T>: the producer's handle. The state is completed once;
  a second completion is refused (returns false) so a late error cannot
  overwrite a delivered value.
*/
template <typename T>
class dsFUTURE_SOURCE {
public:
  dsFUTURE_SOURCE() : state_(new dsFUTURE_STATE<T>()) {}
  dsFUTURE_SOURCE(const dsFUTURE_SOURCE &other) : state_(other.state_) {
    if (state_) state_->AddRef();
  }
  dsFUTURE_SOURCE(dsFUTURE_SOURCE &&other) noexcept : state_(other.state_) { other.state_ = nullptr; }
  dsFUTURE_SOURCE &operator=(dsFUTURE_SOURCE other) {
    std::swap(state_, other.state_);
    return *this;
  }
  ~dsFUTURE_SOURCE() { Release(); }

  void Release() {
    if (state_) state_->Release();
    state_ = nullptr;
  }

  dsFUTURE<T> GetFuture() {
    if (state_->state == dsFUTURE_NEW) {
      state_->lock.Enter();
      if (state_->state == dsFUTURE_NEW) state_->state = dsFUTURE_PENDING;
      state_->lock.Leave();
    }
    return dsFUTURE<T>(state_);
  }

  // Completes with the value: under the lock the state becomes "value ready",
  // waiters wake and every continuation runs with {0, "", &value}.
  bool Fulfil(const T &value) { return dsFutureFulfil(state_, value); }
  // Completes with an error; see dsFutureFail.
  bool Fail(int32_t code, const dsSTRING_REF &text) { return dsFutureFail(state_, code, text); }

  // A new reference to the shared state, for code that completes it
  // directly (dsFutureFulfil, dsFutureFail).
  dsFUTURE_STATE<T> *AcquireState() {
    state_->AddRef();
    return state_;
  }

  uint8_t GetState() const { return state_ ? state_->state : dsFUTURE_NEW; }

private:
  dsFUTURE_STATE<T> *state_;
};

template <typename T>
dsFUTURE<T> dsMakeReadyFuture(const T &value) {
  dsFUTURE_SOURCE<T> source;
  source.Fulfil(value);
  return source.GetFuture();
}

template <typename T>
dsFUTURE<T> dsMakeFailedFuture(int32_t code, const dsSTRING_REF &text) {
  dsFUTURE_SOURCE<T> source;
  source.Fail(code, text);
  return source.GetFuture();
}
