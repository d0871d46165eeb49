// dsCONDITION: a boolean condition over names ("a & !(b | c)") compiled once
// into a postfix program that can be evaluated many times without parsing.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_text_tokens.h"
#include "common/ds/ds_strid.h"

class dsSTRING;

enum dsCONDITION_OP_CODE : uint8_t {
  COND_WORD = 0,  // push the truth of the word
  COND_NOT = 1,   // negate the top value
  COND_AND = 2,   // conjunction of the two top values
  COND_OR = 3,    // disjunction of the two top values
};

struct dsCONDITION_OP {
  uint8_t code;
  dsSTRID word;  // the empty id for the operators
};

/*
  dsCONDITION: the compiled program in postfix order; an empty program is
  the program of an empty text. "&" binds tighter than "|", "!" tighter than
  both, and operators of one level nest to the right. Compile reports only
  the first syntax error and leaves an empty program behind on any error.
  Negations and brackets nest at most kMaxDepth deep; deeper is an error.
*/
class dsCONDITION {
public:
  static constexpr int32_t kMaxDepth = 256;

  // Compiling
  // error (optional) receives the message of the first syntax error.
  bool Compile(const dsSTRING &text, dsSTRING *error);
  bool ParseOr(const dsTOKEN *tokens, int32_t count, int32_t &index, dsSTRING &error);
  bool ParseAnd(const dsTOKEN *tokens, int32_t count, int32_t &index, dsSTRING &error);
  bool ParseUnary(const dsTOKEN *tokens, int32_t count, int32_t &index, dsSTRING &error);

  // Evaluating: walks the program with a stack of truth values; isTrue says
  // whether a word holds. An empty program is true.
  bool Evaluate(bool (*isTrue)(const dsSTRID &word, void *context), void *context) const;

  const dsARRAY<dsCONDITION_OP> &Program() const { return program_; }
  bool IsEmpty() const { return program_.IsEmpty(); }

private:
  void Emit(uint8_t code, const dsSTRID &word);

  dsARRAY<dsCONDITION_OP> program_;
  int32_t depth_ = 0;  // negations and brackets open while compiling
};
