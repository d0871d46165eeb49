// Call stacks of the running thread or of the crashed one, as frame address
// lists and as text lines "address # function # module+offset # line".
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

struct platCRASH_CONTEXT;

// The crash context the crash path is working on (null clears it). While one
// is set, every capture answers the crashed thread's frames, whichever thread
// or function asks. Exported so that another module's crash path can hand
// its context over.
extern "C" __attribute__((visibility("default"))) void apGpfSetExceptionInfo(platCRASH_CONTEXT *info);
platCRASH_CONTEXT *apGpfGetExceptionInfo();

// Symbol set-up before call stacks are walked and named; mode
// apCALLSTACK_SYMBOLS_ALL_MODULES also takes in every module of the process
// the first time. dladdr needs no set-up, so this only records what was asked
// and answers true.
enum : int32_t { apCALLSTACK_SYMBOLS_ALL_MODULES = 4 };
bool apCallstackSymbolsInit(int32_t mode);

// Appends return addresses, innermost first, at most maxFrames of them
// (apCALLSTACK_NO_LIMIT: all). False, with frames untouched, only when the
// symbols cannot be made ready.
constexpr uint32_t apCALLSTACK_NO_LIMIT = 0xFFFFFFFFu;
bool apCallstackCapture(dsARRAY<uint64_t> &frames, uint32_t maxFrames);
// One line per address. Addresses are printed at their full 64-bit width.
bool apCallstackFormat(const dsARRAY<uint64_t> &addresses, dsARRAY<dsSTRING> &lines);
dsSTRING apCallstackFormat(uint64_t address);
// Capture, format and trim, appended to lines; false (no lines) when the
// capture failed.
bool apCallstackGet(dsARRAY<dsSTRING> &lines);
// Drops the frames of the error machinery at the inner end (everything up to
// the outermost line holding an inner pattern) and the start-up frames
// beyond the first line holding an outer pattern. Case-insensitive.
void apCallstackTrim(dsARRAY<dsSTRING> &lines, const char *const *innerPatterns, int32_t innerCount,
                     const char *const *outerPatterns, int32_t outerCount);
// The pattern lists apCallstackGet trims with.
void apCallstackDefaultPatterns(const char *const **inner, int32_t *innerCount, const char *const **outer,
                                int32_t *outerCount);
