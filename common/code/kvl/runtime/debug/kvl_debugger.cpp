// The script debugger's state: breakpoint requests, patched words and steps.
#include "kvl/runtime/debug/kvl_debugger.h"

#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_member.h"

namespace {

bool SameLocation(const kvlCODE_LOCATION &a, const kvlCODE_LOCATION &b) {
  return a.code == b.code && a.index == b.index;
}

bool InCode(const kvlCODE_LOCATION &location) {
  return location.code && location.index < uint32_t(location.code->code.Length());
}

}  // namespace

std::atomic<int32_t> g_kvlDebugAttention{0};

void kvlDEBUGGER::ChangeAttention(int32_t set, int32_t clear) {
  const int32_t old = attention.load(std::memory_order_relaxed);
  const int32_t now = (old | set) & ~clear;
  attention.store(now, std::memory_order_release);
  if (!old && now) g_kvlDebugAttention.fetch_add(1, std::memory_order_release);
  else if (old && !now) g_kvlDebugAttention.fetch_sub(1, std::memory_order_release);
}

kvlDEBUGGER::~kvlDEBUGGER() {
  {
    std::lock_guard<std::mutex> guard(lock);
    ChangeAttention(0, ATTENTION_PENDING | ATTENTION_STEPPING);
  }
  patches.Free();
  pending.Free();
}

int32_t kvlDEBUGGER::FindPatch(const kvlCODE_LOCATION &location) const {
  for (int32_t i = 0; i < patches.Length(); ++i)
    if (SameLocation(patches[i].location, location)) return i;
  return -1;
}

void kvlDEBUGGER::Queue(const kvlCODE_LOCATION &location, int32_t operation) {
  std::lock_guard<std::mutex> guard(lock);
  pending.Add(PENDING{location, operation});
  ChangeAttention(ATTENTION_PENDING, 0);
}

void kvlDEBUGGER::SetBreakpoint(const kvlCODE_LOCATION &location) {
  if (stepping) Patch(location);
  else Queue(location, 0);
}

void kvlDEBUGGER::ClearBreakpoint(const kvlCODE_LOCATION &location) {
  if (stepping) Unpatch(location);
  else Queue(location, 1);
}

void kvlDEBUGGER::ApplyPending() {
  std::lock_guard<std::mutex> guard(lock);
  for (const PENDING &p : pending) {
    if (p.operation == 0) Patch(p.location);
    else Unpatch(p.location);
  }
  pending.Clear();
  ChangeAttention(0, ATTENTION_PENDING);
}

void kvlDEBUGGER::Patch(const kvlCODE_LOCATION &location) {
  // A request for a place outside the code (a stale one, for a function
  // that was recompiled) must not write past the words.
  if (!InCode(location) || FindPatch(location) >= 0) return;
  kvlINSTRUCTION_WORD &word = location.code->code[int32_t(location.index)];
  patches.Add(PATCH{location, word});
  word = kvlBREAKPOINT_WORD;
}

// Code installed anew over a patched function (a recompile) holds no
// breakpoint word there: the saved word is stale and must not be written.
void kvlDEBUGGER::Restore(const PATCH &patch) {
  const kvlCODE_LOCATION &l = patch.location;
  if (InCode(l) && l.code->code[int32_t(l.index)] == kvlBREAKPOINT_WORD) l.code->code[int32_t(l.index)] = patch.saved;
}

void kvlDEBUGGER::Unpatch(const kvlCODE_LOCATION &location) {
  const int32_t at = FindPatch(location);
  if (at < 0) return;
  Restore(patches[at]);
  patches.RemoveAtFast(at);
}

void kvlDEBUGGER::ForgetCode(const kvlSCRIPT_FUNCTION *code) {
  for (int32_t i = patches.Length() - 1; i >= 0; --i)
    if (patches[i].location.code == code) patches.RemoveAtFast(i);
  std::lock_guard<std::mutex> guard(lock);
  for (int32_t i = pending.Length() - 1; i >= 0; --i)
    if (pending[i].location.code == code) pending.RemoveAt(i);
}

void kvlDEBUGGER::SetStepping(bool on) {
  stepping = on ? 1 : 0;
  std::lock_guard<std::mutex> guard(lock);
  ChangeAttention(on ? ATTENTION_STEPPING : 0, on ? 0 : ATTENTION_STEPPING);
}

void kvlDEBUGGER::Break(kvlCONTEXT *context, kvlBREAK_EVENT &event) {
  if (suspended) return;
  event.serial = ++breakCounter;
  SetStepping(true);
  breakLocation = event.location;
  if (iface) iface->OnBreak(context, event);
  stepMode = iface ? iface->GetStepMode() : kvlSTEP_RUN;
  switch (stepMode) {
    case kvlSTEP_INTO:
      stepDepth = context ? context->GetCallDepth() : 0;
      break;
    case kvlSTEP_OVER:
      stepDepth = context ? context->GetCallDepth() : 0;
      stepCode = breakLocation.code;
      break;
    default:
      stepMode = kvlSTEP_RUN;
      SetStepping(false);
      if (iface) iface->OnContinue();
      break;
  }
}

void kvlDEBUGGER::BreakAtError(kvlCONTEXT *context, const dsSTRING &message) {
  kvlBREAK_EVENT event;
  event.kind = kvlBREAK_ERROR;
  event.message = message;
  const kvlFRAME *frame = context ? context->GetCurrentFrame() : nullptr;
  if (frame && dynamic_cast<kvlSCRIPT_FUNCTION *>(frame->function))
    event.location = kvlCODE_LOCATION{static_cast<kvlSCRIPT_FUNCTION *>(frame->function), uint32_t(frame->pc)};
  Break(context, event);
}

void kvlDEBUGGER::Continue() {
  SetStepping(false);
  stepMode = kvlSTEP_RUN;
  if (iface) iface->OnContinue();
}

void kvlDEBUGGER::Reset() {
  if (stepping) Continue();
  suspended = 0;
  stopArmed = 0;
  for (const PATCH &p : patches) Restore(p);
  patches.Clear();
  std::lock_guard<std::mutex> guard(lock);
  pending.Clear();
  ChangeAttention(0, ATTENTION_PENDING);
}

void kvlDEBUGGER::ArmStop(kvlSCRIPT_FUNCTION *code, uint32_t depth) {
  stopCode = code;
  stopDepth = depth;
  stopArmed = 1;
}

void kvlDEBUGGER::OnFramePopped(kvlCONTEXT *context, const kvlCODE_LOCATION &location, uint32_t depth) {
  if (!stopArmed || depth != stopDepth || location.code != stopCode) return;
  kvlBREAK_EVENT event;
  event.location = location;
  Break(context, event);
}

bool kvlDEBUGGER::CheckStep(kvlCONTEXT *context, const kvlCODE_LOCATION &location) {
  if (!InCode(location)) return false;
  // The breakpoint itself breaks; a step there would report it twice.
  if ((location.code->code[int32_t(location.index)] & 0xFF) == (kvlBREAKPOINT_WORD & 0xFF)) return false;
  const int32_t depth = context ? context->GetCallDepth() : 0;
  const int32_t index = int32_t(location.index);
  const bool outside = index < rangeStart || index >= rangeEnd;
  bool stop = false;
  if (stepMode == kvlSTEP_INTO) stop = depth != stepDepth || outside;
  else if (stepMode == kvlSTEP_OVER)
    stop = depth < stepDepth || (depth == stepDepth && location.code == stepCode && outside);
  if (!stop) return false;
  kvlBREAK_EVENT event;
  event.location = location;
  Break(context, event);
  return true;
}

bool kvlDEBUGGER::TakeMovedLocation(uint32_t currentIndex) {
  if (!locationChanged) return false;
  locationChanged = 0;
  return breakLocation.index != currentIndex;
}

kvlINSTRUCTION_WORD kvlDEBUGGER::FetchAfterBreak(kvlCODE_LOCATION &location) {
  if (TakeMovedLocation(location.index) && breakLocation.code == location.code) location.index = breakLocation.index;
  const int32_t at = FindPatch(location);
  if (at >= 0) return patches[at].saved;
  return location.code->code[int32_t(location.index)];
}

kvlINSTRUCTION_WORD kvlDEBUGGER::BeforeInstruction(kvlCONTEXT *context, kvlSCRIPT_FUNCTION *code, int32_t &index) {
  if (attention.load(std::memory_order_acquire) & ATTENTION_PENDING) ApplyPending();
  kvlCODE_LOCATION location{code, uint32_t(index)};
  if (stepping && !suspended) CheckStep(context, location);
  if (stepping || locationChanged) {
    if (TakeMovedLocation(location.index) && breakLocation.code == code) index = int32_t(breakLocation.index);
  }
  // A breakpoint word stays as it is so that it breaks.
  return code->code[index];
}

kvlINSTRUCTION_WORD kvlDEBUGGER::OnBreakpoint(kvlCONTEXT *context, kvlSCRIPT_FUNCTION *code, int32_t &index) {
  kvlCODE_LOCATION location{code, uint32_t(index)};
  kvlBREAK_EVENT event;
  event.location = location;
  Break(context, event);
  const kvlINSTRUCTION_WORD word = FetchAfterBreak(location);
  index = int32_t(location.index);
  return word;
}
