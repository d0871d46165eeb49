// The report writer: one report folder per crash under the dumps root with
// the error texts, the crash dump, the faulting module and the executable,
// the saved configuration, extra files and a system report; and the silent
// error handler that uses it without asking anyone.
#pragma once

#include <cstdint>

#include "common/ap/errors/ap_error_entry.h"
#include "common/ap/errors/ap_gpf_pc.h"

class ERROR_REPORT_SENDER;

/*
  ERROR_REPORT_SENDER_GATE: makes writing the report one-shot across threads;
  a second crash while writing ends the process at once.
*/
class ERROR_REPORT_SENDER_GATE : public apONE_SHOT_CRASH_GATE {
public:
  explicit ERROR_REPORT_SENDER_GATE(ERROR_REPORT_SENDER *sender) : sender_(sender) {}

protected:
  void HandleFirstCrash(platCRASH_CONTEXT *info) override;

private:
  ERROR_REPORT_SENDER *sender_;
};

/*
  ERROR_REPORT_SENDER: the process-wide report writer. Init prepares the
  folder and the progress log; Send (through the gate) writes the report.
  Every file it cannot write is said in the progress log and in the result,
  which never claims a report that is not on disk.
*/
class ERROR_REPORT_SENDER {
public:
  typedef void (*CALLBACK)(ERROR_REPORT_SENDER &sender);

  ERROR_REPORT_SENDER();
  virtual ~ERROR_REPORT_SENDER() = default;
  virtual bool Init(const apERROR_REPORT_INFO *info, const apERROR_RECORD &record, const char *comment);
  virtual void Send(platCRASH_CONTEXT *info);

  // Steps, public for the dialog and the tests
  void SaveReport(platCRASH_CONTEXT *info);
  void WriteTexts();
  void WriteDumpAndFiles(platCRASH_CONTEXT *info);
  bool WriteDump(platCRASH_CONTEXT *info, const char *path);
  void CopyModules(platCRASH_CONTEXT *info);
  bool CopyFile(const char *source);
  void WriteResourceName();
  // The text the user is shown at the end (also the progress log's last line).
  dsSTRING ResultText() const;
  void Progress(const char *format, ...) __attribute__((format(printf, 2, 3)));

  const apERROR_REPORT_INFO *info = nullptr;
  apERROR_RECORD record;
  dsSTRING comment;
  dsSTRING reportFolder;
  dsSTRING workspace;
  ERROR_REPORT_SENDER_GATE gate;
  bool folderReady = false;
  bool silent = false;
  int32_t dumpMode = 1;
  dsSTRING errorText;
  // Files of the report that could not be written; the result says so.
  int32_t failures = 0;
  bool saved = false;
  dsARRAY<CALLBACK> afterCopy;
  dsARRAY<CALLBACK> afterSend;

private:
  int progressFd_ = -1;
  int lockFd_ = -1;
};

ERROR_REPORT_SENDER &apGetErrorReportSender();

/*
  apSILENT_ERROR_HANDLER: writes the report without a dialog (servers and
  "ShowErrors.CrashHandlerSilentMode").
*/
class apSILENT_ERROR_HANDLER : public apERROR_HANDLER {
public:
  apSILENT_ERROR_HANDLER(apERROR_REPORT_INFO *info, ERROR_REPORT_SENDER *sender) : info_(info), sender_(sender) {}
  void Process(apERROR_RECORD &record) override;

private:
  apERROR_REPORT_INFO *info_;
  ERROR_REPORT_SENDER *sender_;
};

// Makes the silent handler current.
void apErrorsUseSilentHandler();

// "<application>_YYYY_MM_DD_hh_mm_ss_pid<pid>" in local time.
dsSTRING apMakeReportFolderName(const char *application);

// The report service (a separate program of the maker) holds the abstract
// socket "TovraApp:Morvet Daemon" while it runs; this only tests for it.
bool apIsReportServiceRunning();
// Writes the system report that takes DxDiag's place into path.
void apRunDxDiag(const char *path);
