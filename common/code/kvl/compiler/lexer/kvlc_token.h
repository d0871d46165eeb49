// Tokens of the KVL language and the parser's cursor over a module's tokens.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/ds/ds_array.h"
#include "common/ds/ds_strid.h"
#include "common/ds/ds_string.h"
#include "kvl/compiler/diag/kvlc_diagnostics.h"

// Token kinds. The keywords run from kvlTOK_END to kvlTOK_PROPERTY in the
// order of the keyword table (kind = 2 + position).
enum kvlTOKEN_KIND : int32_t {
  kvlTOK_EOF = 0,
  kvlTOK_EOL = 1,
  kvlTOK_END = 2,
  kvlTOK_FUNC,
  kvlTOK_EVENT,
  kvlTOK_OVERRIDE,
  kvlTOK_HANDLE,
  kvlTOK_DELEGATE,
  kvlTOK_CONST,
  kvlTOK_PARENT,
  kvlTOK_THIS,
  kvlTOK_IF,
  kvlTOK_ELSE,
  kvlTOK_ELIF,
  kvlTOK_AND,
  kvlTOK_OR,
  kvlTOK_NOT,  // also "!"
  kvlTOK_IS,
  kvlTOK_AS,
  kvlTOK_BREAK,
  kvlTOK_CONTINUE,
  kvlTOK_RETURN,
  kvlTOK_ASSERT,
  kvlTOK_VAR,
  kvlTOK_FOR,
  kvlTOK_IN,
  kvlTOK_TO,
  kvlTOK_DOWNTO,
  kvlTOK_WHILE,
  kvlTOK_REPEAT,
  kvlTOK_UNTIL,
  kvlTOK_NULL,
  kvlTOK_NEW,
  kvlTOK_ENUM,
  kvlTOK_IMPORT,
  kvlTOK_NATIVE,
  kvlTOK_ABSTRACT,
  kvlTOK_CLASS,
  kvlTOK_PROPERTY = 38,
  kvlTOK_IDENTIFIER = 39,
  kvlTOK_OBJECT_IDENTIFIER = 40,  // $name
  kvlTOK_STRING = 41,
  kvlTOK_INT = 42,
  kvlTOK_FLOAT = 43,
  kvlTOK_BOOLEAN = 44,
  kvlTOK_LPAREN = 45,
  kvlTOK_RPAREN,
  kvlTOK_LBRACKET,
  kvlTOK_RBRACKET,
  kvlTOK_COMMA,
  kvlTOK_DOT,
  kvlTOK_COLON,
  kvlTOK_SEMICOLON = 52,
  kvlTOK_ADD_ASSIGN = 53,
  kvlTOK_SUB_ASSIGN,
  kvlTOK_MUL_ASSIGN,
  kvlTOK_DIV_ASSIGN,
  kvlTOK_MOD_ASSIGN = 57,
  kvlTOK_PLUS = 58,
  kvlTOK_MINUS,
  kvlTOK_STAR,
  kvlTOK_SLASH,
  kvlTOK_PERCENT = 62,
  kvlTOK_EQ = 63,
  kvlTOK_ASSIGN = 64,
  kvlTOK_NE = 65,
  kvlTOK_GT = 66,
  kvlTOK_LT,
  kvlTOK_GE,
  kvlTOK_LE = 69,
  kvlTOK_ARROW = 70,
  kvlTOK_NONE = 71,  // the lexer's state before its first token; never stored
};

constexpr int32_t kvlKEYWORD_COUNT = 37;

// The name of a kind as diagnostics print it ("EOF", "IDENTIFIER", "(", "end").
const char *kvlTokenKindName(int32_t kind);
// The keyword kind of a word, or kvlTOK_IDENTIFIER.
int32_t kvlKeywordKind(const char *word, int32_t length);

/*
  kvlTOKEN: one token with its position, its text (decoded for strings, as
  written for numbers, empty for most punctuation) and, for INT, FLOAT and
  BOOLEAN, its value.
*/
struct kvlTOKEN {
  int32_t kind = kvlTOK_NONE;
  kvlSOURCE_POS position;
  dsSTRING text;
  const char *source = nullptr;  // the token's place in the source text
  uint32_t value = 0;            // int bits, float bits, or 0/1

  int32_t IntValue() const { return int32_t(value); }
  float FloatValue() const {
    float f;
    std::memcpy(&f, &value, sizeof f);
    return f;
  }
  bool BoolValue() const { return value != 0; }
  // The kind's name, and for identifiers and literals "(text)": INT(42).
  dsSTRING Describe() const;
};

/*
  kvlTOKEN_STREAM: the token array of one module and the parser's cursor. The
  line counts the EOL tokens passed. Advance and Expect report through the
  reporter and answer false when they raised.
*/
class kvlTOKEN_STREAM {
public:
  kvlTOKEN_STREAM(dsSTRID sourceName, const char *text, int32_t length);

  const kvlTOKEN &Current() const { return tokens[index]; }
  int32_t CurrentKind() const { return tokens[index].kind; }
  // Moves on; with skipEol passes the line breaks that follow. At the last
  // token (EOF) there is nothing to move to: raises and stays.
  bool Advance(bool skipEol);
  // Raises 500 "expected '<kind>'" unless the current token has the kind.
  bool Expect(int32_t kind);
  // Expect, then Advance(false).
  bool Take(int32_t kind) { return Expect(kind) && Advance(false); }

  dsARRAY<kvlTOKEN> tokens;
  int32_t index = 0;
  int32_t line = 1;
  dsSTRID sourceName;
  int32_t length = 0;
  const char *text = nullptr;
  kvlDIAG_REPORTER *reporter = nullptr;
};

// Lexes the stream's whole text into its token array (EOF last). False when a
// lexical error was raised (the reporter has it).
bool kvlTokenize(kvlTOKEN_STREAM &stream);
