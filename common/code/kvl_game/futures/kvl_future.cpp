// Futures and promises: completion states, the Future chain, and the two
// script classes.
#include "kvl_game/futures/kvl_future.h"

#include <new>

#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_delegate.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_system.h"
#include "kvl_game/startup/kvl_game_bind_util.h"

// ---------------------------------------------------------------------------
// States
// ---------------------------------------------------------------------------

kvlFUTURE_STATE::~kvlFUTURE_STATE() {
  for (CONTINUATION *c : continuations) {
    c->next->Release();
    delete c;
  }
}

void kvlFUTURE_STATE::Release() {
  if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void kvlFUTURE_STATE::Run(const CONTINUATION &c, const kvlFUTURE_STATE &from) {
  if (from.status == kvlFUTURE_STATUS_FAILED) {
    if (!c.onError.IsEmpty()) c.onError(from.error);
    c.next->SetError(from.error);
  } else {
    if (!c.onValue.IsEmpty()) c.onValue(from.value);
    c.next->SetValue(from.value);
  }
}

void kvlFUTURE_STATE::Fire() {
  // Every listener attached while pending hears the outcome once, in the
  // order they were attached. The list is taken out first: a handler may
  // attach more (those run at once) or complete this state again.
  dsARRAY<CONTINUATION *> fired(static_cast<dsARRAY<CONTINUATION *> &&>(continuations));
  continuations.Clear();
  AddRef();  // a handler may drop the last outside reference
  for (CONTINUATION *c : fired) {
    Run(*c, *this);
    c->next->Release();
    delete c;
  }
  Release();
}

void kvlFUTURE_STATE::SetValue(const kvlVAL &v) {
  if (&v != &value) value = v;
  status = kvlFUTURE_STATUS_VALUE;
  Fire();
}

void kvlFUTURE_STATE::SetError(const kvlFUTURE_ERROR &e) {
  if (&e != &error) error = e;
  status = kvlFUTURE_STATUS_FAILED;
  Fire();
}

void kvlFUTURE_STATE::Fail(int32_t code, const dsSTRING &message) {
  kvlFUTURE_ERROR e;
  e.code = code;
  e.message = message;
  SetError(e);
}

kvlFUTURE_STATE *kvlFUTURE_STATE::Then(const kvlFUTURE_ON_VALUE &onValue, const kvlFUTURE_ON_ERROR &onError) {
  kvlFUTURE_STATE *next = Create();
  CONTINUATION *c = new CONTINUATION{next, onValue, onError};
  next->AddRef();  // the continuation's
  if (status == kvlFUTURE_STATUS_PENDING) {
    continuations.Add(c);
  } else {
    Run(*c, *this);
    c->next->Release();
    delete c;
  }
  return next;
}

kvlFUTURE_HANDLE &kvlFUTURE_HANDLE::operator=(const kvlFUTURE_HANDLE &o) {
  if (o.state) o.state->AddRef();
  Reset();
  state = o.state;
  return *this;
}

// ---------------------------------------------------------------------------
// Future
// ---------------------------------------------------------------------------

namespace {

// A counted reference to a future record, so that handlers that never run
// (a source dropped without completing) still let the record go.
class FUTURE_REF {
public:
  explicit FUTURE_REF(kvlFUTURE *f) : record(f) { record->AddRef(); }
  FUTURE_REF(const FUTURE_REF &o) : record(o.record) { record->AddRef(); }
  FUTURE_REF &operator=(const FUTURE_REF &) = delete;
  ~FUTURE_REF() { record->Release(); }
  kvlFUTURE *record;
};

}  // namespace

kvlFUTURE::kvlFUTURE(const kvlFUTURE_HANDLE &source, const dsCALLABLE<bool(const kvlVAL &)> &cancelHandler)
    : tail(kvlFUTURE_HANDLE::Adopt(kvlFUTURE_STATE::Create())), cancel(cancelHandler) {
  if (!source.Get()) return;
  FUTURE_REF self(this);
  // The newest link hears the outcome first, so IsError, HasResult and
  // Cancel see the completion before the chain's handlers run.
  kvlFUTURE_STATE *next = source->Then(
      [self](const kvlVAL &v) {
        self.record->result = v;
        kvlFUTURE_HANDLE keep = self.record->tail;
        keep->SetValue(v);
      },
      [self](const kvlFUTURE_ERROR &e) {
        kvlFUTURE_HANDLE keep = self.record->tail;
        keep->SetError(e);
      });
  tail = kvlFUTURE_HANDLE::Adopt(next);
}

void kvlFUTURE::Release() {
  if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void kvlFUTURE::Attach(const kvlFUTURE_ON_VALUE &onValue, const kvlFUTURE_ON_ERROR &onError) {
  kvlFUTURE_HANDLE old = tail;
  tail = kvlFUTURE_HANDLE::Adopt(old->Then(onValue, onError));
}

bool kvlFUTURE::Cancel(const kvlVAL &arg) {
  if (tail->GetStatus() != kvlFUTURE_STATUS_PENDING || cancel.IsEmpty()) return false;
  if (!cancel(arg)) return false;
  if (tail->GetStatus() != kvlFUTURE_STATUS_PENDING) return true;
  kvlReportRuntimeError("Promise cancel handler must either call promise either raise an error");
  return false;
}

// ---------------------------------------------------------------------------
// The producer protocol and the script classes
// ---------------------------------------------------------------------------

namespace {

dsWEAK_PTR<kvlCLASS> g_futureClass;
dsWEAK_PTR<kvlCLASS> g_promiseClass;

class FUTURE_HOST : public kvlNATIVE_HOST {
public:
  explicit FUTURE_HOST(kvlFUTURE *f) : record(f) {}
  ~FUTURE_HOST() override { if (record) record->Release(); }
  kvlFUTURE *record;
};

class PROMISE_HOST : public kvlNATIVE_HOST {
public:
  PROMISE_HOST() : state(kvlFUTURE_HANDLE::Adopt(kvlFUTURE_STATE::Create())) {}
  kvlFUTURE_HANDLE state;
};

// A handler made from a delegate: holds the delegate object; results are dropped.
kvlFUTURE_ON_VALUE ValueHandler(const kvlOBJ_REF &d) {
  return [d](const kvlVAL &v) {
    kvlVAL arg(v), result;
    kvlDelegateInvoke(d, 1, &arg, &result);
  };
}
kvlFUTURE_ON_ERROR ErrorHandler(const kvlOBJ_REF &d) {
  return [d](const kvlFUTURE_ERROR &e) {
    kvlVAL args[2], result;
    args[0].SetInt(e.code);
    args[1].SetString(e.message.CStr());
    kvlDelegateInvoke(d, 2, args, &result);
  };
}

// A delegate whose object or target is gone (null or disposed) is no
// handler: calling it later would reach a dead object.
bool IsLiveDelegate(const kvlOBJ_REF &d) {
  return !d.IsDead() && kvlDelegateFromObject(d.Get()) && !kvlDelegateGetTarget(d).IsDead();
}

bool LiveDelegate(const kvlVAL &v, kvlOBJ_REF &out) {
  if (v.GetTag() != kvlVAL_OBJECT) return false;
  out = v.GetObjRef();
  return IsLiveDelegate(out);
}

kvlFUTURE *FutureOf(kvlOBJECT *o) {
  FUTURE_HOST *h = kvlGetNative<FUTURE_HOST>(o);
  return h ? h->record : nullptr;
}

#define FUTURE_THUNK_PROLOGUE(expected)                                  \
  if (argc != (expected)) return context->ReportArgCountMismatch(argc, (expected)); \
  kvlFUTURE *f = FutureOf(object);                                       \
  if (!f) return kvlReportNullHost(context, object);                     \
  kvlClearNativeError();

bool HasResult(kvlCONTEXT *context, kvlOBJECT *object, int32_t argc, kvlVAL *, kvlVAL *r) {
  FUTURE_THUNK_PROLOGUE(0)
  r->SetBool(f->HasResult());
  return false;
}
bool IsError(kvlCONTEXT *context, kvlOBJECT *object, int32_t argc, kvlVAL *, kvlVAL *r) {
  FUTURE_THUNK_PROLOGUE(0)
  r->SetBool(f->IsError());
  return false;
}
bool GetResult(kvlCONTEXT *context, kvlOBJECT *object, int32_t argc, kvlVAL *, kvlVAL *r) {
  FUTURE_THUNK_PROLOGUE(0)
  *r = f->GetResult();
  return false;
}
bool AddCallbacks(kvlCONTEXT *context, kvlOBJECT *object, int32_t argc, kvlVAL *args, kvlVAL *) {
  FUTURE_THUNK_PROLOGUE(2)
  kvlOBJ_REF cb, eb;
  if (!LiveDelegate(args[0], cb)) return kvlReportRuntimeError("Passed callback functor is null");
  if (!LiveDelegate(args[1], eb)) return kvlReportRuntimeError("Passed errback functor is null");
  kvlOBJ_REF keep = kvlGameHold(object);
  f->Attach(ValueHandler(cb), ErrorHandler(eb));
  return kvlGetNativeError().code != 0;
}
bool AddCallback(kvlCONTEXT *context, kvlOBJECT *object, int32_t argc, kvlVAL *args, kvlVAL *) {
  FUTURE_THUNK_PROLOGUE(1)
  kvlOBJ_REF cb;
  if (!LiveDelegate(args[0], cb)) return kvlReportRuntimeError("Passed callback functor is null");
  kvlOBJ_REF keep = kvlGameHold(object);
  f->Attach(ValueHandler(cb), kvlFUTURE_ON_ERROR());
  return kvlGetNativeError().code != 0;
}
bool AddErrback(kvlCONTEXT *context, kvlOBJECT *object, int32_t argc, kvlVAL *args, kvlVAL *) {
  FUTURE_THUNK_PROLOGUE(1)
  kvlOBJ_REF eb;
  if (!LiveDelegate(args[0], eb)) return kvlReportRuntimeError("Passed callback functor is null");
  kvlOBJ_REF keep = kvlGameHold(object);
  f->Attach(kvlFUTURE_ON_VALUE(), ErrorHandler(eb));
  return kvlGetNativeError().code != 0;
}
bool Cancel(kvlCONTEXT *context, kvlOBJECT *object, int32_t argc, kvlVAL *args, kvlVAL *r) {
  FUTURE_THUNK_PROLOGUE(1)
  kvlOBJ_REF keep = kvlGameHold(object);
  r->SetBool(f->Cancel(args[0]));
  return kvlGetNativeError().code != 0;
}

#define PROMISE_THUNK_PROLOGUE(expected)                                 \
  if (argc != (expected)) return context->ReportArgCountMismatch(argc, (expected)); \
  PROMISE_HOST *p = kvlGetNative<PROMISE_HOST>(object);                  \
  if (!p) return kvlReportNullHost(context, object);                     \
  kvlClearNativeError();

bool SetResult(kvlCONTEXT *context, kvlOBJECT *object, int32_t argc, kvlVAL *args, kvlVAL *) {
  PROMISE_THUNK_PROLOGUE(1)
  kvlFUTURE_HANDLE keep = p->state;
  keep->SetValue(args[0]);
  return kvlGetNativeError().code != 0;
}
bool SetError(kvlCONTEXT *context, kvlOBJECT *object, int32_t argc, kvlVAL *args, kvlVAL *) {
  PROMISE_THUNK_PROLOGUE(2)
  if (args[0].GetTag() != kvlVAL_INT) return kvlReportRuntimeError("SetError takes an int code");
  if (args[1].GetTag() != kvlVAL_STRING) return kvlReportRuntimeError("SetError takes a string message");
  kvlFUTURE_HANDLE keep = p->state;
  keep->Fail(args[0].GetInt(), args[1].GetString());
  return kvlGetNativeError().code != 0;
}
bool CreateFuture(kvlCONTEXT *context, kvlOBJECT *object, int32_t argc, kvlVAL *args, kvlVAL *r) {
  PROMISE_THUNK_PROLOGUE(1)
  kvlOBJ_REF out, d;
  if (args[0].GetTag() == kvlVAL_OBJECT) d = args[0].GetObjRef();
  kvlFutureCreateWithDelegate(p->state, out, d);
  r->SetObjRef(out);
  return kvlGetNativeError().code != 0;
}

}  // namespace

void kvlFutureStateCreate(kvlFUTURE_HANDLE &h) { h = kvlFUTURE_HANDLE::Adopt(kvlFUTURE_STATE::Create()); }
void kvlFutureStateRelease(kvlFUTURE_HANDLE &h) { h.Reset(); }
void kvlFutureStateSetValue(kvlFUTURE_HANDLE &h, const kvlVAL &v) {
  if (h.Get()) h->SetValue(v);
}

void kvlFutureRelease(kvlFUTURE *record) {
  if (record) record->Release();
}

void kvlFutureMakeObj(kvlOBJ_REF &out, kvlFUTURE *record) {
  out.Reset();
  kvlCLASS *cls = g_futureClass.Get();
  if (!cls || !record) return;
  kvlOBJECT_INIT init;
  init.nativeInit = [record](kvlCONTEXT *, kvlOBJECT *o) {
    record->AddRef();
    ::new (o->GetHostBlock()) FUTURE_HOST(record);
    return false;
  };
  kvlSYSTEM *system = cls->GetSystem();
  system->CreateObject(system->GetMainContext(), cls, init, out);
}

void kvlFutureCreate(const kvlFUTURE_HANDLE &source, kvlOBJ_REF &out,
                     const dsCALLABLE<bool(const kvlVAL &)> &cancelHandler) {
  kvlFUTURE *record = new kvlFUTURE(source, cancelHandler);
  kvlFutureMakeObj(out, record);
  record->Release();
}

void kvlFutureCreateWithDelegate(const kvlFUTURE_HANDLE &source, kvlOBJ_REF &out, const kvlOBJ_REF &delegate) {
  dsCALLABLE<bool(const kvlVAL &)> handler;
  if (IsLiveDelegate(delegate))
    handler = [delegate](const kvlVAL &arg) {
      kvlVAL a(arg), result;
      if (kvlDelegateInvoke(delegate, 1, &a, &result)) return false;
      return result.GetTag() == kvlVAL_BOOL ? result.GetBool() : result.GetTag() == kvlVAL_INT && result.GetInt() != 0;
    };
  kvlFutureCreate(source, out, handler);
}

kvlFUTURE *kvlFutureOf(const kvlOBJ_REF &object) { return FutureOf(object.Get()); }

kvlFUTURE_STATE *kvlPromiseStateOf(const kvlOBJ_REF &object) {
  // Only a promise's native part is a promise host: another class's object
  // would be read as one.
  kvlCLASS *promiseClass = g_promiseClass.Get();
  if (object.IsDead() || !promiseClass || !kvlClassIsKindOf(object->GetClass(), promiseClass)) return nullptr;
  PROMISE_HOST *p = kvlGetNative<PROMISE_HOST>(object);
  return p ? p->state.Get() : nullptr;
}

kvlOBJ_REF kvlPromiseMake() {
  kvlOBJ_REF out;
  kvlCLASS *cls = g_promiseClass.Get();
  if (cls) cls->GetSystem()->MakeObj(cls->GetSystem()->GetMainContext(), cls, out);
  return out;
}

bool kvlFutureInit() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) return true;
  system->AddClassLoadedCallback(kvlPROMISE_CLASS_HASH, [](kvlCLASS &cls) {
    kvlGameInstallHost<PROMISE_HOST>(cls, g_promiseClass);
    cls.BindFunction(kvlNameHash("SetResult"), &SetResult, nullptr, nullptr);
    cls.BindFunction(kvlNameHash("SetError"), &SetError, nullptr, nullptr);
    cls.BindFunction(kvlNameHash("CreateFuture"), &CreateFuture, nullptr, nullptr);
  });
  system->AddClassLoadedCallback(kvlFUTURE_CLASS_HASH, [](kvlCLASS &cls) {
    g_futureClass.Set(&cls);
    // A future made with `new` has a pending tail nothing can complete.
    cls.SetNativeHooks(
        [](kvlCONTEXT *, kvlOBJECT *o) {
          ::new (o->GetHostBlock()) FUTURE_HOST(new kvlFUTURE(kvlFUTURE_HANDLE(), dsCALLABLE<bool(const kvlVAL &)>()));
          return false;
        },
        []() { return uint32_t(sizeof(FUTURE_HOST)); }, []() { return uint32_t(alignof(FUTURE_HOST)); });
    cls.BindFunction(kvlNameHash("HasResult"), &HasResult, nullptr, nullptr);
    cls.BindFunction(kvlNameHash("IsError"), &IsError, nullptr, nullptr);
    cls.BindFunction(kvlNameHash("GetResult"), &GetResult, nullptr, nullptr);
    cls.BindFunction(kvlNameHash("AddCallbacks"), &AddCallbacks, nullptr, nullptr);
    cls.BindFunction(kvlNameHash("AddCallback"), &AddCallback, nullptr, nullptr);
    cls.BindFunction(kvlNameHash("AddErrback"), &AddErrback, nullptr, nullptr);
    cls.BindFunction(kvlNameHash("Cancel"), &Cancel, nullptr, nullptr);
  });
  return true;
}

void kvlFutureDone() {
  kvlGameForgetClass(kvlFUTURE_CLASS_HASH, g_futureClass);
  kvlGameForgetClass(kvlPROMISE_CLASS_HASH, g_promiseClass);
}
