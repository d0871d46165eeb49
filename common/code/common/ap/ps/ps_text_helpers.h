// Escapes and bool words of property-sheet text, shared by the parser and
// the writer so that every text written reads back the same.
#pragma once

#include <cstdint>

#include "common/ds/ds_string.h"

// Bool styles: which pair of words a bool was written with.
enum psBOOL_STYLE : uint8_t {
  psBOOL_STYLE_TRUE_FALSE = 0,
  psBOOL_STYLE_YES_NO = 1,
  psBOOL_STYLE_ON_OFF = 2,
};

// Tab, line feed, carriage return, quote and backslash get a backslash form.
dsSTRING psEscape(const char *text);
dsSTRING psEscape(const char *text, int32_t length);
// Reverses exactly the five forms of psEscape; any other backslash pair stays.
dsSTRING psUnescape(const char *text, int32_t length);
dsSTRING psUnescape(const char *text);
// A copy without one leading and one trailing double quote, each when present.
dsSTRING dsStrUnquote(const char *text);

// Recognises true/false, yes/no and on/off in any letter case, comparing the
// first length characters only. Returns whether the word is one of them.
bool psParseBoolWord(const char *word, int32_t length, bool &value, uint8_t &style);
// "Yes"/"No" for style 1, "On"/"Off" for style 2, else "true"/"false".
const char *psBoolToText(bool value, uint8_t style);
