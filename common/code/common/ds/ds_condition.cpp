// The condition compiler (recursive descent over the token list) and the
// evaluation of its postfix programs.
#include "common/ds/ds_condition.h"

#include "common/ap/ps/ps_section.h"
#include "common/ds/ds_string.h"

namespace {

bool IsPunct(const dsTOKEN &t, char c) {
  return t.kind == dsTOKEN_OPERATOR && t.text.CStr()[0] == c && t.text.CStr()[1] == 0;
}

}  // namespace

void dsCONDITION::Emit(uint8_t code, const dsSTRID &word) { program_.Add(dsCONDITION_OP{code, word}); }

bool dsCONDITION::Compile(const dsSTRING &text, dsSTRING *error) {
  dsSTRING dropped;
  dsSTRING &message = error ? *error : dropped;
  message.Clear();
  dsARRAY<dsTOKEN> tokens;
  dsSplitNamesAndOperators(text.CStr(), tokens);
  program_.Clear();
  if (tokens.IsEmpty()) return true;

  int32_t index = 0;
  depth_ = 0;
  if (!ParseOr(tokens.Begin(), tokens.Length(), index, message)) {
    program_.Clear();
    return false;
  }
  if (index < tokens.Length()) {
    message = dsSTRING::Format("'%s': unexpected symbol", tokens[index].text.CStr());
    program_.Clear();
    return false;
  }
  return true;
}

// "a | b | c" nests to the right (a b c | |), so a chain is read in a loop and
// its operators emitted at its end: no chain, however long, deepens the stack.
bool dsCONDITION::ParseOr(const dsTOKEN *tokens, int32_t count, int32_t &index, dsSTRING &error) {
  int32_t operands = 0;
  do {
    if (operands > 0) ++index;  // the '|'
    if (!ParseAnd(tokens, count, index, error)) return false;
    ++operands;
  } while (index < count && IsPunct(tokens[index], '|'));
  for (int32_t i = 1; i < operands; ++i) Emit(COND_OR, dsSTRID());
  return true;
}

bool dsCONDITION::ParseAnd(const dsTOKEN *tokens, int32_t count, int32_t &index, dsSTRING &error) {
  int32_t operands = 0;
  do {
    if (operands > 0) ++index;  // the '&'
    if (!ParseUnary(tokens, count, index, error)) return false;
    ++operands;
  } while (index < count && IsPunct(tokens[index], '&'));
  for (int32_t i = 1; i < operands; ++i) Emit(COND_AND, dsSTRID());
  return true;
}

bool dsCONDITION::ParseUnary(const dsTOKEN *tokens, int32_t count, int32_t &index, dsSTRING &error) {
  if (index >= count) {
    error = "Unexpected end of string, token expected";
    return false;
  }
  const dsTOKEN &t = tokens[index];
  if (t.kind == dsTOKEN_OPERATOR) {
    const bool opens = IsPunct(t, '!') || IsPunct(t, '(');
    // Negations and brackets recurse: a text nesting them without end must
    // get an error, not run the stack out.
    if (opens && depth_ >= kMaxDepth) {
      error = dsSTRING::Format("'%s': nested deeper than %d levels", t.text.CStr(), kMaxDepth);
      return false;
    }
    if (IsPunct(t, '!')) {
      ++index;
      ++depth_;
      const bool ok = ParseUnary(tokens, count, index, error);
      --depth_;
      if (!ok) return false;
      Emit(COND_NOT, dsSTRID());
      return true;
    }
    if (IsPunct(t, '(')) {
      ++index;
      ++depth_;
      const bool ok = ParseOr(tokens, count, index, error);
      --depth_;
      if (!ok) return false;
      if (index >= count) {
        error = "Unexpected end of string, closing bracket ')' expected";
        return false;
      }
      if (IsPunct(tokens[index], ')')) {
        ++index;
        return true;
      }
      error = dsSTRING::Format("'%s': unexpected symbol, closing bracket ')' expected", tokens[index].text.CStr());
      return false;
    }
    error = dsSTRING::Format("'%s': unexpected symbol", t.text.CStr());
    return false;
  }
  if (t.kind == dsTOKEN_NAME) {
    Emit(COND_WORD, t.text);
    ++index;
    return true;
  }
  error = dsSTRING::Format("'%s': word expected", t.text.CStr());
  return false;
}

bool dsCONDITION::Evaluate(bool (*isTrue)(const dsSTRID &word, void *context), void *context) const {
  if (program_.IsEmpty()) return true;
  // A compiled program never needs more stack than it has instructions.
  dsARRAY<uint8_t> stack;
  stack.Reserve(program_.Length());
  for (const dsCONDITION_OP &op : program_) {
    switch (op.code) {
      case COND_WORD:
        stack.Add(isTrue && isTrue(op.word, context) ? 1 : 0);
        break;
      case COND_NOT:
        if (stack.IsEmpty()) return false;
        stack.Back() = stack.Back() ? 0 : 1;
        break;
      case COND_AND:
      case COND_OR: {
        if (stack.Length() < 2) return false;
        uint8_t b = stack.Back();
        stack.RemoveAt(stack.Length() - 1);
        uint8_t &a = stack.Back();
        a = op.code == COND_AND ? (a && b) : (a || b);
        break;
      }
      default:
        return false;
    }
  }
  return stack.Length() == 1 && stack[0] != 0;
}

bool psSECTION::ReadCondition(const char *path, uint32_t flags, dsCONDITION &out) const {
  dsSTRING text;
  Find(path, flags).GetString(text);
  return out.Compile(text, nullptr);
}
