// Test helper for the tests that start from a property sheet written as text:
// parse it into a fresh root, failing the calling test with the parser's
// message when the text does not parse. Header-only, so that only the test
// programs that already link the property-sheet code pull it in.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "common/ap/ps/ps_parser.h"
#include "common/ap/ps/ps_section.h"

namespace qdmtest {

// The root section of `text`; whatever parsed before an error is kept, so a
// failing test still shows how far the sheet got.
inline psSECTION ParseSheet(const char *text) {
  psSECTION root;
  root.Create();
  psLEXER lx;
  dsARRAY<dsSTRING> names;
  EXPECT_TRUE(psParseText(lx, text, text + strlen(text), root, names)) << lx.error.CStr();
  return root;
}

}  // namespace qdmtest
