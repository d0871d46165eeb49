// The game's crash handler: one crash dump in the user's folder, a crash
// signature, and the crash reporter started beside the executable with its
// arguments handed over through a private file. Also the script-error
// report to the backend and the scripts' SHA-1.
#pragma once

#include <cstdint>

#include "common/ds/ds_json.h"
#include "common/ap/errors/ap_gpf_pc.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

struct platCRASH_CONTEXT;

// The dump's user stream type for the comment record.
constexpr uint32_t gsCRASH_COMMENT_STREAM = 10;
// Largest JSON text (with its terminator) the argument header can describe.
constexpr int32_t gsREPORTER_ARGUMENTS_MAX = 0xFFFF;

/*
  gsBACKEND_HOOKS: what the crash path needs of the backend client. The
  backend module installs them; without it a crash reporter is told that a
  login is required and script errors are not sent. Report pairs are
  {name, value} as the script runtime hands them over (first, second).
*/
struct gsBACKEND_HOOKS {
  // Login data for the reporter: {require-login, arguments}.
  void (*crashReporterArguments)(const char *dumpPath, const char *a, const char *b, const char *signature,
                                 bool *requireLogin, dsSTRING *arguments) = nullptr;
  void (*clientShutdown)(const char *reason) = nullptr;
  void (*reportScriptError)(const dsARRAY<dsSTRING_PAIR> &pairs, const dsARRAY<uint8_t> &bytes,
                            const char *signature) = nullptr;
};
void gsSetBackendHooks(const gsBACKEND_HOOKS &hooks);
// Asks the installed backend client to stop, giving the reason; nothing when
// no client is installed.
void gsBackendClientShutdown(const char *reason);

class gsCRASH_HANDLER;

/*
  gsCRASH_GATE: one-shot; a second crash while the first is written ends the
  process at once.
*/
class gsCRASH_GATE : public apONE_SHOT_CRASH_GATE {
protected:
  void HandleFirstCrash(platCRASH_CONTEXT *info) override;
};

/*
  gsCRASH_HANDLER: the error handler of the shipped game
  ("ShowErrors.SkinkErrorHandler").
*/
class gsCRASH_HANDLER : public apERROR_HANDLER {
public:
  void Process(apERROR_RECORD &record) override;
  // The dump and the reporter from what gsPrepareCrashWithoutHeap made: the
  // comment record holds the message only, and the reporter gets the
  // arguments as prepared (login required, the contributors' members as
  // they were then); the backend is not asked.
  void ProcessWithoutHeap(platCRASH_CONTEXT *info) override;

  gsCRASH_GATE gate;
  dsARRAY<dsSTRING> scriptFrames;  // "kvl callstack JSON" lines
  dsSTRING message;
  dsSTRING condition;
};

// Builds the handler once and makes it current when
// "ShowErrors.SkinkErrorHandler" is true; answers whether it did. It also
// prepares the crash work that needs no heap.
bool gsInstallCrashHandler();
// Makes, before any crash, everything a crash needs when the heap cannot be
// used: the dump and arguments-file paths (the dump folder created), the
// reporter's path and argument vector, its encoded arguments, and a copy of
// the environment. Run again by gsAddReporterArgumentsContributor once the
// handler is installed; false when the dump folder cannot be made.
bool gsPrepareCrashWithoutHeap();
gsCRASH_HANDLER &gsGetCrashHandler();

// The gate's work: dump, signature, reporter, backend shutdown.
void gsCrashHandler(platCRASH_CONTEXT *info);

typedef void (*gsREPORTER_ARGUMENTS_CONTRIBUTOR)(dsJSON &arguments);
void gsAddReporterArgumentsContributor(gsREPORTER_ARGUMENTS_CONTRIBUTOR contributor);

// "<local application data>/Tovra/CrashDump.dmp", the folder made when
// missing; false with the error text otherwise.
bool gsGetCrashDumpPath(dsSTRING &path, dsSTRING &error);
// The comment record stored in the dump (little endian): version 1, the
// section count, the script frames (id 1) and the message (id 2).
void gsBuildCrashComment(const dsARRAY<dsSTRING> &scriptFrames, const dsSTRING &message, dsARRAY<uint8_t> &out);
bool gsWriteCrashDump(platCRASH_CONTEXT *info, const char *path, dsSTRING &error);
// MD5 over condition, message, the script functions and the module offsets
// of the first five crashed frames, as 32 lower-case hex digits.
dsSTRING gsComputeCrashSignature(const dsSTRING &condition, const dsSTRING &message,
                                 const dsARRAY<dsSTRING> &scriptFrames, const platCRASH_CONTEXT *info);

// Arguments: compact JSON text plus its terminator, zlib level 1, behind the
// header {u16 0x8000, u16 size}, as Base64.
bool gsEncodeReporterArguments(const dsJSON &arguments, dsSTRING &encoded, dsSTRING &error);
// The reporter's side: the JSON text back from the encoded form.
bool gsDecodeReporterArguments(const char *encoded, dsSTRING &json, dsSTRING &error);

// The reporter program: "crash_reporter" in the executable's folder.
dsSTRING gsGetCrashReporterPath();
// Builds the arguments (backend login data, then the contributors) and
// starts the reporter, waiting for it to end.
bool gsLaunchCrashReporter(const char *dumpPath, const char *signature, dsSTRING &error);
// Writes the encoded argument into a new file only the user can read beside
// the dump, starts program with "--arguments-file <that file>" (an argument
// vector, no shell, no search path) and waits for it. The reporter removes
// the file; it is removed here too when the reporter has not. Login data
// never appears on a command line.
bool gsSpawnCrashReporter(const char *program, const char *encoded, const char *argumentsFile, dsSTRING &error);

// Ends the process after a failure inside the crash handling.
[[noreturn]] void gsCriticalError(const char *text);

// Script errors: the pairs are taken over (emptied). The form is that of the
// script runtime's error callbacks, so the backend module adds it as it is.
void gsReportScriptError(const char *message, const dsARRAY<dsSTRING> &scriptFrames, dsARRAY<dsSTRING_PAIR> &pairs);
// MD5 over the "func" member of each frame, 32 lower-case hex digits.
dsSTRING gsScriptFramesDigest(const dsARRAY<dsSTRING> &scriptFrames);
dsSTRING gsSha1Hex(const char *text);
