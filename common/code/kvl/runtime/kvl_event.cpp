// Events: raising an event (the handlers its class and ancestors declare,
// root class first, then the subscribed delegates), subscribing a delegate and clearing the delegates bound to an
// object. The subscribers of an event live in a hidden variable of the
// owner: a script array of delegates, null until the first subscription.
#include "kvl/runtime/kvl_array.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_delegate.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_interp.h"
#include "kvl/runtime/kvl_member.h"
#include "kvl/runtime/kvl_system.h"

namespace {

bool IsLive(const kvlVAL &v) { return v.GetTag() == kvlVAL_OBJECT && !v.IsDeadObject(); }

kvlEVENT *EventOf(kvlCLASS *cls, int32_t memberIndex) {
  const kvlMEMBER *m = cls->GetMember(memberIndex);
  return m && m->kind == kvlMEMBER_KIND_EVENT ? static_cast<kvlEVENT *>(m->descriptor) : nullptr;
}

bool NotAnEvent(kvlCLASS *cls, int32_t memberIndex) {
  return kvlReportRuntimeErrorF("member %d of class '%s' is not an event", memberIndex, cls->GetName());
}

// The subscriber array of the owner's event; null (no error) when nobody
// ever subscribed.
bool ReadSubscribers(kvlCONTEXT *context, kvlOBJECT *owner, const kvlEVENT *event, kvlOBJ_REF &out) {
  if (event->subscriberVar < 0) return false;
  kvlVAL value;
  if (owner->GetClass()->GetVar(context, owner, event->subscriberVar, value)) return true;
  if (IsLive(value) && kvlArrayFromRef(value.GetObjRef())) out = value.GetObjRef();
  return false;
}

// The handlers of the event that cls and its ancestors declare, root class
// first: a base class's reaction to its own event comes before the
// refinements of the classes derived from it.
// The class's handler table, collected when the class was finalised, holds
// the handlers of every class of the chain, root class first.
bool RunHandlersRootFirst(kvlCONTEXT *context, const kvlCLASS *cls, int32_t eventIndex, int32_t argc) {
  const kvlEVENT_HANDLER_TABLE::LIST *list = cls ? cls->GetHandlerTable().Find(eventIndex) : nullptr;
  if (!list) return false;
  for (int32_t i = 0; i < list->handlers.Length(); ++i) {
    kvlEVENT_HANDLER *handler = list->handlers[i];
    kvlCLASS::RunCallHook(context, handler);
    if (context->CallFunction(handler, argc)) return true;
  }
  return false;
}

}  // namespace

bool kvlCLASS::RaiseEvent(kvlCONTEXT *context, kvlOBJECT *object, int32_t eventIndex, int32_t argc,
                          const kvlVAL *args) {
  kvlEVENT *event = EventOf(this, eventIndex);
  if (!event) return NotAnEvent(this, eventIndex);
  if (!context && system) context = system->GetCurrentContext();
  if (!context) return kvlReportRuntimeErrorF("'%s.%s' : no script context to raise the event in", GetName(),
                                              event->GetName());
  if (argc < 0) return kvlReportRuntimeErrorF("event '%s.%s' raised with %d arguments", GetName(), event->GetName(), argc);
  if (context->ReserveOrRaise(argc + 2)) return true;
  kvlVAL *frame = context->GetTop();
  frame[0].SetObj(object);
  for (int32_t i = 0; i < argc; ++i) frame[1 + i].Assign(args[i]);
  frame[argc + 1].SetNullObj();
  if (context->PrepareArguments(event, argc)) return true;
  return RaiseEventInFrame(context, eventIndex, argc);
}

bool kvlCLASS::RaiseEventPop(kvlOBJECT *object, int32_t eventIndex, int32_t argc, const kvlVAL *args) {
  kvlCONTEXT *context = system ? system->GetCurrentContext() : nullptr;
  if (!context) return RaiseEvent(nullptr, object, eventIndex, argc, args);
  kvlVAL *oldTop = context->GetTop();
  const bool failed = RaiseEvent(context, object, eventIndex, argc, args);
  context->ReleaseTo(oldTop);
  return failed;
}

bool kvlCLASS::RaiseEventInFrame(kvlCONTEXT *context, int32_t eventIndex, int32_t argc) {
  kvlEVENT *event = EventOf(this, eventIndex);
  if (!event) return NotAnEvent(this, eventIndex);
  if (argc < 0 || argc > context->GetUsedSlots() - 2)
    return kvlReportRuntimeError("kvl stack overflow, please increase stack size value in config");
  if (context->PushFrame(event)) return true;
  context->GetCurrentFrame()->argc = argc;
  const bool failed = DispatchEvent(context, eventIndex, argc);
  context->PopFrame();
  return failed;
}

bool kvlCLASS::DispatchEvent(kvlCONTEXT *context, int32_t eventIndex, int32_t argc) {
  if (!context->GetCurrentFrame()) return kvlReportRuntimeError("an event is dispatched only on its own frame");
  kvlVAL *base = context->GetCurrentFrame()->base;
  if (RunHandlersRootFirst(context, this, eventIndex, argc)) return true;
  // A handler may have disposed the object: its subscribers are not called.
  if (!IsLive(base[0])) return kvlReportRuntimeError("Event callee was disposed while processing event handlers");
  return DispatchToSubscribers(context, eventIndex, argc);
}

bool kvlCLASS::DispatchToSubscribers(kvlCONTEXT *context, int32_t eventIndex, int32_t argc) {
  kvlEVENT *event = EventOf(this, eventIndex);
  if (!event) return NotAnEvent(this, eventIndex);
  if (!context->GetCurrentFrame()) return kvlReportRuntimeError("an event is dispatched only on its own frame");
  kvlVAL *base = context->GetCurrentFrame()->base;
  if (!IsLive(base[0])) return false;
  kvlOBJ_REF owner = base[0].GetObjRef();
  kvlOBJ_REF subscribers;
  if (ReadSubscribers(context, owner.Get(), event, subscribers)) return true;
  if (subscribers.IsNull()) return false;
  // A copy: delegates that subscribe or clear change the next raise, not
  // this one. Nested raises stack their copies above this one.
  dsARRAY<kvlVAL> &scratch = context->GetEventScratch();
  const int32_t first = scratch.Length();
  kvlARRAY *array = kvlArrayFromRef(subscribers);
  for (int32_t i = 0; i < array->Count(); ++i) scratch.Add(*array->At(i));
  const int32_t end = scratch.Length();
  bool failed = false;
  for (int32_t i = first; !failed && i < end; ++i) {
    base[0].Assign(scratch[i]);
    failed = context->CallDelegate(argc);
  }
  base[0].SetObjRef(owner);
  while (scratch.Length() > first) scratch.RemoveAt(scratch.Length() - 1);
  return failed;
}

bool kvlFireEvent(kvlCONTEXT *context, int32_t memberIndex, int32_t argc) {
  kvlVAL *base = context->GetTop();  // the owner, the arguments, the result slot
  kvlCLASS *cls = base[0].GetObject()->GetClass();
  if (cls->RaiseEventInFrame(context, memberIndex, argc)) return true;
  context->ReleaseTo(base + argc + 1);
  return false;
}

bool kvlEventSubscribe(kvlCONTEXT *context, int32_t memberIndex) {
  kvlVAL *top = context->GetTop();  // the delegate, the owner
  if (!IsLive(top[0])) return kvlReportRuntimeError("can't subscribe 'null' delegate");
  kvlVAL delegate;
  delegate.PutMoved(top[0]);
  context->SetTop(top + 1);
  if (!IsLive(top[1])) return kvlReportRuntimeError("event from 'null' object");
  kvlOBJECT *owner = top[1].GetObject();
  kvlCLASS *cls = owner->GetClass();
  kvlEVENT *event = EventOf(cls, memberIndex);
  if (!event) return NotAnEvent(cls, memberIndex);
  kvlOBJ_REF subscribers;
  if (ReadSubscribers(context, owner, event, subscribers)) return true;
  if (subscribers.IsNull()) {
    const kvlMEMBER *var = cls->GetMember(event->subscriberVar);
    kvlVAR_DESC *desc = var ? var->GetVarDesc() : nullptr;
    if (!desc) return kvlReportRuntimeErrorF("event of class '%s' has no subscriber list", cls->GetName());
    subscribers = kvlArrayCreate(desc->type.GetArg1());
    if (subscribers.IsNull()) return true;
    kvlVAL value;
    value.SetObjRef(subscribers);
    if (desc->Set(context, owner, event->subscriberVar, value)) return true;
  }
  kvlArrayFromRef(subscribers)->Append(delegate);
  return false;
}

bool kvlEventClear(kvlCONTEXT *context, int32_t memberIndex) {
  kvlVAL *top = context->GetTop();  // the owner, the object whose delegates go
  if (!IsLive(top[0])) return kvlReportRuntimeError("event from 'null' object");
  kvlOBJECT *owner = top[0].GetObject();
  kvlCLASS *cls = owner->GetClass();
  kvlEVENT *event = EventOf(cls, memberIndex);
  if (!event) return NotAnEvent(cls, memberIndex);
  kvlOBJ_REF subscribers;
  if (ReadSubscribers(context, owner, event, subscribers)) return true;
  if (!subscribers.IsNull()) {
    if (top[1].GetTag() != kvlVAL_OBJECT) return kvlReportRuntimeError("non-object value passed as event.Clear argument");
    if (top[1].IsDeadObject()) return kvlReportRuntimeError("invalid value 'null' passed as event.Clear argument");
    const kvlOBJECT *target = top[1].GetObject();
    kvlARRAY *array = kvlArrayFromRef(subscribers);
    for (int32_t i = 0; i < array->Count();) {
      const kvlVAL *v = array->At(i);
      kvlDELEGATE *record = v->GetTag() == kvlVAL_OBJECT ? kvlDelegateFromObject(v->GetObject()) : nullptr;
      if (record && record->target.Get() == target && !record->target.IsDead()) array->RemoveRange(i, 1);
      else ++i;
    }
  }
  context->ReleaseTo(top + 2);
  return false;
}
