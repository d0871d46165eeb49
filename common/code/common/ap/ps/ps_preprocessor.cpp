// The property-sheet preprocessor: conditional blocks over configuration names.
#include "common/ap/ps/ps_preprocessor.h"

#include <cstring>

namespace {

// Condition states of the stack.
enum : uint8_t {
  kNone = 0,         // no open conditional (bottom of the stack)
  kTaken = 1,        // a taken branch, no earlier branch taken
  kElseTaken = 2,    // a taken #else branch
  kNotYet = 3,       // a skipped branch, no branch taken yet
  kDone = 4,         // a branch was taken; this one is skipped
  kElseSkipped = 5,  // an #else after a taken branch; skipped
};

bool IsStop(char c) { return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' '; }

bool IsDefined(const psPREPROCESSOR &s, const char *name, int32_t len) {
  for (const dsSTRING &n : s.names)
    if (n.Length() == len && memcmp(n.CStr(), name, static_cast<size_t>(len)) == 0) return true;
  return false;
}

bool Is(const char *word, int32_t len, const char *what) {
  return static_cast<int32_t>(strlen(what)) == len && memcmp(word, what, static_cast<size_t>(len)) == 0;
}

uint8_t &Top(psPREPROCESSOR &s) { return s.stack.Back(); }

void Push(psPREPROCESSOR &s, bool taken) {
  s.stack.Add(taken ? kTaken : kNotYet);
  if (!taken) ++s.skipDepth;
}

// #else, #elifdef and #elifndef; cond < 0 for a plain #else.
bool Else(psPREPROCESSOR &s, int32_t cond) {
  uint8_t &st = Top(s);
  switch (st) {
    case kTaken:
      st = cond < 0 ? kElseSkipped : kDone;
      ++s.skipDepth;
      return true;
    case kNotYet:
      if (cond < 0 || cond == 1) {
        st = cond < 0 ? kElseTaken : kTaken;
        --s.skipDepth;
      }
      return true;
    case kDone:
      // A branch was already taken: later branches are skipped, and an #else
      // closes the chain so a further one is reported.
      if (cond < 0) st = kElseSkipped;
      return true;
    default:
      s.error = "Unexpected #else";
      return false;
  }
}

}  // namespace

int32_t psPreprocessText(psPREPROCESSOR &state, const char *begin, const char *end,
                         const dsARRAY<dsSTRING> &names) {
  state.output.Clear();
  state.error.Clear();
  bool found = false;
  for (const char *p = begin; end - p >= 5; ++p) {
    if (p[0] == '#' && p[1] == 'i' && p[2] == 'f') {
      found = true;
      break;
    }
  }
  if (!found) return 0;
  state.names = names;
  state.stack.Clear();
  state.stack.Add(kNone);
  state.stack.Add(kNone);
  state.skipDepth = 0;
  state.pos = begin;
  state.end = end;
  return psPreprocess(state);
}

int32_t psPreprocess(psPREPROCESSOR &s) {
  s.output.Clear();
  s.output.Reserve(static_cast<int32_t>(s.end - s.pos));
  s.lineMap.Clear();
  const char *p = s.pos;
  const char *end = s.end;
  int32_t inLine = 1;          // input line at p
  bool outLineStarted = false;  // the current output line has its entry in lineMap
  auto emit = [&](const char *text, int32_t length, int32_t line) {
    for (int32_t i = 0; i < length; ++i) {
      if (!outLineStarted) {
        s.lineMap.Add(line);
        outLineStarted = true;
      }
      if (text[i] == '\n') {
        outLineStarted = false;
        ++line;
      }
    }
    s.output.Insert(s.output.Length(), text, length);
  };
  while (p < end) {
    // Ordinary text up to the next '#' or NUL.
    const char *run = p;
    while (p < end && *p != '#' && *p != 0) ++p;
    int32_t runLine = inLine;
    for (const char *q = run; q < p; ++q)
      if (*q == '\n') ++inLine;
    if (s.skipDepth == 0 && p > run) emit(run, static_cast<int32_t>(p - run), runLine);
    if (p >= end || *p == 0) break;

    // A directive line: word, blanks, argument, and the dropped rest.
    const char *word = p;
    while (p < end && !IsStop(*p)) ++p;
    int32_t wordLen = static_cast<int32_t>(p - word);
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    const char *arg = p;
    while (p < end && !IsStop(*p)) ++p;
    int32_t argLen = static_cast<int32_t>(p - arg);
    while (p < end && *p != '\n' && *p != '\r' && *p != 0) ++p;

    if (Is(word, wordLen, "#ifdef") || Is(word, wordLen, "#ifndef")) {
      bool def = IsDefined(s, arg, argLen);
      Push(s, wordLen == 6 ? def : !def);
    } else if (Is(word, wordLen, "#else")) {
      if (!Else(s, -1)) return 0;
    } else if (Is(word, wordLen, "#elifdef") || Is(word, wordLen, "#elifndef")) {
      bool def = IsDefined(s, arg, argLen);
      if (!Else(s, (wordLen == 8 ? def : !def) ? 1 : 0)) return 0;
    } else if (Is(word, wordLen, "#endif")) {
      uint8_t st = Top(s);
      if (st == kNone) {
        s.error = "Unexpected #endif";
        return 0;
      }
      if (st == kNotYet || st == kDone || st == kElseSkipped) --s.skipDepth;
      s.stack.RemoveAt(s.stack.Length() - 1);
    } else if (s.skipDepth == 0) {
      emit(word, wordLen, inLine);
      if (!Is(word, wordLen, "#kvl") && argLen > 0) {
        emit(" ", 1, inLine);
        emit(arg, argLen, inLine);
      }
    }
  }
  s.pos = p;
  return 1;
}
