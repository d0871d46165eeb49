// The name context stack of the description loaders: which file or
// description is being loaded and the path of member names down to the value
// being read. Loaded on one thread at a time, so not locked.
#pragma once

#include "common/ds/ds_array.h"
#include "common/ds/ds_string_ref.h"

/*
  apNAME_CONTEXT: one frame. Texts are not copied: they must stay valid until
  the frame (or field) is popped.
*/
struct apNAME_CONTEXT {
  dsSTRING_REF name;
  dsARRAY<dsSTRING_REF> path;
};

void apPushNameContext(const dsSTRING_REF &name);
// Releases the top frame's path and pops it; nothing on an empty stack.
void apPopGlobalStack();
// Appends to / removes from the top frame's path; nothing on an empty stack.
void apPushNameContextField(const dsSTRING_REF &name);
void apPopNameContextField();
// The stack, for its readers.
const dsARRAY<apNAME_CONTEXT> &apGetNameContextStack();
