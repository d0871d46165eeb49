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

// ---------------------------------------------------------------------------
// Console close
// ---------------------------------------------------------------------------

// The terminal going away (SIGHUP) or a polite stop (SIGTERM) as one "close"
// notice. Unlike the quit hook, fn runs on a watcher thread of its own, not in
// the signal handler, so it may block: a server uses that to hold the notice
// until its teardown has run. A handler that was installed for the signal
// before (the program's own quit hook) is still called, from the signal
// handler, so the rest of the program hears the request too. SIGINT is left
// alone. fn's result says whether it handled the notice; either way the
// process goes on (the program's own handlers decide when it ends).
typedef bool (*platCLOSE_SIGNAL_FN)(int32_t signalNumber);

// One installation at a time: false when one exists or the system refused
// (nothing is left installed then).
bool platInstallCloseSignals(platCLOSE_SIGNAL_FN fn);
// Puts the handlers that were there before back (unless someone replaced ours
// meanwhile), waits for a running fn to return and ends the watcher. Safe to
// call without an installation.
void platRemoveCloseSignals();
// Sends SIGHUP (hangUp) or SIGTERM to this process.
bool platRaiseCloseSignal(bool hangUp);
