// The game's crash handler, the crash reporter hand-off, script-error
// reports and SHA-1.
#include "common/ap/errors/ap_game_crash_handler.h"

#include "common/ap/services/ap_hooks.h"
#include "common/ap/sysinfo/ap_md5.h"
#include "common/ap/os/ap_os_file.h"
#include "common/ap/os/ap_os_process.h"
#include "common/ap/os/ap_process_env.h"
#include "common/ap/errors/ap_callstack.h"
#include "common/ap/errors/ap_error_entry.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "common/ds/ds_base64.h"
#include "platform/crash/plat_crash.h"
#include "platform/crash/plat_crash_dump.h"
#include "platform/crash/plat_crash_modules.h"
#include "platform/fs/plat_fs_file.h"
#include "platform/fs/plat_fs_path.h"
#include "platform/os/plat_process.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

namespace {

const char kChannel[] = "engine/error_report";

gsBACKEND_HOOKS s_backend;

std::mutex &ContributorLock() {
  static std::mutex *lock = new std::mutex();
  return *lock;
}
dsARRAY<gsREPORTER_ARGUMENTS_CONTRIBUTOR> &Contributors() {
  static dsARRAY<gsREPORTER_ARGUMENTS_CONTRIBUTOR> *list = new dsARRAY<gsREPORTER_ARGUMENTS_CONTRIBUTOR>();
  return *list;
}

// The reporter's arguments: the login part, then what every contributor
// adds. Built with the heap, never on the crash path itself.
dsJSON ReporterArguments(bool requireLogin, const char *login) {
  dsJSON skink = dsJSON::MakeObject();
  skink.Set("require-login", dsJSON::MakeBool(requireLogin));
  skink.Set("arguments", dsJSON::MakeString(login));
  dsJSON arguments = dsJSON::MakeObject();
  arguments.Set("skink-arguments", skink);
  dsARRAY<gsREPORTER_ARGUMENTS_CONTRIBUTOR> contributors;
  {
    std::lock_guard<std::mutex> guard(ContributorLock());
    contributors = Contributors();
  }
  for (gsREPORTER_ARGUMENTS_CONTRIBUTOR contributor : contributors) contributor(arguments);
  return arguments;
}

void PutU32(dsARRAY<uint8_t> &out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.Add(static_cast<uint8_t>(value >> (8 * i)));
}
void PutBytes(dsARRAY<uint8_t> &out, const dsSTRING &text) {
  PutU32(out, static_cast<uint32_t>(text.Length()));
  for (int32_t i = 0; i < text.Length(); ++i) out.Add(static_cast<uint8_t>(text.CStr()[i]));
}

void FeedFunctions(apMD5_CTX *md5, const dsARRAY<dsSTRING> &scriptFrames) {
  for (const dsSTRING &frame : scriptFrames) {
    dsJSON_ERROR error;
    dsJSON parsed = dsJSON::Parse(frame.CStr(), &error);
    dsSTRING function = parsed.Get("func").GetString();
    apMd5Update(md5, function.CStr(), static_cast<size_t>(function.Length()));
  }
}

dsSTRING Hex(const uint8_t *bytes, int32_t count) {
  static const char kDigits[] = "0123456789abcdef";
  dsSTRING text;
  for (int32_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// What a crash needs when the heap cannot be used, made before the crash. A
// new preparation replaces the pointer and leaves the old one allocated: a
// crash on another thread may be reading it.
struct PREPARED {
  std::string dumpPath;       // system paths
  std::string argumentsPath;
  std::string program;        // empty: no reporter to start
  dsSTRING encoded;           // the reporter's arguments
  dsARRAY<dsSTRING> environment;
  dsARRAY<char *> envp;
  char *argv[4] = {};
  char flag[32] = "--arguments-file";
};
std::atomic<PREPARED *> s_prepared{nullptr};
std::atomic<bool> s_installed{false};

// The comment record of the heap-less road: version 1 and the message only.
int32_t BuildCommentSignalSafe(const char *message, uint8_t *out, int32_t size) {
  uint32_t length = static_cast<uint32_t>(std::strlen(message));
  if (static_cast<int64_t>(length) + 16 > size) length = static_cast<uint32_t>(size - 16);
  const uint32_t words[4] = {1, length ? 1u : 0u, 2, length};
  int32_t at = 0;
  for (int w = 0; w < (length ? 4 : 2); ++w)
    for (int i = 0; i < 4; ++i) out[at++] = static_cast<uint8_t>(words[w] >> (8 * i));
  if (length) std::memcpy(out + at, message, length);
  return at + static_cast<int32_t>(length);
}

}  // namespace

void gsSetBackendHooks(const gsBACKEND_HOOKS &hooks) { s_backend = hooks; }

void gsBackendClientShutdown(const char *reason) {
  if (s_backend.clientShutdown) s_backend.clientShutdown(reason);
}

// ---------------------------------------------------------------------------
// Handler and gate
// ---------------------------------------------------------------------------

gsCRASH_HANDLER &gsGetCrashHandler() {
  static gsCRASH_HANDLER *handler = new gsCRASH_HANDLER();
  return *handler;
}

bool gsInstallCrashHandler() {
  if (!apErrorCfgBool("ShowErrors.SkinkErrorHandler", false)) return false;
  apSetErrorHandler(&gsGetCrashHandler());
  s_installed.store(true);
  if (!gsPrepareCrashWithoutHeap())
    apLogText(apLOG_LEVEL_ERROR, kChannel, "The crash dump folder could not be prepared before a crash.");
  return true;
}

bool gsPrepareCrashWithoutHeap() {
  dsSTRING path, error;
  if (!gsGetCrashDumpPath(path, error)) return false;
  PREPARED *prepared = new PREPARED();
  prepared->dumpPath = platFsSystemPath(path.CStr());
  prepared->argumentsPath = platFsSystemPath((path + ".arguments").CStr());
  prepared->program = gsGetCrashReporterPath().CStr();
  // The backend cannot be asked for login data at crash time without the
  // heap: the reporter asks for a login instead.
  dsJSON arguments = ReporterArguments(true, "");
  if (!gsEncodeReporterArguments(arguments, prepared->encoded, error)) prepared->program.clear();
  for (const char *const *entry = platProcessEnvironment(); entry && *entry; ++entry)
    prepared->environment.Add(dsSTRING(*entry));
  for (dsSTRING &entry : prepared->environment) prepared->envp.Add(const_cast<char *>(entry.CStr()));
  prepared->envp.Add(nullptr);
  prepared->argv[0] = const_cast<char *>(prepared->program.c_str());
  prepared->argv[1] = prepared->flag;
  prepared->argv[2] = const_cast<char *>(prepared->argumentsPath.c_str());
  prepared->argv[3] = nullptr;
  s_prepared.store(prepared);
  return true;
}

void gsCRASH_HANDLER::ProcessWithoutHeap(platCRASH_CONTEXT *info) {
  const PREPARED *prepared = s_prepared.load();
  if (!prepared)
    apCrashLastResort("Critical error: a crash happened without a prepared dump folder; no report was written.\n");
  static char message[2048];
  apERROR_PROCESSOR *processor = apGetErrorProcessor();
  if (processor->started) {
    const char *text = processor->record.message.CStr();
    size_t n = std::strlen(text);
    if (n >= sizeof(message)) n = sizeof(message) - 1;
    std::memcpy(message, text, n);
    message[n] = '\0';
  } else {
    apDescribeFaultSignalSafe(*info, message, sizeof(message));
  }
  static uint8_t comment[sizeof(message) + 16];
  int32_t commentSize = BuildCommentSignalSafe(message, comment, sizeof(comment));
  int32_t systemError = 0;
  if (!platWriteCrashDump(prepared->dumpPath.c_str(), *info, "", &systemError, gsCRASH_COMMENT_STREAM, comment,
                          commentSize))
    apCrashLastResort("Critical error: Failed to write dump file.\n");
  if (prepared->program.empty()) return;
  // The same private hand-over as the full road: a fresh file only the user
  // can read, never a link followed.
  const char *file = prepared->argumentsPath.c_str();
  platFsUnlink(file);
  int fd = platFsOpen(file, platFS_OPEN_WRITE | platFS_OPEN_CREATE | platFS_OPEN_EXCLUSIVE | platFS_OPEN_NO_FOLLOW, 0600);
  if (fd < 0) apCrashLastResort("Critical error: Failed to spawn crash reporter process.\n");
  size_t length = static_cast<size_t>(prepared->encoded.Length());
  bool written = platFsWriteOnce(fd, prepared->encoded.CStr(), length) == static_cast<int64_t>(length);
  written = platFsClose(fd) && written;
  int32_t pid = 0;
  platCRASH_SIGNAL_MASK previous;
  platCrashUnblockFaults(&previous);
  int32_t rc = written ? platProcessSpawnPrepared(prepared->program.c_str(), prepared->argv, prepared->envp.Begin(), &pid)
                       : -1;
  platCrashRestoreSignals(&previous);
  if (rc == 0) platProcessReap(pid, true, nullptr, nullptr);
  platFsUnlink(file);
  if (rc != 0) apCrashLastResort("Critical error: Failed to spawn crash reporter process.\n");
}

void gsCRASH_HANDLER::Process(apERROR_RECORD &record) {
  apCallErrorCallbacks(record);
  apFindErrorSection(record.sections, "kvl callstack JSON", scriptFrames);
  message = record.message;
  condition = record.condition;
  apSetCrashGate(&gate);
  apGpfHandleCrash();
}

void gsCRASH_GATE::HandleFirstCrash(platCRASH_CONTEXT *info) { gsCrashHandler(info); }

void gsCriticalError(const char *text) {
  dsSTRING box = dsSTRING("Error happened due to processing another error:\n") + text + "\nApplication would be closed.";
  std::fprintf(stderr, "Critical error: %s\n", box.CStr());
  apUserMessage("%s", box.CStr());
  apCrashExit();
}

void gsCrashHandler(platCRASH_CONTEXT *info) {
  dsSTRING path, error;
  if (!gsGetCrashDumpPath(path, error)) gsCriticalError(error.CStr());
  if (path.IsEmpty()) return;
  if (!gsWriteCrashDump(info, path.CStr(), error)) gsCriticalError(error.CStr());
  gsCRASH_HANDLER &handler = gsGetCrashHandler();
  dsSTRING signature = gsComputeCrashSignature(handler.condition, handler.message, handler.scriptFrames, info);
  if (!gsLaunchCrashReporter(path.CStr(), signature.CStr(), error)) gsCriticalError(error.CStr());
  gsBackendClientShutdown("Crash happened");
}

void gsAddReporterArgumentsContributor(gsREPORTER_ARGUMENTS_CONTRIBUTOR contributor) {
  {
    std::lock_guard<std::mutex> guard(ContributorLock());
    Contributors().Add(contributor);
  }
  if (s_installed.load()) gsPrepareCrashWithoutHeap();
}

// ---------------------------------------------------------------------------
// Dump
// ---------------------------------------------------------------------------

bool gsGetCrashDumpPath(dsSTRING &path, dsSTRING &error) {
  dsSTRING root = osGetLocalAppDataPath();
  if (root.IsEmpty()) {
    error = dsSTRING::Format("Failed to retrieve localAppDataPath. Result = %d", ENOENT);
    return false;
  }
  dsSTRING folder = root + "/Tovra";
  std::string system = platFsSystemPath(folder.CStr());
  platFS_STAT st;
  if (!platFsStat(system.c_str(), &st) || !st.isDirectory) {
    // Only the user may look into the folder that holds the dump.
    if (!osCreateDirectoryTree(root.CStr()) || !platFsMakeDirectory(system.c_str(), 0700) ||
        !platFsStat(system.c_str(), &st) || !st.isDirectory) {
      error = dsSTRING::Format("Failed to create local Appdata Tovra Folder. Result = %d", errno ? errno : ENOTDIR);
      return false;
    }
  }
  path = folder + "/CrashDump.dmp";
  return true;
}

void gsBuildCrashComment(const dsARRAY<dsSTRING> &scriptFrames, const dsSTRING &message, dsARRAY<uint8_t> &out) {
  out.Clear();
  out.Reserve(1024);
  PutU32(out, 1);
  PutU32(out, (scriptFrames.IsEmpty() ? 0u : 1u) + (message.IsEmpty() ? 0u : 1u));
  if (!scriptFrames.IsEmpty()) {
    PutU32(out, 1);
    PutU32(out, static_cast<uint32_t>(scriptFrames.Length()));
    for (const dsSTRING &frame : scriptFrames) PutBytes(out, frame);
  }
  if (!message.IsEmpty()) {
    PutU32(out, 2);
    PutBytes(out, message);
  }
}

bool gsWriteCrashDump(platCRASH_CONTEXT *info, const char *path, dsSTRING &error) {
  apLogText(apLOG_LEVEL_MESSAGE, kChannel, "apCRASH_DUMP_HANDLER_SAVE. crash_dump_write_start");
  gsCRASH_HANDLER &handler = gsGetCrashHandler();
  dsARRAY<uint8_t> comment;
  gsBuildCrashComment(handler.scriptFrames, handler.message, comment);
  platCRASH_CONTEXT here;
  if (!info) {
    platCrashCaptureHere(&here);
    info = &here;
  }
  int32_t systemError = 0;
  if (!platWriteCrashDump(platFsSystemPath(path).c_str(), *info, "", &systemError, gsCRASH_COMMENT_STREAM,
                          comment.Begin(), comment.Length())) {
    error = dsSTRING::Format("Failed to write dump file. LastErrorCode = %d (%s)", systemError,
                             std::strerror(systemError));
    return false;
  }
  apLogText(apLOG_LEVEL_MESSAGE, kChannel, "apCRASH_DUMP_HANDLER_SAVE. crash_dump_write_end");
  return true;
}

dsSTRING gsComputeCrashSignature(const dsSTRING &condition, const dsSTRING &message,
                                 const dsARRAY<dsSTRING> &scriptFrames, const platCRASH_CONTEXT *info) {
  apMD5_CTX md5;
  apMd5Init(&md5);
  if (!condition.IsEmpty()) apMd5Update(&md5, condition.CStr(), static_cast<size_t>(condition.Length()));
  if (!message.IsEmpty()) apMd5Update(&md5, message.CStr(), static_cast<size_t>(message.Length()));
  FeedFunctions(&md5, scriptFrames);
  // Offsets within their modules, so that the same crash signs the same
  // wherever the modules were loaded.
  if (info) {
    for (int32_t i = 0; i < info->frameCount && i < 5; ++i) {
      uint64_t address = info->frames[i];
      uint64_t offset = address - platModuleBaseOf(address);
      uint8_t bytes[8];
      for (int b = 0; b < 8; ++b) bytes[b] = static_cast<uint8_t>(offset >> (8 * b));
      apMd5Update(&md5, bytes, sizeof(bytes));
    }
  }
  uint8_t digest[16];
  apMd5Final(digest, &md5);
  return Hex(digest, 16);
}

// ---------------------------------------------------------------------------
// Reporter arguments
// ---------------------------------------------------------------------------

bool gsEncodeReporterArguments(const dsJSON &arguments, dsSTRING &encoded, dsSTRING &error) {
  dsSTRING text;
  dsJSON::Dump(arguments, text, false, 0);
  uint32_t size = static_cast<uint32_t>(text.Length()) + 1;
  if (size > static_cast<uint32_t>(gsREPORTER_ARGUMENTS_MAX)) {
    error = "The size of arguments exceeded the transmission buffer bounds.";
    return false;
  }
  uLongf packed = compressBound(size);
  dsARRAY<uint8_t> block(static_cast<int32_t>(packed) + 4);
  int rc = compress2(block.Begin() + 4, &packed, reinterpret_cast<const Bytef *>(text.CStr()), size, 1);
  if (rc != Z_OK) {
    error = dsSTRING::Format("Failed to compress the crash reporter arguments. Code = %d.", rc);
    return false;
  }
  encoded.Clear();
  if (packed == 0) return true;
  block[0] = 0x00;
  block[1] = 0x80;
  block[2] = static_cast<uint8_t>(size & 0xFF);
  block[3] = static_cast<uint8_t>(size >> 8);
  encoded = dsBase64Encode(block.Begin(), static_cast<int32_t>(packed) + 4);
  return true;
}

bool gsDecodeReporterArguments(const char *encoded, dsSTRING &json, dsSTRING &error) {
  dsARRAY<uint8_t> block = dsBase64Decode(dsSTRING_REF(encoded ? encoded : ""));
  if (block.Length() < 5 || block[0] != 0x00 || block[1] != 0x80) {
    error = "The crash reporter arguments have no valid header.";
    return false;
  }
  uLongf size = static_cast<uLongf>(block[2] | (block[3] << 8));
  dsARRAY<uint8_t> text(static_cast<int32_t>(size) + 1);
  uLongf got = size;
  int rc = uncompress(text.Begin(), &got, block.Begin() + 4, static_cast<uLong>(block.Length() - 4));
  if (rc != Z_OK || got != size || size == 0 || text[static_cast<int32_t>(size) - 1] != 0) {
    error = dsSTRING::Format("The crash reporter arguments do not inflate to their stated size (code %d).", rc);
    return false;
  }
  json = reinterpret_cast<const char *>(text.Begin());
  return true;
}

dsSTRING gsGetCrashReporterPath() {
  // Only ever the program beside the executable: a folder that is not known
  // absolutely (no /proc) gives no reporter rather than one found in the
  // current folder.
  dsSTRING folder = osGetExecutableFolder();
  if (folder.IsEmpty() || folder.CStr()[0] != '/') return dsSTRING();
  return folder + "/crash_reporter";
}

bool gsLaunchCrashReporter(const char *dumpPath, const char *signature, dsSTRING &error) {
  bool requireLogin = true;
  dsSTRING login;
  if (s_backend.crashReporterArguments)
    s_backend.crashReporterArguments(dumpPath, "", "", signature, &requireLogin, &login);
  dsJSON arguments = ReporterArguments(requireLogin, login.CStr());
  dsSTRING encoded;
  if (!gsEncodeReporterArguments(arguments, encoded, error)) return false;
  dsSTRING program = gsGetCrashReporterPath();
  if (program.IsEmpty()) {
    error = "Failed to spawn crash reporter process: the executable's folder is unknown.";
    return false;
  }
  dsSTRING file = dsSTRING(dumpPath) + ".arguments";
  return gsSpawnCrashReporter(program.CStr(), encoded.CStr(), file.CStr(), error);
}

bool gsSpawnCrashReporter(const char *program, const char *encoded, const char *argumentsFile, dsSTRING &error) {
  std::string path = platFsSystemPath(argumentsFile);
  // A fresh file readable by the user alone: whatever stood there before
  // (a link planted by someone else included) is removed, never followed.
  platFsUnlink(path.c_str());
  int fd = platFsOpen(path.c_str(), platFS_OPEN_WRITE | platFS_OPEN_CREATE | platFS_OPEN_EXCLUSIVE | platFS_OPEN_NO_FOLLOW,
                      0600);
  if (fd < 0) {
    error = dsSTRING::Format("Failed to spawn crash reporter process. Code = %d.", errno);
    return false;
  }
  size_t length = std::strlen(encoded);
  bool written = platFsWriteOnce(fd, encoded, length) == static_cast<int64_t>(length);
  written = platFsClose(fd) && written;
  if (!written) {
    platFsUnlink(path.c_str());
    error = dsSTRING::Format("Failed to spawn crash reporter process. Code = %d.", errno);
    return false;
  }
  osPROCESS_LAUNCH launch;
  launch.program = program;
  launch.arguments.Add("--arguments-file");
  launch.arguments.Add(dsSTRING(path.c_str()));
  // The crash work runs with the fault signals blocked, and a new process
  // inherits the mask: the reporter starts with them open, so that its own
  // faults behave as in any program.
  platCRASH_SIGNAL_MASK previous;
  platCrashUnblockFaults(&previous);
  int32_t code = 0;
  osPROCESS_HANDLE process = launch.Start(&code);
  platCrashRestoreSignals(&previous);
  if (!process) {
    platFsUnlink(path.c_str());
    error = dsSTRING::Format("Failed to spawn crash reporter process. Code = %d.", code);
    return false;
  }
  osProcessWait(process, -1);
  osProcessClose(process);
  platFsUnlink(path.c_str());
  return true;
}

// ---------------------------------------------------------------------------
// Script errors and SHA-1
// ---------------------------------------------------------------------------

dsSTRING gsScriptFramesDigest(const dsARRAY<dsSTRING> &scriptFrames) {
  apMD5_CTX md5;
  apMd5Init(&md5);
  FeedFunctions(&md5, scriptFrames);
  uint8_t digest[16];
  apMd5Final(digest, &md5);
  return Hex(digest, 16);
}

void gsReportScriptError(const char *message, const dsARRAY<dsSTRING> &scriptFrames, dsARRAY<dsSTRING_PAIR> &pairs) {
  dsARRAY<dsSTRING_PAIR> given;
  given = pairs;
  pairs.Clear();
  if (!apErrorCfgBool("ShowErrors.SkinkErrorHandler", false)) return;
  dsARRAY<dsSTRING_PAIR> all;
  all.Add(dsSTRING_PAIR{dsSTRING("message"), dsSTRING(message)});
  for (const dsSTRING_PAIR &pair : given) all.Add(pair);
  dsSTRING digest = gsScriptFramesDigest(scriptFrames);
  dsJSON object = dsJSON::MakeObject();
  if (!scriptFrames.IsEmpty()) {
    dsJSON frames = dsJSON::MakeArray();
    for (const dsSTRING &frame : scriptFrames) {
      dsJSON_ERROR error;
      frames.Append(dsJSON::Parse(frame.CStr(), &error));
    }
    object.Set("callstack_kvl", frames);
  }
  dsSTRING text;
  dsJSON::Dump(object, text, true, 3);
  dsARRAY<uint8_t> bytes;
  for (int32_t i = 0; i < text.Length(); ++i) bytes.Add(static_cast<uint8_t>(text.CStr()[i]));
  if (s_backend.reportScriptError) s_backend.reportScriptError(all, bytes, digest.CStr());
}

dsSTRING gsSha1Hex(const char *text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!text) text = "";
  if (!EVP_Digest(text, std::strlen(text), digest, &length, EVP_sha1(), nullptr)) return dsSTRING();
  return Hex(digest, static_cast<int32_t>(length));
}
