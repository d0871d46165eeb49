// kvlCONTEXT: the value stack, the call stack with its preallocated frames,
// the call sequence shared by every call path, argument preparation,
// delegate calls and the printed call stack.
#include "kvl/runtime/kvl_context.h"

#include <new>

#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_delegate.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_member.h"
#include "kvl/runtime/kvl_system.h"
#include "kvl/runtime/kvl_type_compat.h"

namespace {

constexpr const char *kStackOverflow = "kvl stack overflow, please increase stack size value in config";

const char *ClassNameOf(const kvlFUNC_SIGNATURE *fn) {
  return fn && fn->GetOwner() ? fn->GetOwner()->GetName() : "";
}

}  // namespace

kvlCONTEXT::kvlCONTEXT(kvlSYSTEM *owningSystem, int32_t valueCount)
    : next(this), prev(this), system(owningSystem), top(nullptr), limit(nullptr),
      capacity(valueCount > 0 ? valueCount : 0), current(nullptr), freeFrames(nullptr), frameBlock(nullptr),
      depth(0) {
  if (capacity) {
    limit = static_cast<kvlVAL *>(::operator new(sizeof(kvlVAL) * size_t(capacity)));
    for (int32_t i = 0; i < capacity; ++i) ::new (static_cast<void *>(limit + i)) kvlVAL();
  }
  top = limit + capacity;
  frameBlock = new kvlFRAME[kMaxFrames];
  for (int32_t i = kMaxFrames - 1; i >= 0; --i) {
    frameBlock[i].caller = freeFrames;
    freeFrames = &frameBlock[i];
  }
  eventScratch.Reserve(50);
}

kvlCONTEXT::~kvlCONTEXT() { Reset(); }

void kvlCONTEXT::Reset() {
  globalObject.Reset();
  while (current) PopFrame();
  ReleaseTo(limit + capacity);
  for (int32_t i = 0; i < capacity; ++i) limit[i].~kvlVAL();
  ::operator delete(limit);
  limit = top = nullptr;
  capacity = 0;
  delete[] frameBlock;
  frameBlock = nullptr;
  freeFrames = nullptr;
  eventScratch.Clear();
}

// ---------------------------------------------------------------------------
// Value stack
// ---------------------------------------------------------------------------

bool kvlCONTEXT::Reserve(int32_t n) {
  if (n < 0 || top - limit < n) return false;
  for (int32_t i = 1; i <= n; ++i) top[-i].Drop();
  top -= n;
  return true;
}

bool kvlCONTEXT::ReserveOrRaise(int32_t n) {
  if (Reserve(n)) return false;
  return kvlReportRuntimeError(kStackOverflow);
}

void kvlCONTEXT::ReleaseTo(kvlVAL *oldTop) {
  // Released one at a time from the top, so a destructor run by a release
  // sees the slots above it still in place.
  while (top < oldTop) {
    kvlVAL *slot = top;
    ++top;
    slot->Drop();
  }
  top = oldTop;
}

// ---------------------------------------------------------------------------
// Call stack
// ---------------------------------------------------------------------------

bool kvlCONTEXT::PushFrame(kvlFUNC_SIGNATURE *function) {
  if (depth >= kMaxFrames || !freeFrames) return kvlReportRuntimeError("kvl callstack overflow");
  kvlFRAME *frame = freeFrames;
  freeFrames = frame->caller;
  frame->base = top;
  frame->function = function;
  frame->pc = 0;
  frame->argc = 0;
  frame->caller = current;
  current = frame;
  ++depth;
  return false;
}

void kvlCONTEXT::PopFrame() {
  kvlFRAME *frame = current;
  if (!frame) return;
  ReleaseTo(frame->base);
  current = frame->caller;
  frame->caller = freeFrames;
  frame->function = nullptr;
  freeFrames = frame;
  --depth;
}

bool kvlCONTEXT::IsFrameActive(const kvlFRAME *frame) const {
  for (const kvlFRAME *f = current; f; f = f->caller)
    if (f == frame) return true;
  return false;
}

void kvlCONTEXT::GetCallStack(dsARRAY<kvlCALL_SITE> &out) const {
  for (const kvlFRAME *f = current; f; f = f->caller) out.Add(kvlCALL_SITE{f->function, f->pc});
}

void kvlCONTEXT::PrintCallStack(dsSTRING &out) const {
  out.Reserve(out.Length() + 256);
  for (const kvlFRAME *f = current; f; f = f->caller) {
    const kvlFUNC_SIGNATURE *fn = f->function;
    const int32_t kind = fn ? fn->GetKind() : -1;
    const char *kindText = kind == 0 || kind == 1 ? "func" : kind == 2 ? "evh" : kind == 3 ? "event" : "ERROR";
    const bool script = kind == kvlFUNC_SIGNATURE::FUNCTION || kind == kvlFUNC_SIGNATURE::EVENT_HANDLER;
    out += dsSTRING::Format("(%2s, %5s) %s.%s\n", script ? "kvl" : "c++", kindText, ClassNameOf(fn),
                            fn ? fn->GetName() : "");
  }
}

// ---------------------------------------------------------------------------
// Calls
// ---------------------------------------------------------------------------

bool kvlCONTEXT::CallFunction(kvlFUNC_SIGNATURE *function, int32_t argc) {
  const int32_t kind = function->GetKind();
  if (kind == kvlFUNC_SIGNATURE::FUNCTION || kind == kvlFUNC_SIGNATURE::EVENT_HANDLER) {
    // Script code addresses its parameters and result slot from its base:
    // they must all have been pushed, or the body would read past them. The
    // count that matters is the one the code was verified against.
    const kvlSCRIPT_FUNCTION *script = static_cast<const kvlSCRIPT_FUNCTION *>(function);
    const int32_t declared = script->verified ? script->paramCount : function->GetParamCount();
    if (argc != declared)
      return kvlReportRuntimeErrorF("Arguments count mismatch while calling function %s.%s\nArguments provided %d, "
                                    "expected %d",
                                    ClassNameOf(function), function->GetName(), argc, declared);
  }
  if (argc < 0 || argc > GetUsedSlots() - 2) return kvlReportRuntimeError(kStackOverflow);
  if (PushFrame(function)) return true;
  current->argc = argc;
  bool failed;
  if (kind == kvlFUNC_SIGNATURE::FUNCTION || kind == kvlFUNC_SIGNATURE::EVENT_HANDLER) {
    failed = kvlExecute(system, this);
  } else if (kind == kvlFUNC_SIGNATURE::NATIVE) {
    kvlNATIVE_FUNCTION *native = static_cast<kvlNATIVE_FUNCTION *>(function);
    kvlVAL *base = current->base;
    if (!native->thunk) {
      failed = kvlReportRuntimeErrorF(
          "'%s.%s' : unbound native function call(particularly check that kvl class is registered in code)",
          ClassNameOf(function), function->GetName());
    } else {
      kvlVAL local;
      kvlOBJECT *object = base[0].GetTag() == kvlVAL_OBJECT ? base[0].GetObject() : nullptr;
      failed = native->thunk(this, object, argc, base + 1, &local);
      if (!failed) base[argc + 1].MoveAssign(local);
    }
  } else {
    failed = kvlReportRuntimeErrorF("'%s.%s' : an event can't be called as a function", ClassNameOf(function),
                                    function->GetName());
  }
  PopFrame();
  return failed;
}

bool kvlCONTEXT::PrepareArguments(kvlFUNC_SIGNATURE *function, int32_t &argc) {
  const int32_t passed = argc;
  const int32_t declared = function->GetParamCount();
  const kvlFUNC_DECL *decl = function->GetDecl();
  if (passed < 0 || passed > GetUsedSlots() - 2) return kvlReportRuntimeError(kStackOverflow);
  if (passed < declared) {
    const int32_t d = declared - passed;
    if (top - limit < d) return kvlReportRuntimeError(kStackOverflow);
    // `this` and the passed arguments move down; the gap opens just above
    // the result slot.
    kvlVAL *oldTop = top;
    top -= d;
    for (int32_t i = 0; i <= passed; ++i) top[i].PutMoved(oldTop[i]);
    for (int32_t i = passed; i < declared; ++i) {
      const kvlFUNC_ARG *arg = decl && i < decl->args.Length() ? &decl->args[i] : nullptr;
      if (!arg || !arg->hasDefault)
        return kvlReportRuntimeErrorF("not enough arguments passed to invoke '%s.%s': passed %d, needed %d",
                                      ClassNameOf(function), function->GetName(), passed, declared);
      top[i + 1].Assign(arg->defaultValue);
    }
  } else if (passed > declared) {
    return kvlReportRuntimeErrorF("too many arguments passed to invoke '%s.%s': passed %d, needed %d",
                                  ClassNameOf(function), function->GetName(), passed, declared);
  }
  argc = declared;
  const kvlSIGNATURE *sig = decl ? decl->signature : nullptr;
  for (int32_t i = 0; sig && i < declared; ++i) {
    kvlVAL &arg = top[i + 1];
    const kvlTYPE_INFO &want = sig->GetParam(i);
    const kvlTYPE_INFO have = kvlTypeOfValue(arg);
    const uint8_t bits = kvlTypeConversion(want, have);
    if (!(bits & kvlCONVERT_IMPLICIT)) {
      if (want.GetKind() == kvlTYPE_ENUM && kvlTypeIsImplicitlyConvertible(have, want)) continue;
      return kvlReportRuntimeErrorF("can't convert value of type '%s' to '%s'", have.ToString().CStr(),
                                    want.ToString().CStr());
    }
    if (bits & kvlCONVERT_CHANGES) {
      // The changing implicit conversions of call arguments: int to float
      // and a null object to its string form.
      if (arg.GetTag() == kvlVAL_INT && want.GetKind() == kvlTYPE_FLOAT) arg.SetFloat(float(arg.GetInt()));
      else if (arg.GetTag() == kvlVAL_OBJECT && want.GetKind() == kvlTYPE_STRING && arg.IsDeadObject())
        arg.SetString("null");
    }
  }
  return false;
}

bool kvlCONTEXT::CallDelegate(int32_t a) {
  if (a < 0 || a > GetUsedSlots() - 2) return kvlReportRuntimeError(kStackOverflow);
  kvlVAL *callerTop = top;  // S0 the delegate, S1..Sa the arguments, S(a+1) the result
  if (callerTop[0].GetTag() != kvlVAL_OBJECT || callerTop[0].IsDeadObject())
    return kvlReportRuntimeError("can't call 'null' delegate object");
  kvlDELEGATE *record = kvlDelegateFromObject(callerTop[0].GetObject());
  if (!record) return kvlReportRuntimeError("can't call 'null' delegate object");
  kvlOBJECT *target = record->target.Get();
  kvlCLASS *cls = target ? target->GetClass() : nullptr;
  const kvlMEMBER *member = cls ? cls->GetMember(record->memberIndex) : nullptr;
  if (!target || target->IsDisposed())
    return kvlReportRuntimeErrorF("delegate call error: can't call function '%s.%s' from null object",
                                  cls ? cls->GetName() : "null", member ? member->name.CStr() : "");
  kvlFUNC_SIGNATURE *fn = member ? member->GetFunction() : nullptr;
  if (!fn || member->kind == kvlMEMBER_KIND_EVENT)
    return kvlReportRuntimeErrorF("delegate call error: member %d of class '%s' is not a function",
                                  record->memberIndex, cls->GetName());
  const int32_t p = record->paramCount;
  if (p < 0 || p > 16) return kvlReportRuntimeErrorF("delegate call error: %d parameters can't be mapped", p);
  // Every parameter must come from somewhere: a map entry past the call's
  // arguments and the captured values would leave it unfilled, and the
  // callee would read an invalid value, so such a call is refused.
  for (int32_t i = 0; i < p; ++i) {
    const int32_t u = int32_t((record->argumentMap >> (4 * i)) & 0xF);
    if (u >= a && u - a >= record->captured.Length())
      return kvlReportRuntimeErrorF("delegate call error: parameter %d of '%s.%s' takes captured value %d, which "
                                    "the delegate does not hold",
                                    i, cls->GetName(), member->name.CStr(), u - a);
  }
  if (!Reserve(p + 2)) return kvlReportRuntimeError(kStackOverflow);
  top[0].SetObj(target);
  for (int32_t i = 0; i < p; ++i) {
    const int32_t u = int32_t((record->argumentMap >> (4 * i)) & 0xF);
    top[i + 1].Assign(u < a ? callerTop[u + 1] : record->captured[u - a]);
  }
  top[p + 1].PutNullObj();
  kvlVAL *calleeTop = top;
  if (CallFunction(fn, p)) return true;
  calleeTop[p + 1].Swap(callerTop[a + 1]);
  ReleaseTo(calleeTop + p + 2);
  return false;
}

// ---------------------------------------------------------------------------
// The global object and reports
// ---------------------------------------------------------------------------

bool kvlCONTEXT::CreateGlobalObject() {
  kvlCLASS *global = system ? system->GetGlobalClass() : nullptr;
  if (!global) return false;
  kvlOBJECT_INIT init;
  global->GetConstructHook(init.nativeInit);
  kvlOBJ_REF made;
  if (system->NewObject(this, global, init, made)) return true;
  globalObject = made;
  return false;
}

bool kvlCONTEXT::ReportArgCountMismatch(int32_t provided, int32_t expected) {
  const kvlFRAME *frame = GetCurrentFrame();
  const kvlFUNC_SIGNATURE *fn = frame ? frame->function : nullptr;
  const dsSTRING declText = fn ? fn->GetDeclText() : dsSTRING();
  return kvlReportRuntimeErrorF("Arguments count mismatch while calling function %s.%s\nArguments provided %d, expected %d",
                                ClassNameOf(fn), declText.CStr(), provided, expected);
}
