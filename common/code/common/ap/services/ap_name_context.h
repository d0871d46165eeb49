// The name context stack of the description loaders: which file or
// description is being loaded and the path of member names down to the value
// being read. Loaded on one thread at a time, so not locked.
#pragma once

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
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

// Queries on the top frame
// Its name; an empty reference on an empty stack.
dsSTRING_REF apNameContextTop();
// Its path joined by "/"; empty on an empty stack.
dsSTRING apNameContextPath();
// The top frame has this name and exactly these path items.
bool apNameContextMatches(const dsSTRING_REF &name, const dsARRAY<dsSTRING_REF> &items);
// The top frame's path ends with these items (true for none, on a non-empty stack).
bool apNameContextEndsWith(const dsARRAY<dsSTRING_REF> &items);
