// The delegate schedulers, their script clients and task handles.
#include "kvl_game/schedulers/kvl_async_scheduler.h"

#include <algorithm>
#include <cmath>

#include "common/ap/log/ap_log.h"
#include "common/ap/os/ap_time.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_delegate.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_system.h"
#include "kvl_game/startup/kvl_game_bind_util.h"

namespace {

// With this many entries waiting the time limit is not applied: the backlog
// would otherwise only grow.
constexpr int32_t kTimeLimitMaxPending = 50000;
constexpr int32_t kReservedEntries = 100000;

bool InvokeDelegate(const kvlOBJ_REF &delegate) {
  kvlVAL result;
  return kvlDelegateInvoke(delegate, 0, nullptr, &result);
}

// The heap's order: a runs after b when it is due later, or due at the same
// millisecond and scheduled later. The heap keeps the one that runs first on top.
struct RunsLater {
  bool operator()(const kvlASYNC_SCHEDULER_ENTRY &a, const kvlASYNC_SCHEDULER_ENTRY &b) const {
    return a.due != b.due ? a.due > b.due : a.seq > b.seq;
  }
};

int32_t MsOf(float seconds) { return int32_t(std::trunc(double(seconds) * 1000.0)); }

bool IsManaged(const kvlOBJ_REF &delegate) {
  const kvlDELEGATE *d = kvlDelegateFromObject(delegate.Get());
  if (!d || d->target.IsNull()) return false;
  const kvlCLASS *cls = d->target->GetClass();
  if (!cls) return false;
  for (const kvlATTRIBUTE &a : cls->GetMemberAttributes(d->memberIndex))
    if (a.name.EqualsCStr("managed")) return true;
  return false;
}

kvlASYNC_SCHEDULER *g_game = nullptr;
kvlASYNC_SCHEDULER *g_system = nullptr;
dsWEAK_PTR<kvlCLASS> g_taskClass;
dsWEAK_PTR<kvlCLASS> g_schedulerClass;
dsWEAK_PTR<kvlCLASS> g_systemSchedulerClass;

}  // namespace

kvlASYNC_SCHEDULER::kvlASYNC_SCHEDULER() : invoke(&InvokeDelegate) { entries.Reserve(kReservedEntries); }

kvlASYNC_SCHEDULER::~kvlASYNC_SCHEDULER() {
  // Pending delegates are released, never called; clients and tasks find the
  // scheduler gone through their weak references (cleared by the base).
  shuttingDown = true;
  entries.Free();
}

void kvlASYNC_SCHEDULER::Insert(const kvlASYNC_SCHEDULER_ENTRY &entry) {
  ++inserted;
  entries.Add(entry);
  std::push_heap(entries.begin(), entries.end(), RunsLater());
}

bool kvlASYNC_SCHEDULER::Add(int32_t ownerId, int32_t delayMs, int32_t intervalMs, const kvlOBJ_REF &delegate,
                             kvlASYNC_SCHEDULER_ENTRY *out) {
  if (IsManaged(delegate)) {
    kvlReportRuntimeError("Cannot add managed function delegate to scheduler!");
    return false;
  }
  kvlASYNC_SCHEDULER_ENTRY e;
  e.ownerId = ownerId;
  e.seq = ++lastSeq;
  e.due = delayMs + MsOf(now);
  e.interval = intervalMs;
  if (out) {
    out->ownerId = e.ownerId;
    out->seq = e.seq;
    out->due = e.due;
    out->interval = e.interval;
  }
  e.delegate = delegate;
  Insert(e);
  return true;
}

void kvlASYNC_SCHEDULER::Tick(float totalSeconds) {
  now = totalSeconds;
  if (entries.IsEmpty()) return;
  const bool limited = execTimeLimit > 0.0f;
  const int64_t start = limited ? osGetPerfCounter() : 0;
  const double msPerTick = limited ? 1000.0 / double(osGetPerfFrequency()) : 0.0;
  const int32_t nowMs = MsOf(now);
  while (!entries.IsEmpty()) {
    if (limited && entries.Length() < kTimeLimitMaxPending &&
        double(osGetPerfCounter() - start) * msPerTick >= double(execTimeLimit))
      break;
    if (entries[0].due >= nowMs) break;
    std::pop_heap(entries.begin(), entries.end(), RunsLater());
    kvlASYNC_SCHEDULER_ENTRY run = static_cast<kvlASYNC_SCHEDULER_ENTRY &&>(entries.Back());
    entries.RemoveAt(entries.Length() - 1);
    if (run.ownerId == -1) {
      ++cancelledDropped;
      continue;
    }
    ++callsRun;
    current = &run;
    invoke(run.delegate);
    current = nullptr;
    if (run.ownerId != -1 && run.interval >= 0 && !shuttingDown) {
      ++repeats;
      run.due = run.due + run.interval > nowMs ? run.due + run.interval : nowMs;
      Insert(run);
    }
  }
}

void kvlASYNC_SCHEDULER::CancelAll(int32_t ownerId) {
  ++cancelAllRequests;
  for (kvlASYNC_SCHEDULER_ENTRY &e : entries)
    if (e.ownerId == ownerId) {
      e.ownerId = -1;
      e.delegate.Reset();
    }
  if (current && current->ownerId == ownerId && current->interval >= 0) current->interval = -1;
}

bool kvlASYNC_SCHEDULER::CancelTask(int32_t seq, int32_t due, int32_t interval) {
  if (current && current->seq == seq) {
    current->interval = -1;
    return true;
  }
  if (seq < 0 || due < 0) return false;
  // seq is unique; a one-shot entry must also still have its due time (a
  // repeating one has moved on since the task saw it).
  int32_t at = -1;
  for (int32_t i = 0; i < entries.Length() && at < 0; ++i)
    if (entries[i].seq == seq && (interval >= 0 || entries[i].due == due)) at = i;
  if (at < 0) return false;
  ++tasksFound;
  kvlASYNC_SCHEDULER_ENTRY &e = entries[at];
  if (e.ownerId != -1) {
    e.ownerId = -1;
    e.delegate.Reset();
  }
  return true;
}

// ---------------------------------------------------------------------------
// Script side
// ---------------------------------------------------------------------------

namespace {

// The native part of AsyncScheduler and AsyncSystemScheduler objects.
class kvlASYNC_SCHEDULER_CLIENT : public kvlNATIVE_HOST {
public:
  explicit kvlASYNC_SCHEDULER_CLIENT(kvlASYNC_SCHEDULER *s) {
    scheduler.Set(s);
    if (s) clientId = s->NewClientId();
  }
  ~kvlASYNC_SCHEDULER_CLIENT() override {
    kvlASYNC_SCHEDULER *s = scheduler.Get();
    // While the scheduler shuts down its entries go with it anyway.
    if ((!s || !s->IsShuttingDown()) && !cancelling) {
      cancelling = true;
      if (s && clientId >= 0) s->CancelAll(clientId);
    }
  }
  dsWEAK_PTR<kvlASYNC_SCHEDULER> scheduler;
  int32_t clientId = -1;
  bool cancelling = false;
};

// The native part of AsyncSchedulerTask objects.
class gsKVL_ASYNC_SCHEDULER_TASK : public kvlNATIVE_HOST {
public:
  int32_t seq = -1;
  int32_t due = -1;
  int32_t interval = -1;
  dsWEAK_PTR<kvlASYNC_SCHEDULER> scheduler;
};

kvlASYNC_SCHEDULER_CLIENT *ClientOf(kvlOBJECT *object) { return kvlGetNative<kvlASYNC_SCHEDULER_CLIENT>(object); }

bool DelegateArg(const kvlVAL &v, kvlOBJ_REF &out) {
  if (v.GetTag() != kvlVAL_OBJECT || !kvlDelegateFromObject(v.GetObject()))
    return kvlReportRuntimeError("expected a delegate argument");
  out = v.GetObjRef();
  return false;
}

bool IntArg(const kvlVAL &v, int32_t &out) {
  if (v.GetTag() != kvlVAL_INT) return kvlReportRuntimeError("expected an int argument");
  out = v.GetInt();
  return false;
}

// The shared body of the six scheduling members: which arguments they take
// and whether they answer a task.
bool Schedule(kvlCONTEXT *context, kvlOBJECT *object, int32_t argc, kvlVAL *args, kvlVAL *result, int32_t expected,
              bool withTask) {
  if (argc != expected) return context->ReportArgCountMismatch(argc, expected);
  kvlASYNC_SCHEDULER_CLIENT *client = ClientOf(object);
  if (!client) return kvlReportNullHost(context, object);
  kvlClearNativeError();
  int32_t delay = 0, interval = -1;
  kvlOBJ_REF delegate;
  if (expected == 1) interval = 0;  // EachFrame: delay 0, interval 0
  if (expected >= 2 && IntArg(args[0], delay)) return true;
  if (expected == 3 && IntArg(args[1], interval)) return true;
  if (DelegateArg(args[expected - 1], delegate)) return true;
  if (withTask && result) result->SetNullObj();
  kvlASYNC_SCHEDULER *s = client->scheduler.Get();
  if (!s) return false;
  kvlASYNC_SCHEDULER_ENTRY added;
  if (!s->Add(client->clientId, delay, interval, delegate, &added) || !withTask || !result)
    return kvlGetNativeError().code != 0;
  const kvlASYNC_SCHEDULER_ENTRY *e = &added;
  kvlCLASS *taskClass = g_taskClass.Get();
  kvlOBJ_REF task;
  if (taskClass && !taskClass->GetSystem()->MakeObj(context, taskClass, task))
    if (gsKVL_ASYNC_SCHEDULER_TASK *t = kvlGetNative<gsKVL_ASYNC_SCHEDULER_TASK>(task)) {
      t->seq = e->seq;
      t->due = e->due;
      t->interval = e->interval;
      t->scheduler.Set(s);
    }
  result->SetObjRef(task);
  return kvlGetNativeError().code != 0;
}

bool Delay(kvlCONTEXT *c, kvlOBJECT *o, int32_t n, kvlVAL *a, kvlVAL *r) { return Schedule(c, o, n, a, r, 2, false); }
bool ScheduleRepeat(kvlCONTEXT *c, kvlOBJECT *o, int32_t n, kvlVAL *a, kvlVAL *r) { return Schedule(c, o, n, a, r, 3, false); }
bool EachFrame(kvlCONTEXT *c, kvlOBJECT *o, int32_t n, kvlVAL *a, kvlVAL *r) { return Schedule(c, o, n, a, r, 1, false); }
bool DelayEx(kvlCONTEXT *c, kvlOBJECT *o, int32_t n, kvlVAL *a, kvlVAL *r) { return Schedule(c, o, n, a, r, 2, true); }
bool ScheduleEx(kvlCONTEXT *c, kvlOBJECT *o, int32_t n, kvlVAL *a, kvlVAL *r) { return Schedule(c, o, n, a, r, 3, true); }
bool EachFrameEx(kvlCONTEXT *c, kvlOBJECT *o, int32_t n, kvlVAL *a, kvlVAL *r) { return Schedule(c, o, n, a, r, 1, true); }

bool CancelAllThunk(kvlCONTEXT *context, kvlOBJECT *object, int32_t argc, kvlVAL *, kvlVAL *) {
  if (argc != 0) return context->ReportArgCountMismatch(argc, 0);
  kvlASYNC_SCHEDULER_CLIENT *client = ClientOf(object);
  if (!client) return kvlReportNullHost(context, object);
  kvlClearNativeError();
  kvlOBJ_REF keep = kvlGameHold(object);  // a delegate run by the cancel may drop the last reference
  if (kvlASYNC_SCHEDULER *s = client->scheduler.Get())
    if (client->clientId >= 0) s->CancelAll(client->clientId);
  return false;
}

bool GetTimeLimit(kvlCONTEXT *context, kvlOBJECT *object, int32_t, kvlVAL *out) {
  kvlASYNC_SCHEDULER_CLIENT *client = ClientOf(object);
  if (!client) return kvlReportNullHost(context, object);
  kvlASYNC_SCHEDULER *s = client->scheduler.Get();
  out->SetFloat(s ? s->execTimeLimit : 0.0f);
  return false;
}

bool SetTimeLimit(kvlCONTEXT *context, kvlOBJECT *object, int32_t, kvlVAL *value) {
  kvlASYNC_SCHEDULER_CLIENT *client = ClientOf(object);
  if (!client) return kvlReportNullHost(context, object);
  kvlASYNC_SCHEDULER *s = client->scheduler.Get();
  if (!s) return false;
  if (value->GetTag() == kvlVAL_FLOAT) s->execTimeLimit = value->GetFloat();
  else if (value->GetTag() == kvlVAL_INT) s->execTimeLimit = float(value->GetInt());
  else return kvlReportRuntimeError("execTimeLimit takes a number");
  return false;
}

bool TaskCancel(kvlCONTEXT *context, kvlOBJECT *object, int32_t argc, kvlVAL *, kvlVAL *) {
  if (argc != 0) return context->ReportArgCountMismatch(argc, 0);
  gsKVL_ASYNC_SCHEDULER_TASK *task = kvlGetNative<gsKVL_ASYNC_SCHEDULER_TASK>(object);
  if (!task) return kvlReportNullHost(context, object);
  kvlClearNativeError();
  kvlASYNC_SCHEDULER *s = task->scheduler.Get();
  if (task->seq < 0 || !s) return false;
  s->CancelTask(task->seq, task->due, task->interval);
  task->seq = -1;
  return false;
}

void BindClient(kvlCLASS &cls, dsWEAK_PTR<kvlCLASS> &holder, kvlASYNC_SCHEDULER *(*which)()) {
  holder.Set(&cls);
  // The hook reads the scheduler at construction: a client made after the
  // schedulers went away holds none and does nothing.
  static kvlASYNC_SCHEDULER *(*game)() = &kvlGetGameScheduler;
  if (which == game)
    cls.SetNativeHooks(
        [](kvlCONTEXT *, kvlOBJECT *o) {
          ::new (o->GetHostBlock()) kvlASYNC_SCHEDULER_CLIENT(kvlGetGameScheduler());
          return false;
        },
        []() { return uint32_t(sizeof(kvlASYNC_SCHEDULER_CLIENT)); },
        []() { return uint32_t(alignof(kvlASYNC_SCHEDULER_CLIENT)); });
  else
    cls.SetNativeHooks(
        [](kvlCONTEXT *, kvlOBJECT *o) {
          ::new (o->GetHostBlock()) kvlASYNC_SCHEDULER_CLIENT(kvlGetSystemScheduler());
          return false;
        },
        []() { return uint32_t(sizeof(kvlASYNC_SCHEDULER_CLIENT)); },
        []() { return uint32_t(alignof(kvlASYNC_SCHEDULER_CLIENT)); });
  // The members are declared on AsyncScheduler; the system client inherits
  // them, so binding on a class that does not declare them only logs.
  if (which != game) return;
  cls.BindFunction(kvlNameHash("Delay"), &Delay, nullptr, nullptr);
  cls.BindFunction(kvlNameHash("Schedule"), &ScheduleRepeat, nullptr, nullptr);
  cls.BindFunction(kvlNameHash("EachFrame"), &EachFrame, nullptr, nullptr);
  cls.BindFunction(kvlNameHash("DelayEx"), &DelayEx, nullptr, nullptr);
  cls.BindFunction(kvlNameHash("ScheduleEx"), &ScheduleEx, nullptr, nullptr);
  cls.BindFunction(kvlNameHash("EachFrameEx"), &EachFrameEx, nullptr, nullptr);
  cls.BindFunction(kvlNameHash("CancelAll"), &CancelAllThunk, nullptr, nullptr);
  cls.BindVar(kvlNameHash("execTimeLimit"), &GetTimeLimit, &SetTimeLimit, 1, nullptr);
}

}  // namespace

kvlASYNC_SCHEDULER *kvlGetGameScheduler() { return g_game; }
kvlASYNC_SCHEDULER *kvlGetSystemScheduler() { return g_system; }

void kvlAsyncSchedulersCreate() {
  if (!g_game) g_game = new kvlASYNC_SCHEDULER();
  if (!g_system) g_system = new kvlASYNC_SCHEDULER();
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) return;
  system->AddClassLoadedCallback(kvlASYNC_SCHEDULER_TASK_CLASS_HASH, [](kvlCLASS &cls) {
    kvlGameInstallHost<gsKVL_ASYNC_SCHEDULER_TASK>(cls, g_taskClass);
    cls.BindFunction(kvlNameHash("Cancel"), &TaskCancel, nullptr, nullptr);
  });
  system->AddClassLoadedCallback(kvlASYNC_SCHEDULER_CLASS_HASH,
                                 [](kvlCLASS &cls) { BindClient(cls, g_schedulerClass, &kvlGetGameScheduler); });
  system->AddClassLoadedCallback(kvlASYNC_SYSTEM_SCHEDULER_CLASS_HASH, [](kvlCLASS &cls) {
    BindClient(cls, g_systemSchedulerClass, &kvlGetSystemScheduler);
  });
}

void kvlAsyncSchedulersDestroy() {
  kvlGameForgetClass(kvlASYNC_SYSTEM_SCHEDULER_CLASS_HASH, g_systemSchedulerClass);
  kvlGameForgetClass(kvlASYNC_SCHEDULER_CLASS_HASH, g_schedulerClass);
  kvlGameForgetClass(kvlASYNC_SCHEDULER_TASK_CLASS_HASH, g_taskClass);
  delete g_game;
  g_game = nullptr;
  delete g_system;
  g_system = nullptr;
}
