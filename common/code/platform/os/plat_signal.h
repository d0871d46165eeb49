// Requests to stop that come from outside the process: SIGINT (Ctrl+C in the
// terminal) and SIGTERM (a service manager, `kill`). The program turns them
// into its own quit flag; nothing here ends the process.
#pragma once

#include <cstdint>

// Called from the signal handler with the signal number: it may only do what
// is safe there (atomic stores, platWriteStandardError).
typedef void (*platQUIT_SIGNAL_FN)(int32_t signalNumber);

// Installs fn for SIGINT and SIGTERM (replacing an earlier fn); false when
// the system refuses either handler. A null fn restores the defaults.
bool platInstallQuitSignals(platQUIT_SIGNAL_FN fn);
// Sends SIGINT or SIGTERM to this process (tests and the console's "quit").
bool platRaiseQuitSignal(bool terminate);
