// Tagged names: resource names that start with a path token such as "<kvl>"
// or "<scene>". "<token>/path" names a file below the folder the token stands
// for; "<token>:path" names a resource inside a container the token
// designates. What each token stands for is the path context's business.
#pragma once

#include <cstdint>

#include "common/ds/ds_strid.h"
#include "common/ds/ds_string.h"

// Kinds of tagged names.
enum : int32_t {
  resTAGGED_FILE = 1,          // "<token>/path"
  resTAGGED_CONTAINER = 2,     // "<token>:segment/more"
  resTAGGED_CONTAINER_ONE = 3, // "<token>:segment"
};

/*
  resTAGGED_NAME: what resParseTaggedName found, filled only as far as the
  parse got. Path segments are separated by '/' or '\'; runs of separators
  count as one and leading separators are skipped.
*/
struct resTAGGED_NAME {
  dsSTRID token;     // including the angle brackets
  int32_t kind = 0;  // resTAGGED_*
  dsSTRID segment;   // containers: the first path segment after ':'
  dsSTRING rest;     // the text after the '/' or ':' that follows the token
};

// Forms "<token>/path" (kind 1) or "<token>:path" (any other kind) from a
// path normalised to lower case with '/' separators, without leading "/" or
// "./" and without one trailing separator; the result is interned.
dsSTRID resMakeTaggedName(const dsSTRING_REF &token, int32_t kind, const dsSTRING_REF &path);
// Splits a tagged name; with a null out it only checks the form.
bool resParseTaggedName(const dsSTRING_REF &name, resTAGGED_NAME *out);
// A well-formed token: '<', a lower-case letter, then lower-case letters,
// digits and '_', then '>' ending the text.
bool resIsPathToken(const dsSTRING_REF &text);
