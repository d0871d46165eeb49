// Script futures and promises: the shared completion state, the native of
// the script class Future (a chain of states that every attached handler
// extends) and of Promise, and the protocol by which a native hands a script
// a future and completes it later. Nothing here blocks: outcomes reach
// scripts only through handlers that run inside the completing call.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_callable.h"
#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_string.h"
#include "kvl/runtime/kvl_object.h"
#include "kvl/runtime/kvl_value.h"

constexpr uint32_t kvlFUTURE_CLASS_HASH = kvlNameHash("Future");
constexpr uint32_t kvlPROMISE_CLASS_HASH = kvlNameHash("Promise");

enum kvlFUTURE_STATUS : int32_t { kvlFUTURE_STATUS_PENDING = 0, kvlFUTURE_STATUS_VALUE = 1, kvlFUTURE_STATUS_FAILED = 2 };

struct kvlFUTURE_ERROR {
  int32_t code = 0;
  dsSTRING message;
};

typedef dsCALLABLE<void(const kvlVAL &value)> kvlFUTURE_ON_VALUE;
typedef dsCALLABLE<void(const kvlFUTURE_ERROR &error)> kvlFUTURE_ON_ERROR;

/*
 * kvlFUTURE_STATE
 *
 * Pending until the first SetValue or SetError; then every continuation
 * attached while it was pending fires once, in attachment order, and one
 * attached later fires at once. Completing again overwrites the outcome and
 * fires nothing. Counted; created with one reference.
 */
class kvlFUTURE_STATE {
public:
  static kvlFUTURE_STATE *Create() { return new kvlFUTURE_STATE(); }
  void AddRef() { refs.fetch_add(1, std::memory_order_relaxed); }
  void Release();

  void SetValue(const kvlVAL &v);
  void SetError(const kvlFUTURE_ERROR &e);
  void Fail(int32_t code, const dsSTRING &message);
  // A new pending state (one reference, the caller's) that receives this
  // state's outcome after the handlers (either may be empty) saw it.
  kvlFUTURE_STATE *Then(const kvlFUTURE_ON_VALUE &onValue, const kvlFUTURE_ON_ERROR &onError);

  int32_t GetStatus() const { return status; }
  const kvlVAL &GetValue() const { return value; }
  const kvlFUTURE_ERROR &GetError() const { return error; }
  int32_t PendingContinuations() const { return continuations.Length(); }

private:
  struct CONTINUATION {
    kvlFUTURE_STATE *next;  // one reference
    kvlFUTURE_ON_VALUE onValue;
    kvlFUTURE_ON_ERROR onError;
  };
  kvlFUTURE_STATE() = default;
  ~kvlFUTURE_STATE();
  void Fire();
  static void Run(const CONTINUATION &c, const kvlFUTURE_STATE &from);

  std::atomic<int32_t> refs{1};
  dsARRAY<CONTINUATION *> continuations;
  kvlVAL value;
  int32_t status = kvlFUTURE_STATUS_PENDING;
  kvlFUTURE_ERROR error;
};

// A counted handle to a state (null when empty).
class kvlFUTURE_HANDLE {
public:
  kvlFUTURE_HANDLE() = default;
  kvlFUTURE_HANDLE(const kvlFUTURE_HANDLE &o) : state(o.state) { if (state) state->AddRef(); }
  kvlFUTURE_HANDLE &operator=(const kvlFUTURE_HANDLE &o);
  ~kvlFUTURE_HANDLE() { Reset(); }
  // Takes over a reference the caller holds.
  static kvlFUTURE_HANDLE Adopt(kvlFUTURE_STATE *s) { kvlFUTURE_HANDLE h; h.state = s; return h; }
  void Reset() { if (state) { kvlFUTURE_STATE *s = state; state = nullptr; s->Release(); } }
  kvlFUTURE_STATE *Get() const { return state; }
  kvlFUTURE_STATE *operator->() const { return state; }

private:
  kvlFUTURE_STATE *state = nullptr;
};

/*
 * kvlFUTURE: the native of Future. result holds the value the source
 * delivered (invalid until then and after an error); tail is the newest
 * state of the chain, replaced by every handler attached.
 */
class kvlFUTURE {
public:
  kvlFUTURE(const kvlFUTURE_HANDLE &source, const dsCALLABLE<bool(const kvlVAL &)> &cancelHandler);
  void AddRef() { refs.fetch_add(1, std::memory_order_relaxed); }
  void Release();

  bool HasResult() const { return result.GetTag() != kvlVAL_INVALID; }
  bool IsError() const { return tail->GetStatus() == kvlFUTURE_STATUS_FAILED; }
  const kvlVAL &GetResult() const { return result; }
  void Attach(const kvlFUTURE_ON_VALUE &onValue, const kvlFUTURE_ON_ERROR &onError);
  // False when the tail is complete, there is no handler, or the handler
  // declined; an accepting handler that left the tail pending is reported.
  bool Cancel(const kvlVAL &arg);
  const kvlFUTURE_HANDLE &Tail() const { return tail; }

private:
  ~kvlFUTURE() = default;
  std::atomic<int32_t> refs{1};
  kvlVAL result;
  kvlFUTURE_HANDLE tail;
  dsCALLABLE<bool(const kvlVAL &)> cancel;
};

// The producer protocol
void kvlFutureStateCreate(kvlFUTURE_HANDLE &h);
void kvlFutureStateRelease(kvlFUTURE_HANDLE &h);
void kvlFutureStateSetValue(kvlFUTURE_HANDLE &h, const kvlVAL &v);
// A script object of class Future over the source; out is null while Future
// is not loaded.
void kvlFutureCreate(const kvlFUTURE_HANDLE &source, kvlOBJ_REF &out,
                     const dsCALLABLE<bool(const kvlVAL &)> &cancelHandler);
void kvlFutureCreateWithDelegate(const kvlFUTURE_HANDLE &source, kvlOBJ_REF &out, const kvlOBJ_REF &delegate);
void kvlFutureMakeObj(kvlOBJ_REF &out, kvlFUTURE *record);
void kvlFutureRelease(kvlFUTURE *record);
// The natives behind script objects (null for other objects).
kvlFUTURE *kvlFutureOf(const kvlOBJ_REF &object);
kvlFUTURE_STATE *kvlPromiseStateOf(const kvlOBJ_REF &object);
// A new pending Promise object; null while Promise is not loaded. The engine
// services for scripts make their promises through it.
kvlOBJ_REF kvlPromiseMake();

// Start-up: the binders of Promise, then Future. Done removes Future, then Promise.
bool kvlFutureInit();
void kvlFutureDone();
