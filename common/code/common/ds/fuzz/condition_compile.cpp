// Fuzzes the condition compiler with condition texts as data files and
// configurations give them. A text that compiles must give a program that
// evaluates without a stack fault; a text that does not must leave an empty
// program and an error message. The program is written back as text and
// that text must compile to the same program.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/ap/fuzz/ap_fuzz_support.h"
#include "common/ds/ds_condition.h"
#include "common/ds/ds_string.h"

namespace {

// The text of a postfix program, with brackets only where the text it came
// from needed them too, so the written text nests no deeper than the read one.
std::string Decompile(const dsCONDITION &c) {
  enum { kAtom, kAnd, kOr };
  struct PART {
    std::string text;
    int kind;
  };
  std::vector<PART> stack;
  auto bracket = [](const PART &p, bool need) { return need ? "(" + p.text + ")" : p.text; };
  for (const dsCONDITION_OP &op : c.Program()) {
    switch (op.code) {
      case COND_WORD: stack.push_back({op.word.CStr(), kAtom}); break;
      case COND_NOT:
        apFUZZ_CHECK(!stack.empty());
        stack.back() = {"!" + bracket(stack.back(), stack.back().kind != kAtom), kAtom};
        break;
      default: {
        apFUZZ_CHECK(stack.size() >= 2);
        const PART b = stack.back();
        stack.pop_back();
        const PART a = stack.back();
        // Chains nest to the right and "&" binds tighter than "|".
        if (op.code == COND_AND)
          stack.back() = {bracket(a, a.kind != kAtom) + "&" + bracket(b, b.kind == kOr), kAnd};
        else
          stack.back() = {bracket(a, a.kind == kOr) + "|" + b.text, kOr};
        break;
      }
    }
  }
  apFUZZ_CHECK(stack.size() == 1);
  return stack.back().text;
}

bool SamePrograms(const dsCONDITION &a, const dsCONDITION &b) {
  if (a.Program().Length() != b.Program().Length()) return false;
  for (int32_t i = 0; i < a.Program().Length(); ++i)
    if (a.Program()[i].code != b.Program()[i].code || a.Program()[i].word != b.Program()[i].word) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  if (size > 1 << 16) return 0;
  const std::string raw(reinterpret_cast<const char *>(data), size);
  const dsSTRING text(raw.c_str());  // texts end at their first NUL
  dsCONDITION c;
  dsSTRING error;
  if (!c.Compile(text, &error)) {
    apFUZZ_CHECK(c.IsEmpty());
    apFUZZ_CHECK(!error.IsEmpty());
    return 0;
  }
  // Words are true by the parity of their first letter.
  auto odd = [](const dsSTRID &word, void *) { return (word.CStr()[0] & 1) != 0; };
  const bool value = c.Evaluate(odd, nullptr);
  if (c.IsEmpty()) return 0;

  const std::string again = Decompile(c);
  dsCONDITION d;
  apFUZZ_CHECK(d.Compile(dsSTRING(again.c_str()), &error));
  apFUZZ_CHECK(SamePrograms(c, d));
  apFUZZ_CHECK(d.Evaluate(odd, nullptr) == value);
  return 0;
}
