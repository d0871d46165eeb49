// Runtime error and assertion reports of the hosted script system: each
// distinct problem is logged once with its script call stack, kept under a
// fixed size, and handed to the error callbacks.
#pragma once

#include <cstdint>

#include "common/ds/ds_string.h"
#include "kvl/runtime/kvl_error.h"

class kvlCONTEXT;

// The runtime-error handler the host installs: "KVL runtime error happened:
// %s\nCallstack:\n%s" on "kvl/errors" at level error, then the runtime's
// error callbacks (kvlAddErrorCallback). A problem already reported from the
// same call stack with the same message is silent.
void kvlReportRuntimeErrorOnce(kvlCONTEXT *context, const kvlERROR &error);
// The same for failed script assertions ("KVL assertion failed: ...").
void kvlReportAssertionOnce(kvlCONTEXT *context, const kvlERROR &error);
// Installs the runtime-error handler into the live system. Always true.
bool kvlInstallErrorHandlers();
// Forgets which problems were reported (a new script program, tests).
void kvlResetReportedErrors();

// The text a report logs: call stacks of 4095 minus the message's length or
// longer are cut to 4082 minus that length and end in "...Truncated"; the
// message is never cut.
dsSTRING kvlFormatErrorReport(const char *heading, const char *message, const dsSTRING &callStack);
