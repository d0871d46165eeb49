// The context path stack: names that code pushes while it descends into
// nested named things (a file, a section, a member), printed by error texts
// as one backslash-separated path. Process-wide and unguarded: the code that
// pushes and the error text that prints run on one thread.
#pragma once

#include <cstdint>

constexpr int32_t apCONTEXT_STACK_DEPTH = 8;
constexpr int32_t apCONTEXT_PATH_SIZE = 1024;

// Stores the caller's pointer (not a copy): the text must outlive its entry.
// A ninth push is refused with an error and false.
bool apContextStackPush(const char *text);
// A pop of an empty stack is refused with an error.
void apContextStackPop();
int32_t apContextStackDepth();
// Address of entry index (0 = bottom); null outside the used entries.
const char *const *apContextStackAt(int32_t index);
// "<undefined context>" when empty, else the entries joined by "\". The
// result is a shared buffer overwritten by every call; a path longer than
// 1,023 characters is cut there and reported once per call.
const char *apContextStackPath();
