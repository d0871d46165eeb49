// The backend's part in error reports: the hook that runs before an error
// report or crash dump is produced, and the script-error reporter.
#pragma once

struct apERROR_RECORD;

// The reason the backend client is stopped with before a report is written.
constexpr const char *backendCRASH_SHUTDOWN_REASON = "apCRASH_DUMP_HANDLER_SAVE";

// The error-report hook (an application error callback; context and record
// are not read): flushes the log, then, unless
// "ShowErrors.SkinkErrorHandler" is true, stops the backend client with the
// reason above. With it true the game's crash handler reports the crash
// itself and stops the client afterwards.
void backendCrashErrorCallback(void *context, const apERROR_RECORD &record);

// Appends the hook to the application's error callbacks (the first call of
// the process only: that list never drops an entry, and a second copy would
// only stop the client twice) and, when "ShowErrors.SkinkErrorHandler" is
// true, adds gsReportScriptError to the script runtime's error callbacks.
void backendInstallErrorReporting();
