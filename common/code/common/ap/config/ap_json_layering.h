// JSON layering: one configuration document laid over another, with the
// directives "$replace", "$append" and "$remove" for what a plain merge
// cannot say, and slash-separated path look-ups.
#pragma once

#include "common/ds/ds_json.h"

// Applies one directive object to the current value (a null handle when the
// key is absent). "$replace" takes an object; "$append" appends a value, or
// each element of an array, to a copy of the current array (a new array when
// there is none; any other current value is kept unchanged); "$remove" with
// true leaves no value. newValue is a null
// handle when nothing remains. False for an unknown directive or a value the
// directive cannot take. A "$remove" of a key that has no value reports
// false while still leaving no value, so callers can tell it apart.
bool dsJsonApplyMergeOperator(const dsJSON &current, const dsJSON &directive, dsJSON &newValue);

// A new document: a deep copy of base with the overlay laid over it, member
// by member in the overlay's order. Objects merge recursively, other values
// replace (arrays as a whole), and a null or empty-string overlay value
// leaves an object of the base in place. A failing directive fails the whole
// layering (null handle, logged), except a "$remove" of a key the base does
// not hold, which is logged and skipped. The inputs are not changed.
dsJSON dsJsonLayer(const dsJSON &base, const dsJSON &overlay);

// The value reached by reading each '/'-separated part of the path as an
// object key in turn; a null handle when a part is missing or a step is not
// an object.
dsJSON dsJsonGetPath(const dsJSON &root, const char *path);

// One pass of reference resolution over a document: the resolved document,
// whether anything changed and whether any reference failed; and the final
// step after the last pass. The logging layer, which owns the reference
// syntax, installs them.
typedef dsJSON (*apJSON_RESOLVE_PASS)(const dsJSON &document, bool &changed, bool &errors);
typedef dsJSON (*apJSON_RESOLVE_FINISH)(const dsJSON &document);
void apJsonSetResolveHooks(apJSON_RESOLVE_PASS pass, apJSON_RESOLVE_FINISH finish);

// Resolves a copy of the document pass after pass until a pass changes
// nothing, then applies the final step. True when no pass reported an error.
// Without installed hooks, or when passes still change the document after
// 64 rounds (references that never settle), it reports the failure, returns
// false and leaves result as the last document reached.
bool dsJsonResolve(const dsJSON &document, dsJSON &result);
