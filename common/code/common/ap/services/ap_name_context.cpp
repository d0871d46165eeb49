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
