// The report dialog's logic, its save gate and the dialog error handler.
#include "common/ap/errors/ap_report_dialog.h"

#include "common/ap/services/ap_hooks.h"
#include "common/ap/os/ap_os_file.h"
#include "common/ap/errors/ap_assert.h"
#include "common/ap/errors/ap_report_sender.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "common/ds/ds_path_helpers.h"
#include "platform/crash/plat_crash.h"
#include "platform/crash/plat_crash_dump.h"
#include "platform/fs/plat_fs_path.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::atomic<apCRASH_DIALOG_UI *> s_ui{nullptr};

const char kServiceWarning[] =
    "WARNING: Report will NOT be sent cause Morvet service is stopped.\n"
    "If you can't start it or it doesn't work\n"
    "please ask for help in \"Tovra tech questions\" chat or\n"
    "push your help request on Start page.\n\n"
    "Do you want to continue anyway?";

/*
  The gate of a dialog without report info: nothing to write.
*/
class NULL_GATE : public apCRASH_GATE {
public:
  void HandleCrash(platCRASH_CONTEXT *) override {}
};

bool WriteText(const dsSTRING &path, const dsSTRING &text) {
  osFILE_HANDLE file = osFileOpen(path.CStr(), osFILE_WRITE | osFILE_CREATE);
  if (!file) return false;
  bool ok = osFileWrite(file, text.CStr(), text.Length()) == text.Length();
  return osFileClose(file) && ok;
}

}  // namespace

void apCrashDialogSetUi(apCRASH_DIALOG_UI *ui) { s_ui.store(ui); }
apCRASH_DIALOG_UI *apCrashDialogGetUi() { return s_ui.load(); }

// ---------------------------------------------------------------------------
// Dialog
// ---------------------------------------------------------------------------

apCRASH_DIALOG::apCRASH_DIALOG(const apERROR_RECORD &error, apERROR_REPORT_INFO *reportInfo,
                               apERROR_REPORT_INFO *processWideInfo)
    : record(error), info(reportInfo ? reportInfo : processWideInfo) {
  withReportInfo_ = reportInfo != nullptr;
  sendEnabled_ = withReportInfo_;
  if (withReportInfo_) commentRequired = apErrorCfgBool("Debug.CrashCommentRequired", false);
  resolveEnabled_ = apErrorCfgBool("ShowErrors.AssertCallstackOnDemand", true);
  // Sections listed in the dialog, and the call stack in any case, sorted by
  // name.
  for (int32_t i = 0; i < record.sections.Length(); ++i) {
    const apERROR_LOG_ENTRY &section = record.sections[i];
    uint32_t flags = section.source ? static_cast<uint32_t>(section.source->GetFlags()) : 0;
    if (!(flags & apERROR_SECTION_DIALOG) && section.name != "callstack") continue;
    int32_t at = 0;
    while (at < listed_.Length() && listed_[at].name < dsSTRING_REF(section.name)) ++at;
    listed_.Insert(at, LISTED{section.name, i});
  }
  for (int32_t i = 0; i < listed_.Length(); ++i)
    if (listed_[i].name == "callstack") selected_ = i;
}

dsSTRING apCRASH_DIALOG::ProjectText() const {
  if (!withReportInfo_) return dsSTRING();
  return dsSTRING::Format("%s %s", info->appName.CStr(), info->buildLabel.CStr());
}

dsSTRING apCRASH_DIALOG::LineText() const {
  if (record.file.IsEmpty()) return dsSTRING();
  return dsSTRING::Format("%u", static_cast<unsigned>(record.line));
}

const dsSTRING &apCRASH_DIALOG::SectionName(int32_t index) const { return listed_[index].name; }

void apCRASH_DIALOG::Select(int32_t index) {
  if (index >= 0 && index < listed_.Length()) selected_ = index;
}

dsSTRING apCRASH_DIALOG::SelectedText() const {
  dsSTRING text;
  if (selected_ < 0) return text;
  for (const dsSTRING &line : record.sections[listed_[selected_].section].lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

bool apCRASH_DIALOG::WarningIconShown() const { return !apIsReportServiceRunning(); }

void apCRASH_DIALOG::Copy() {
  if (apCRASH_DIALOG_UI *ui = apCrashDialogGetUi())
    ui->SetClipboard(apFormatErrorRecord(record, apERROR_SECTION_CLIPBOARD).CStr());
}

void apCRASH_DIALOG::ResolveCallstack() {
  if (!apResolveCallstackSection(record)) return;
  for (int32_t i = 0; i < listed_.Length(); ++i) {
    if (std::strncmp(listed_[i].name.CStr(), "callstack", 9) != 0) continue;
    selected_ = i;
    break;
  }
  resolveEnabled_ = false;
}

void apCRASH_DIALOG::Send(const char *comment) { SendReport(comment, true); }

void apCRASH_DIALOG::SendWithoutServiceCheck(const char *comment) { SendReport(comment, false); }

void apCRASH_DIALOG::SendReport(const char *comment, bool checkService) {
  if (!sendEnabled_) return;
  if (checkService && !apIsReportServiceRunning()) {
    apCRASH_DIALOG_UI *ui = apCrashDialogGetUi();
    if (ui && !ui->AskYesNo("Morvet Warning", kServiceWarning)) return;
  }
  if (commentRequired && (!comment || !*comment)) {
    commentStatus_ = "!!!Comment must not be empty!!!";
    return;
  }
  if (done_) return;
  done_ = true;
  apResolveCallstackSection(record);
  apPrintErrorRecord(record);
  ERROR_REPORT_SENDER &sender = apGetErrorReportSender();
  if (!sender.Init(info, record, comment)) {
    if (apCRASH_DIALOG_UI *ui = apCrashDialogGetUi()) ui->ShowMessage("Send report error", sender.errorText.CStr());
  }
  apSetCrashGate(&sender.gate);
  apGpfHandleCrash();
}

void apCRASH_DIALOG::Save(const char *comment) {
  apCRASH_DIALOG_UI *ui = apCrashDialogGetUi();
  dsSTRING folder = ui ? ui->ChooseFolder("Choose save directory") : dsSTRING();
  if (folder.IsEmpty() || done_) return;
  done_ = true;
  apResolveCallstackSection(record);
  // Files that cannot be written are named to the user before the dump is
  // taken, so that a half-saved report is never mistaken for a whole one.
  dsSTRING failed;
  dsSTRING description = apFormatErrorDescription(info ? *info : apERROR_REPORT_INFO(), record, comment);
  dsSTRING path = dsPathJoin4(folder.CStr(), "general_info.txt");
  if (!WriteText(path, description)) failed += dsSTRING::Format("%s\n", path.CStr());
  for (const apERROR_LOG_ENTRY &section : record.sections) {
    dsSTRING text;
    for (const dsSTRING &line : section.lines) {
      text += line;
      text += "\r\n";
    }
    path = dsPathJoin4(folder.CStr(), (section.name + ".txt").CStr());
    if (!WriteText(path, text)) failed += dsSTRING::Format("%s\n", path.CStr());
  }
  if (!failed.IsEmpty() && ui) ui->ShowMessage("Save report error", (dsSTRING("These files could not be written:\n") + failed).CStr());
  apCRASH_DUMP_HANDLER_SAVE &gate = apGetSaveGate();
  gate.dumpPath = dsPathJoin4(folder.CStr(), "full_dump.dmp");
  apSetCrashGate(&gate);
  apGpfHandleCrash();
}

void apCRASH_DIALOG::Close() { done_ = true; }

// ---------------------------------------------------------------------------
// Save gate
// ---------------------------------------------------------------------------

apCRASH_DUMP_HANDLER_SAVE &apGetSaveGate() {
  static apCRASH_DUMP_HANDLER_SAVE *gate = new apCRASH_DUMP_HANDLER_SAVE();
  return *gate;
}

void apCRASH_DUMP_HANDLER_SAVE::HandleFirstCrash(platCRASH_CONTEXT *info) {
  apLogText(apLOG_LEVEL_MESSAGE, "engine/error_report", "apCRASH_DUMP_HANDLER_SAVE. crash_dump_write_start");
  int32_t error = 0;
  if (!platWriteCrashDump(platFsSystemPath(dumpPath.CStr()).c_str(), *info, "", &error)) {
    dsSTRING text = dsSTRING::Format("The crash dump %s could not be written: %s", dumpPath.CStr(), std::strerror(error));
    apLogText(apLOG_LEVEL_ERROR, "engine/error_report", text.CStr());
    if (apCRASH_DIALOG_UI *ui = apCrashDialogGetUi()) ui->ShowMessage("Save report error", text.CStr());
  }
}

// ---------------------------------------------------------------------------
// Handler
// ---------------------------------------------------------------------------

void apDIALOG_ERROR_HANDLER::Process(apERROR_RECORD &error) {
  apCallErrorCallbacks(error);
  // A handler made before start-up filled the report info (a crash during
  // start-up) cannot send: Save still describes the process as it stands.
  apCRASH_DIALOG dialog(error, info_, &apGetErrorReportInfo());
  if (!info_) {
    static NULL_GATE nullGate;
    apSetCrashGate(&nullGate);
  }
  apCRASH_DIALOG_UI *ui = apCrashDialogGetUi();
  if (ui && apErrorCfgBool("Debug.SendCrashImmediately", false)) {
    // Ends the process unless the dialog has to stay (a comment required).
    dialog.SendWithoutServiceCheck("");
  }
  if (ui) {
    ui->Run(dialog);
    return;
  }
  // Nobody to ask (no window layer, a server, a test): the report is sent
  // as it would be with an empty comment, rather than lost.
  dialog.Send("");
}

void apDIALOG_ERROR_HANDLER::OnNestedError(const apERROR_RECORD &record) {
  dsSTRING text = dsSTRING::Format(
      "Assert during exception handling happened.\nPlease report to engine or tools department.\n"
      "message: %s\ncondition: %s\nfile: %s line: %d",
      record.message.CStr(), record.condition.CStr(), record.file.CStr(), record.line);
  std::fprintf(stderr, "Tovra Assert: %s\n", text.CStr());
  if (apCRASH_DIALOG_UI *ui = apCrashDialogGetUi()) ui->ShowMessage("Tovra Assert", text.CStr());
  apCrashExit();
}

void apErrorsUseDialogHandler() {
  static apDIALOG_ERROR_HANDLER *handler = new apDIALOG_ERROR_HANDLER(&apGetErrorReportInfo());
  apSetErrorHandler(handler);
}

// ---------------------------------------------------------------------------
// Section panels
// ---------------------------------------------------------------------------

namespace {
struct PANEL_ENTRY {
  dsSTRING section;
  apREPORT_PANEL_FACTORY factory;
};
std::mutex g_panelLock;
dsARRAY<PANEL_ENTRY> &Panels() {
  static dsARRAY<PANEL_ENTRY> panels;
  return panels;
}
}  // namespace

void apReportRegisterPanel(const char *section, apREPORT_PANEL_FACTORY factory) {
  if (!section || !factory) return;
  std::lock_guard<std::mutex> guard(g_panelLock);
  for (PANEL_ENTRY &e : Panels())
    if (std::strcmp(e.section.CStr(), section) == 0) {
      e.factory = factory;
      return;
    }
  Panels().Add(PANEL_ENTRY{dsSTRING(section), factory});
}

void apReportUnregisterPanel(const char *section) {
  if (!section) return;
  std::lock_guard<std::mutex> guard(g_panelLock);
  for (int32_t i = 0; i < Panels().Length(); ++i)
    if (std::strcmp(Panels()[i].section.CStr(), section) == 0) {
      Panels().RemoveAt(i);
      return;
    }
}

apREPORT_SECTION_PANEL *apReportMakePanel(const char *section) {
  if (!section) return nullptr;
  apREPORT_PANEL_FACTORY factory = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_panelLock);
    for (const PANEL_ENTRY &e : Panels())
      if (std::strcmp(e.section.CStr(), section) == 0) factory = e.factory;
  }
  return factory ? factory() : nullptr;
}
