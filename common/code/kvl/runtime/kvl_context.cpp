// kvlCONTEXT: the value stack, the call stack and the call-time argument
// count report.
#include "kvl/runtime/kvl_context.h"

#include <new>

#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_member.h"

kvlCONTEXT::kvlCONTEXT(kvlSYSTEM *owningSystem, int32_t valueCount)
    : next(this), prev(this), system(owningSystem), stack(nullptr), stackCount(valueCount > 0 ? valueCount : 0) {
  if (stackCount) {
    stack = static_cast<kvlVAL *>(::operator new(sizeof(kvlVAL) * size_t(stackCount)));
    for (int32_t i = 0; i < stackCount; ++i) ::new (static_cast<void *>(stack + i)) kvlVAL();
  }
  end = stack + stackCount;
  frames.Reserve(kMaxFrames);
}

kvlCONTEXT::~kvlCONTEXT() {
  globalObject.Reset();
  for (int32_t i = 0; i < stackCount; ++i) stack[i].~kvlVAL();
  ::operator delete(stack);
}

bool kvlCONTEXT::Reserve(int32_t n) {
  if (n < 0 || end - stack < n) return false;
  end -= n;
  return true;
}

void kvlCONTEXT::ReleaseTo(kvlVAL *oldEnd) {
  for (kvlVAL *v = end; v < oldEnd; ++v) v->Release();
  end = oldEnd;
}

bool kvlCONTEXT::PushFrame(kvlFUNC_SIGNATURE *function, kvlVAL *base) {
  if (frames.Length() >= kMaxFrames)
    return kvlReportRuntimeErrorF("call stack overflow: more than %d nested calls", kMaxFrames);
  frames.Add(kvlFRAME{function, base, 0});
  return false;
}

void kvlCONTEXT::PopFrame() {
  if (!frames.IsEmpty()) frames.RemoveAt(frames.Length() - 1);
}

bool kvlCONTEXT::ReportArgCountMismatch(int32_t provided, int32_t expected) {
  const kvlFRAME *frame = GetCurrentFrame();
  const kvlFUNC_SIGNATURE *fn = frame ? frame->function : nullptr;
  const char *className = fn && fn->GetOwner() ? fn->GetOwner()->GetName() : "";
  const dsSTRING declText = fn ? fn->GetDeclText() : dsSTRING();
  return kvlReportRuntimeErrorF("Arguments count mismatch while calling function %s.%s\nArguments provided %d, expected %d",
                                className, declText.CStr(), provided, expected);
}
