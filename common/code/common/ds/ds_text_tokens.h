// Text tokenizers and layout helpers: the name-and-operator splitter of
// expressions, a general lexer with an operator table, quoted strings,
// numbers and comments, and helpers for lines and their indentation.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_strid.h"
#include "common/ds/ds_string.h"

enum dsTOKEN_KIND : int32_t {
  dsTOKEN_NAME = 0,
  dsTOKEN_STRING = 1,
  dsTOKEN_INT = 2,
  dsTOKEN_FLOAT = 3,
  dsTOKEN_OPERATOR = 4,  // the splitter's operators; the lexer takes kinds from its table
};

struct dsTOKEN {
  int32_t kind = 0;
  int32_t line = 1;
  dsSTRID text;
};

// Names (letters, digits, '_', not starting with a digit) and the operators
// "!%&()*+,-./<=>[]^|~" as one-character tokens; everything else is skipped.
void dsSplitNamesAndOperators(const char *text, dsARRAY<dsTOKEN> &tokens);

// Error codes of the lexer's sink.
enum dsLEX_ERROR : int32_t {
  dsLEX_UNKNOWN_CHARACTER = 0,
  dsLEX_UNTERMINATED_COMMENT = 1,
  dsLEX_LINE_BREAK_IN_STRING = 2,
};

class dsLEXER_ERROR_SINK {
public:
  virtual void OnError(int32_t code, int32_t line, char character) = 0;

protected:
  ~dsLEXER_ERROR_SINK() = default;
};

/*
  dsLexer: tokenizes names, numbers, quoted strings and the operators of its
  table, skipping blanks and comments; each token carries its line.
*/
class dsLexer {
public:
  // Adds each of "+-*/%|&^~!()[]{}<>=,.;?:" with the kind.
  void AddOperators(int32_t kind);
  void AddOperator(int32_t kind, char character);
  void SetOption(int32_t n, bool on);
  uint32_t GetOptions() const { return m_options; }
  bool Tokenize(const char *text, dsARRAY<dsTOKEN> &tokens, dsLEXER_ERROR_SINK *sink);

private:
  struct OPERATOR {
    int32_t kind;
    dsSTRING text;
  };
  dsARRAY<OPERATOR> m_operators;
  uint32_t m_options = 0;
};

// Lines of the text (split at "\n", trailing blanks removed); returns the
// smallest leading indentation of the non-empty lines.
int32_t dsTextGetLines(const char *text, dsARRAY<dsSTRING> &lines);
int32_t dsTextGetIndent(const char *text);
// The lines from first on (count -1: to the end) joined with "\n".
dsSTRING dsTextJoinLines(const dsARRAY<dsSTRING> &lines, int32_t first, int32_t count);
// Every non-empty line with its common indentation replaced by indent
// spaces; every line followed by "\n".
dsSTRING dsTextReindent(const char *text, int32_t indent);
