// The ".ps" text parser: lexer state, tokens and psParseText, which reads one
// text (after the preprocessor) into a section tree.
#pragma once

#include <cstdint>

#include "common/ap/ps/ps_section.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

// Token kinds besides the punctuation characters "[]{},;=#" (their own codes).
enum psTOKEN_KIND : int32_t {
  psTOKEN_END = 0,
  psTOKEN_LINE_BREAK = 10,
  psTOKEN_BLANK = 32,
  psTOKEN_NONE = 256,
  psTOKEN_INT = 257,
  psTOKEN_FLOAT = 258,
  psTOKEN_STRING = 259,
  psTOKEN_BOOL = 260,
};

// Reading modes of psLEXER::NextToken.
enum psLEX_MODE : uint32_t {
  psLEX_SKIP_BLANKS = 1,
  psLEX_SKIP_LINE_BREAKS = 2,
  psLEX_NO_BOOLS = 4,
};

struct psTOKEN {
  int32_t kind = psTOKEN_NONE;
  // Integer value, float bits, or for a bool: byte 0 the value, byte 1 the style.
  uint32_t value = 0;
  const char *start = nullptr;
  const char *end = nullptr;
  // Cursor before the blanks that preceded the token; UngetToken returns here.
  const char *origin = nullptr;
};

// A "#parent" request, resolved after the whole text has been read.
struct psPARENT_LINK {
  psSECTION section;
  dsSTRING name;
};

/*
  psLEXER: the state of one parse. The position "end" reads as a NUL; the
  cursor may stand one past it after the end was read. line is always 1 plus
  the line feeds before the cursor. After a failure error holds the message
  and line/lineStart tell where reading stopped.
*/
struct psLEXER {
  const char *begin = nullptr;
  const char *cursor = nullptr;
  const char *end = nullptr;
  int32_t line = 1;
  const char *lineStart = nullptr;
  dsSTRING error;
  dsARRAY<psPARENT_LINK> parentLinks;
  dsSTRING ownText;

  // Characters and tokens
  int32_t NextChar();
  void Unget(int32_t n);
  bool NextToken(uint32_t mode, psTOKEN &tok);
  void UngetToken(const psTOKEN &tok);
  void SetPosition(const char *p);
};

// Word characters: letters, digits and "_.|*%#" and the double quote.
bool psIsWordChar(int32_t c);

// Reads the text [begin, end) into section (an existing handle, normally an
// empty root). Parsing stops at the first failure with the message in
// lexer.error; whatever was added before stays (the loader discards it).
bool psParseText(psLEXER &lexer, const char *begin, const char *end, psSECTION &section,
                 const dsARRAY<dsSTRING> &configurationNames);
