// The report writer, its gate, the silent error handler, and the report
// service test and system report beside them.
#include "common/ap/errors/ap_report_sender.h"

#include "common/ap/services/ap_hooks.h"
#include "common/ap/os/ap_os_file.h"
#include "common/ap/os/ap_process_env.h"
#include "common/ap/paths/ap_sandbox_settings.h"
#include "common/ap/config/ap_cfg_source.h"
#include "common/ap/config/ap_config.h"
#include "common/ap/errors/ap_assert.h"
#include "common/ap/errors/ap_callstack.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "common/ds/ds_path_helpers.h"
#include "platform/fs/plat_fs_file.h"
#include "platform/fs/plat_fs_path.h"
#include "platform/crash/plat_crash.h"
#include "platform/crash/plat_crash_dump.h"
#include "platform/crash/plat_crash_modules.h"
#include "platform/crash/plat_crash_stack.h"
#include "platform/os/plat_os.h"
#include "platform/os/plat_process.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kChannel[] = "engine/error_report";

void Log(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
void Log(int level, const char *format, ...) {
  va_list args;
  va_start(args, format);
  dsSTRING text = dsSTRING::VFormat(format, args);
  va_end(args);
  apLogText(level, kChannel, text.CStr());
}

osFILE_HANDLE OpenForWriting(const char *path) { return osFileOpen(path, osFILE_WRITE | osFILE_CREATE); }

bool WriteAll(osFILE_HANDLE file, const char *text, int32_t length) {
  return file && osFileWrite(file, text, length) == length;
}

void ShowResult(ERROR_REPORT_SENDER &sender) {
  if (sender.silent) return;
  const char *app = sender.info ? sender.info->appName.CStr() : "";
  dsSTRING text = sender.ResultText();
  std::fprintf(stderr, "%s error report: %s\n", app, text.CStr());
  apUserMessage("%s", text.CStr());
}

void RunDxDiagStep(ERROR_REPORT_SENDER &sender) {
  apRunDxDiag(dsPathJoin4(sender.reportFolder.CStr(), "dxdiag.txt").CStr());
}

}  // namespace

// ---------------------------------------------------------------------------
// Gate
// ---------------------------------------------------------------------------

void ERROR_REPORT_SENDER_GATE::HandleFirstCrash(platCRASH_CONTEXT *info) { sender_->Send(info); }

// ---------------------------------------------------------------------------
// Sender
// ---------------------------------------------------------------------------

ERROR_REPORT_SENDER::ERROR_REPORT_SENDER() : gate(this) {}

ERROR_REPORT_SENDER &apGetErrorReportSender() {
  static ERROR_REPORT_SENDER *sender = new ERROR_REPORT_SENDER();
  return *sender;
}

dsSTRING apMakeReportFolderName(const char *application) {
  platCALENDAR local;
  platLocalCalendar(platWallClockSeconds(), &local);
  return dsSTRING::Format("%s_%04d_%02d_%02d_%02d_%02d_%02d_pid%d", application ? application : "", local.year,
                          local.month, local.day, local.hour, local.minute, local.second,
                          static_cast<int>(platProcessId()));
}

void ERROR_REPORT_SENDER::Progress(const char *format, ...) {
  if (progressFd_ < 0) return;
  va_list args;
  va_start(args, format);
  dsSTRING line = dsSTRING::VFormat(format, args);
  va_end(args);
  line += "\r\n";
  // The descriptor stays open for the whole crash; each line reaches the
  // disk before the next step can fail.
  platFsWriteOnce(progressFd_, line.CStr(), static_cast<size_t>(line.Length()));
  platFsSync(progressFd_);
}

bool ERROR_REPORT_SENDER::Init(const apERROR_REPORT_INFO *reportInfo, const apERROR_RECORD &error,
                               const char *userComment) {
  info = reportInfo;
  record = error;
  comment = userComment ? userComment : "";
  folderReady = false;
  failures = 0;
  saved = false;
  reportFolder.Clear();
  if (progressFd_ >= 0) {
    platFsClose(progressFd_);
    progressFd_ = -1;
  }
  dsSTRING root = info ? info->dumpsRoot : dsSTRING();
  if (root.IsEmpty()) root = dsPathJoin4(apErrorCfgString("Telemetry.Path", "c:\\telemetry").CStr(), "Dumps");
  const char *app = info ? info->appName.CStr() : "";
  dsSTRING base = dsPathJoin4(root.CStr(), app);
  if (!osIsDirectory(base.CStr())) osCreateDirectoryTree(base.CStr());
  if (osIsDirectory(base.CStr())) {
    reportFolder = dsPathJoin4(base.CStr(), apMakeReportFolderName(app).CStr());
    folderReady = osEnsureDirectory(reportFolder.CStr()) && osIsDirectory(reportFolder.CStr());
    if (folderReady) {
      std::string path = platFsSystemPath(dsPathJoin4(reportFolder.CStr(), "report_sender_log.txt").CStr());
      progressFd_ = platFsOpen(path.c_str(), platFS_OPEN_WRITE | platFS_OPEN_CREATE | platFS_OPEN_TRUNCATE, 0600);
    }
  }
  // Once each, however often the writer is prepared.
  bool listed = false;
  for (CALLBACK callback : afterCopy) listed = listed || callback == RunDxDiagStep;
  if (!listed) afterCopy.Add(RunDxDiagStep);
  listed = false;
  for (CALLBACK callback : afterSend) listed = listed || callback == ShowResult;
  if (!listed) afterSend.Add(ShowResult);
  return true;
}

void ERROR_REPORT_SENDER::Send(platCRASH_CONTEXT *crash) {
  Log(apLOG_LEVEL_DEBUG, "ERROR_REPORT_SENDER::Send");
  Progress("ERROR_REPORT_SENDER::Send");
  if (!apErrorCfgBool("ShowErrors.DontSendCrashDump", false) && folderReady) SaveReport(crash);
  Progress("ERROR_REPORT_SENDER. Result: %s", ResultText().CStr());
  dsARRAY<CALLBACK> callbacks = afterSend;
  for (CALLBACK callback : callbacks) callback(*this);
  apRunLogFlushHook();
}

void ERROR_REPORT_SENDER::SaveReport(platCRASH_CONTEXT *crash) {
  // No wait window or cursor here: the report is written headless, and the
  // result text follows.
  WriteTexts();
  WriteDumpAndFiles(crash);
  saved = true;
}

namespace {

bool WriteTextFile(ERROR_REPORT_SENDER &sender, const char *name, const dsSTRING &text) {
  dsSTRING path = dsPathJoin4(sender.reportFolder.CStr(), name);
  osFILE_HANDLE file = OpenForWriting(path.CStr());
  bool ok = WriteAll(file, text.CStr(), text.Length());
  int error = errno;
  if (file && !osFileClose(file)) ok = false;
  if (!ok) {
    ++sender.failures;
    sender.Progress("ERROR_REPORT_SENDER. Write %s failed: %s", path.CStr(), std::strerror(error));
  }
  return ok;
}

}  // namespace

void ERROR_REPORT_SENDER::WriteTexts() {
  std::string lockPath = platFsSystemPath(dsPathJoin4(reportFolder.CStr(), ".lock").CStr());
  if (lockFd_ >= 0) {
    platFsClose(lockFd_);
    platFsUnlink(lockPath.c_str());
  }
  lockFd_ = platFsOpen(lockPath.c_str(), platFS_OPEN_WRITE | platFS_OPEN_CREATE | platFS_OPEN_TRUNCATE, 0600);
  if (lockFd_ < 0) {
    ++failures;
    Progress("ERROR_REPORT_SENDER. Write %s failed: %s", lockPath.c_str(), std::strerror(errno));
  }
  apERROR_REPORT_INFO none;
  const apERROR_REPORT_INFO &reportInfo = info ? *info : none;
  WriteTextFile(*this, "description.txt", apFormatErrorDescription(reportInfo, record, comment.CStr()));
  dsSTRING json;
  dsJSON::Dump(apErrorLogEntryToJson(reportInfo, workspace.CStr(), record, comment.CStr()), json, true, 3);
  WriteTextFile(*this, "error.yaml", json);
}

bool ERROR_REPORT_SENDER::WriteDump(platCRASH_CONTEXT *crash, const char *path) {
  // Our dump always holds the same records; the mode only names the request.
  Log(apLOG_LEVEL_DEBUG, dumpMode == 1 ? "ERROR_REPORT_SENDER. Full. crash_dump_write_start"
                                       : "ERROR_REPORT_SENDER. Fast. crash_dump_write_start");
  platCRASH_CONTEXT here;
  if (!crash) {
    platCrashCaptureHere(&here);
    crash = &here;
  }
  int32_t error = 0;
  std::string systemPath = platFsSystemPath(path);
  if (!platWriteCrashDump(systemPath.c_str(), *crash, comment.CStr(), &error)) {
    ++failures;
    Progress("ERROR_REPORT_SENDER. Write %s failed: %s", path, std::strerror(error));
    return false;
  }
  Progress("ERROR_REPORT_SENDER. Dump written to %s", path);
  return true;
}

bool ERROR_REPORT_SENDER::CopyFile(const char *source) {
  dsSTRING destination = dsPathJoin4(reportFolder.CStr(), platBaseName(platFsSystemPath(source).c_str()));
  if (!osFileExists(source)) {
    Progress("ERROR_REPORT_SENDER. Copy %s to %s failed: source file doesn't exist", source, destination.CStr());
    return false;
  }
  dsSTRING error;
  if (!osFileCopy(source, destination.CStr(), &error)) {
    Progress("ERROR_REPORT_SENDER. Copy %s to %s failed : %s", source, destination.CStr(), error.CStr());
    return false;
  }
  Progress("ERROR_REPORT_SENDER. Copy %s to %s succeed", source, destination.CStr());
  return true;
}

void ERROR_REPORT_SENDER::CopyModules(platCRASH_CONTEXT *crash) {
  char executable[512] = {};
  platExecutablePath(executable, sizeof(executable));
  char faulting[512] = {};
  if (!crash || !platModuleOfAddress(crash->pc, faulting, sizeof(faulting)))
    std::snprintf(faulting, sizeof(faulting), "%s", executable);
  // Separate debug information sits beside a module as "<file>.debug".
  CopyFile(faulting);
  dsSTRING debug = dsSTRING(faulting) + ".debug";
  if (!CopyFile(debug.CStr())) {
    dsSTRING here = apErrorGetWorkingDirectory();
    Log(apLOG_LEVEL_DEBUG, "ERROR_REPORT_SENDER. Try copy pdb from current directory %s", here.CStr());
    CopyFile(dsPathJoin4(here.CStr(), platBaseName(debug.CStr())).CStr());
  }
  if (executable[0] && std::strcmp(executable, faulting) != 0) {
    CopyFile(executable);
    CopyFile((dsSTRING(executable) + ".debug").CStr());
  }
}

void ERROR_REPORT_SENDER::WriteResourceName() {
  uint8_t guid[16] = {};
  if (!platRandomBytes(guid, sizeof(guid))) std::memset(guid, 0, sizeof(guid));
  char digits[33];
  for (int i = 0; i < 16; ++i) std::snprintf(digits + 2 * i, 3, "%02X", guid[i]);
  dsJSON object = dsJSON::MakeObject();
  object.Set("name", dsJSON::MakeString(digits));
  dsSTRING text;
  dsJSON::Dump(object, text, true, 3);
  dsSTRING path = dsPathJoin4(reportFolder.CStr(), ".resource");
  osFILE_HANDLE file = OpenForWriting(path.CStr());
  if (!file) return;
  bool ok = WriteAll(file, text.CStr(), text.Length());
  osFileClose(file);
  if (!ok) return;
  Log(apLOG_LEVEL_MESSAGE, "Crash dump path: %s/%s",
      apErrorCfgString("ShowErrors.MorvetResourceInfoPath", "morvet://crash-reports").CStr(), digits);
}

void ERROR_REPORT_SENDER::WriteDumpAndFiles(platCRASH_CONTEXT *crash) {
  dsSTRING dumpName = apErrorCfgString("ShowErrors.DumpFileName", "dump.dmp");
  WriteDump(crash, dsPathJoin4(reportFolder.CStr(), dumpName.CStr()).CStr());
  CopyModules(crash);
  // The saved configuration leaves out every secret (login values).
  if (apCONFIG *config = apGetConfig()) {
    dsSTRING path = dsPathJoin4(reportFolder.CStr(), "game.cfg");
    if (!apCfgWriteJsonFile(config->tree, path.CStr())) {
      ++failures;
      Progress("ERROR_REPORT_SENDER. Write %s failed", path.CStr());
    }
  }
  if (apErrorCfgBool("Telemetry.GenerateResourceName", false)) WriteResourceName();
  dsSTRING buildInfo = apErrorCfgString("Debug.BuildInfoFile", "");
  if (!buildInfo.IsEmpty()) CopyFile(buildInfo.CStr());
  dsARRAY<dsSTRING> files;
  apErrorCfgStrings("Telemetry.AdditionalCrashDumpFiles", files);
  for (const dsSTRING &file : files) CopyFile(file.CStr());
  files.Clear();
  apErrorCfgStrings("Telemetry.AdditionalSandboxCrashDumpFiles", files);
  for (const dsSTRING &file : files) CopyFile(apSandboxResolvePath(file).CStr());
  dsARRAY<CALLBACK> callbacks = afterCopy;
  for (CALLBACK callback : callbacks) callback(*this);
  if (lockFd_ >= 0) {
    static const char kUnlocked[] = "explicitly unlocked";
    platFsWriteOnce(lockFd_, kUnlocked, sizeof(kUnlocked) - 1);
    platFsClose(lockFd_);
    lockFd_ = -1;
  }
}

dsSTRING ERROR_REPORT_SENDER::ResultText() const {
  if (apErrorCfgBool("ShowErrors.DontSendCrashDump", false)) return "Sending crash dump is disabled.";
  // The folder as the system names it, for the user to find.
  std::string folder = reportFolder.IsEmpty() ? std::string() : platFsSystemPath(reportFolder.CStr());
  if (!folderReady)
    return dsSTRING::Format("Unfortunately the report folder %s isn't available, therefore crash dump hasn't been saved",
                            folder.c_str());
  if (!saved) return dsSTRING::Format("The report in %s has not been written.", folder.c_str());
  if (failures)
    return dsSTRING::Format("Your report was saved in %s, but %d of its files could not be written "
                            "(see report_sender_log.txt).",
                            folder.c_str(), failures);
  return dsSTRING::Format("Thank you.\r\nYour report has been saved in %s.", folder.c_str());
}

// ---------------------------------------------------------------------------
// Silent handler
// ---------------------------------------------------------------------------

void apSILENT_ERROR_HANDLER::Process(apERROR_RECORD &error) {
  apCallErrorCallbacks(error);
  apERROR_RECORD copy = error;
  apResolveCallstackSection(copy);
  apPrintErrorRecord(copy);
  sender_->Init(info_, copy, "");
  sender_->silent = true;
  sender_->dumpMode = apErrorCfgInt("ShowErrors.DumpMode", 1);
  apSetCrashGate(&sender_->gate);
  apGpfHandleCrash();
}

void apErrorsUseSilentHandler() {
  static apSILENT_ERROR_HANDLER *handler = new apSILENT_ERROR_HANDLER(&apGetErrorReportInfo(), &apGetErrorReportSender());
  apSetErrorHandler(handler);
}

// ---------------------------------------------------------------------------
// Report service and system report
// ---------------------------------------------------------------------------

bool apIsReportServiceRunning() {
  // The service holds the local name while it runs.
  return platLocalNameTaken("TovraApp:Morvet Daemon");
}

void apRunDxDiag(const char *path) {
  dsSTRING text = "System report\r\n";
  platSYSTEM_NAME name;
  if (platSystemName(&name))
    text += dsSTRING::Format("Operating system: %s %s %s %s\r\n", name.system, name.release, name.version, name.machine);
  // Straight from the kernel: this runs inside a crash, where less code is
  // safer.
  text += dsSTRING::Format("Processors online: %ld\r\n", static_cast<long>(platProcessorsOnline()));
  uint64_t total = 0, available = 0;
  if (platMemoryTotals(&total, &available))
    text += dsSTRING::Format("Memory: %llu MB, %llu MB available\r\n",
                             static_cast<unsigned long long>(total / (1024 * 1024)),
                             static_cast<unsigned long long>(available / (1024 * 1024)));
  text += dsSTRING::Format("Computer name: %s\r\n", osGetComputerName());
  osFILE_HANDLE file = OpenForWriting(path);
  bool ok = WriteAll(file, text.CStr(), text.Length());
  if (file) ok = osFileClose(file) && ok;
  Log(apLOG_LEVEL_DEBUG, ok ? "%s: finished, info file was created" : "%s: info file not created", "system report");
}
