// Events: raising an event (the class's handlers, then the subscribed
// delegates), subscribing a delegate and clearing the delegates bound to an
// object. The subscribers of an event live in a hidden variable of the
// owner: a script array of delegates, null until the first subscription.
#include "kvl/runtime/kvl_array.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_delegate.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_interp.h"
#include "kvl/runtime/kvl_member.h"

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

}  // namespace

bool kvlFireEvent(kvlCONTEXT *context, int32_t memberIndex, int32_t argc) {
  kvlVAL *base = context->GetTop();  // the owner, the arguments, the result slot
  kvlOBJ_REF owner = base[0].GetObjRef();
  kvlCLASS *cls = owner->GetClass();
  kvlEVENT *event = EventOf(cls, memberIndex);
  if (!event) return NotAnEvent(cls, memberIndex);
  if (argc < 0 || argc > context->GetUsedSlots() - 2) return kvlReportRuntimeError("kvl stack overflow, please increase stack size value in config");
  if (context->PushFrame(event)) return true;
  context->GetCurrentFrame()->argc = argc;

  bool failed = false;
  for (int32_t i = 0; !failed && i < cls->GetEventHandlerCount(); ++i) {
    kvlEVENT_HANDLER *handler = cls->GetEventHandlerAt(i);
    if (handler->eventIndex == memberIndex) failed = context->CallFunction(handler, argc);
  }
  if (!failed && owner->IsDisposed())
    failed = kvlReportRuntimeError("Event callee was disposed while processing event handlers");
  kvlOBJ_REF subscribers;
  if (!failed) failed = ReadSubscribers(context, owner.Get(), event, subscribers);
  if (!failed && !subscribers.IsNull()) {
    // A copy: handlers that subscribe or clear change the next raise, not this one.
    dsARRAY<kvlVAL> &scratch = context->GetEventScratch();
    const int32_t first = scratch.Length();
    kvlARRAY *array = kvlArrayFromRef(subscribers);
    for (int32_t i = 0; i < array->Count(); ++i) scratch.Add(*array->At(i));
    const int32_t end = scratch.Length();
    for (int32_t i = first; !failed && i < end; ++i) {
      base[0].Assign(scratch[i]);
      failed = context->CallDelegate(argc);
    }
    base[0].SetObjRef(owner);
    while (scratch.Length() > first) scratch.RemoveAt(scratch.Length() - 1);
  }
  context->PopFrame();
  if (failed) return true;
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
