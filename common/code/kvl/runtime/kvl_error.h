// Native errors: the kvlERROR record, the one process-wide pending error that
// the interpreter and every native thunk test, and the sequence through which
// the runtime reports a run-time error.
#pragma once

#include <cstdint>

#include "common/ds/ds_string.h"

// Error codes.
enum kvlERROR_CODE : int32_t {
  kvlERROR_NONE = 0,
  kvlERROR_COMPILE = 2,             // a compile diagnostic reported as an error by the host
  kvlERROR_MEMBER_NOT_FOUND = 3,    // a member looked up by name hash is missing
  kvlERROR_SIGNATURE_MISMATCH = 4,  // a native binding does not match its declaration
  kvlERROR_RUNTIME = 5,             // the common case: a run-time error
  kvlERROR_MODULE_LOAD = 6,         // a script module failed to load
  kvlERROR_NO_DECLARATION = 7,      // a native binding names an undeclared member
};

/*
 * kvlERROR: a code and its message. Code 0 means no error.
 */
struct kvlERROR {
  int32_t code = kvlERROR_NONE;
  dsSTRING message;
};

// A record with the code and a copy of the message. Codes 1 to 7 and negative
// codes log the message on "kvl" at level error; 0 and codes of 8 and above
// are not logged.
kvlERROR kvlMakeError(int32_t code, const char *message);
// Code 5 over the message as the script system formats it (with the running
// function and source position when a script frame runs).
kvlERROR kvlMakeFormattedError(const char *message);
// As kvlMakeFormattedError, then hands the error to the system's error
// callback with the current context. The error is not made pending.
kvlERROR kvlRaiseError(const char *format, ...) DS_PRINTF_FORMAT(1, 2);

// The pending error
// Copies the error into the pending error.
void kvlSetNativeError(const kvlERROR &error);
void kvlSetNativeError(int32_t code, const char *message);
// The pending error; a code other than 0 means one was raised since the last clear.
const kvlERROR &kvlGetNativeError();
// Code 0; the last message is kept.
void kvlClearNativeError();

// The run-time error sequence: logs the message on "kvl/errors" at level
// error, formats it, makes a code-5 error (logged once more on "kvl"), hands
// it to the system's error callback and makes it pending. Always true, the
// raised-error result every runtime operation passes up.
bool kvlReportRuntimeError(const char *message);
bool kvlReportRuntimeErrorF(const char *format, ...) DS_PRINTF_FORMAT(1, 2);
