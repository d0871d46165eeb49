// The process-wide name context stack.
#include "common/ap/services/ap_name_context.h"

static dsARRAY<apNAME_CONTEXT> &Stack() {
  static dsARRAY<apNAME_CONTEXT> stack;
  return stack;
}

void apPushNameContext(const dsSTRING_REF &name) {
  apNAME_CONTEXT &frame = Stack().Add(apNAME_CONTEXT());
  frame.name = name;
}

void apPopGlobalStack() {
  dsARRAY<apNAME_CONTEXT> &stack = Stack();
  if (stack.IsEmpty()) return;
  stack.RemoveAt(stack.Length() - 1);
}

void apPushNameContextField(const dsSTRING_REF &name) {
  dsARRAY<apNAME_CONTEXT> &stack = Stack();
  if (!stack.IsEmpty()) stack.Back().path.Add(name);
}

void apPopNameContextField() {
  dsARRAY<apNAME_CONTEXT> &stack = Stack();
  if (stack.IsEmpty() || stack.Back().path.IsEmpty()) return;
  stack.Back().path.RemoveAt(stack.Back().path.Length() - 1);
}

const dsARRAY<apNAME_CONTEXT> &apGetNameContextStack() { return Stack(); }

namespace {
bool SameText(const dsSTRING_REF &a, const dsSTRING_REF &b) {
  const int32_t n = a.Length();
  if (n != b.Length()) return false;
  for (int32_t i = 0; i < n; ++i)
    if (a.CStr()[i] != b.CStr()[i]) return false;
  return true;
}
}  // namespace

dsSTRING_REF apNameContextTop() {
  const dsARRAY<apNAME_CONTEXT> &stack = Stack();
  return stack.IsEmpty() ? dsSTRING_REF() : stack[stack.Length() - 1].name;
}

dsSTRING apNameContextPath() {
  const dsARRAY<apNAME_CONTEXT> &stack = Stack();
  dsSTRING out;
  if (stack.IsEmpty()) return out;
  const apNAME_CONTEXT &top = stack[stack.Length() - 1];
  for (int32_t i = 0; i < top.path.Length(); ++i) {
    if (i > 0) out += '/';
    out += top.path[i];
  }
  return out;
}

bool apNameContextMatches(const dsSTRING_REF &name, const dsARRAY<dsSTRING_REF> &items) {
  const dsARRAY<apNAME_CONTEXT> &stack = Stack();
  if (stack.IsEmpty()) return false;
  const apNAME_CONTEXT &top = stack[stack.Length() - 1];
  if (!SameText(top.name, name) || top.path.Length() != items.Length()) return false;
  for (int32_t i = 0; i < items.Length(); ++i)
    if (!SameText(top.path[i], items[i])) return false;
  return true;
}

bool apNameContextEndsWith(const dsARRAY<dsSTRING_REF> &items) {
  const dsARRAY<apNAME_CONTEXT> &stack = Stack();
  if (stack.IsEmpty()) return false;
  const apNAME_CONTEXT &top = stack[stack.Length() - 1];
  if (top.path.Length() < items.Length()) return false;
  const int32_t offset = top.path.Length() - items.Length();
  for (int32_t i = items.Length() - 1; i >= 0; --i)
    if (!SameText(top.path[offset + i], items[i])) return false;
  return true;
}
