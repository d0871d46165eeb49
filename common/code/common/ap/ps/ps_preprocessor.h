// The property-sheet preprocessor: evaluates #ifdef/#ifndef/#else/#elifdef/
// #elifndef/#endif against the loader's configuration names before a text is
// parsed, and leaves every other directive line for the parser.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

/*
  psPREPROCESSOR: one per call. The condition stack holds one state per open
  conditional above two 0 entries; text is copied only while skipDepth is 0.
*/
struct psPREPROCESSOR {
  dsARRAY<uint8_t> stack;
  int32_t skipDepth = 0;
  dsSTRING output;
  dsSTRING error;
  dsARRAY<dsSTRING> names;
  const char *pos = nullptr;
  const char *end = nullptr;
  // Input line (1-based) of each output line, so that errors found in the
  // produced text name the line of the text as written.
  dsARRAY<int32_t> lineMap;
};

// 0 with empty output and error when the text holds no "#if" (parse it as it
// is); otherwise the result of psPreprocess.
int32_t psPreprocessText(psPREPROCESSOR &state, const char *begin, const char *end,
                         const dsARRAY<dsSTRING> &names);
// 1 with the produced text in output, or 0 with a message in error.
int32_t psPreprocess(psPREPROCESSOR &state);
