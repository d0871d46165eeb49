// The report dialog's logic: what it shows for an error record (project,
// message, file, line, condition, the section list and the selected
// section's text), and its actions Copy, Resolve callstack, Send, Save and
// Close. The window itself is a front end (apCRASH_DIALOG_UI) that the
// window layer installs; without one the dialog sends the report at once.
#pragma once

#include <cstdint>

#include "common/ap/errors/ap_error_entry.h"
#include "common/ap/errors/ap_gpf_pc.h"

class apCRASH_DIALOG;

/*
  apCRASH_DIALOG_UI: the dialog's window and the desktop services it asks
  for. Run shows the dialog and calls its actions until one of them ends it.
*/
class apCRASH_DIALOG_UI {
public:
  virtual ~apCRASH_DIALOG_UI() = default;
  virtual void Run(apCRASH_DIALOG &dialog) = 0;
  // Yes/No question; true for Yes.
  virtual bool AskYesNo(const char *caption, const char *text) = 0;
  virtual void ShowMessage(const char *caption, const char *text) = 0;
  virtual void SetClipboard(const char *text) = 0;
  // Empty when the user chose no folder.
  virtual dsSTRING ChooseFolder(const char *title) = 0;
};
void apCrashDialogSetUi(apCRASH_DIALOG_UI *ui);
apCRASH_DIALOG_UI *apCrashDialogGetUi();

/*
  apCRASH_DIALOG: one run of the dialog for one record.
*/
class apCRASH_DIALOG {
public:
  // Without report info Send is disabled, no comment is required and the
  // project line stays empty; processWideInfo (when given) is what Save
  // then describes the process by.
  apCRASH_DIALOG(const apERROR_RECORD &record, apERROR_REPORT_INFO *info,
                 apERROR_REPORT_INFO *processWideInfo = nullptr);

  // What the dialog shows
  dsSTRING ProjectText() const;
  dsSTRING LineText() const;  // empty without a file
  int32_t SectionCount() const { return listed_.Length(); }
  const dsSTRING &SectionName(int32_t index) const;
  int32_t Selected() const { return selected_; }
  void Select(int32_t index);
  dsSTRING SelectedText() const;
  bool SendEnabled() const { return sendEnabled_; }
  bool ResolveEnabled() const { return resolveEnabled_; }
  bool WarningIconShown() const;
  const dsSTRING &CommentStatus() const { return commentStatus_; }
  bool Done() const { return done_; }

  // Actions. Send and Save end the process once they have started writing;
  // they come back only when the dialog stays open (comment missing, no
  // folder, the warning declined, or already done).
  void Copy();
  void ResolveCallstack();
  void Send(const char *comment);
  // Send as "Debug.SendCrashImmediately" runs it when the dialog opens:
  // without asking about the report service.
  void SendWithoutServiceCheck(const char *comment);
  void Save(const char *comment);
  void Close();

  apERROR_RECORD record;
  apERROR_REPORT_INFO *info;
  bool commentRequired = false;

private:
  struct LISTED {
    dsSTRING name;
    int32_t section;
  };
  dsARRAY<LISTED> listed_;
  int32_t selected_ = -1;
  bool sendEnabled_ = false;
  bool resolveEnabled_ = true;
  bool done_ = false;
  bool withReportInfo_ = false;
  dsSTRING commentStatus_;

  void SendReport(const char *comment, bool checkService);
};

/*
  apCRASH_DUMP_HANDLER_SAVE: the gate of the dialog's Save: writes the crash
  dump to the chosen path.
*/
class apCRASH_DUMP_HANDLER_SAVE : public apONE_SHOT_CRASH_GATE {
public:
  dsSTRING dumpPath;

protected:
  void HandleFirstCrash(platCRASH_CONTEXT *info) override;
};
apCRASH_DUMP_HANDLER_SAVE &apGetSaveGate();

/*
  apDIALOG_ERROR_HANDLER: the error handler that shows the dialog. Without
  report info Send is disabled and the gate does nothing.
*/
class apDIALOG_ERROR_HANDLER : public apERROR_HANDLER {
public:
  explicit apDIALOG_ERROR_HANDLER(apERROR_REPORT_INFO *info) : info_(info) {}
  void Process(apERROR_RECORD &record) override;
  void OnNestedError(const apERROR_RECORD &record) override;

private:
  apERROR_REPORT_INFO *info_;
};

// Makes the dialog handler (with the process's report info) current.
void apErrorsUseDialogHandler();

/*
  apREPORT_SECTION_PANEL: a panel the dialog's front end shows for one
  section in place of its plain text (the script call stack's panel links
  to the editor tool). A panel this platform cannot show says so; the front
  end then shows the section's text as it is.
*/
class apREPORT_SECTION_PANEL {
public:
  virtual ~apREPORT_SECTION_PANEL() = default;
  virtual bool IsAvailable() const = 0;
  // One line for the front end: what the panel offers, or why it is absent.
  virtual dsSTRING StatusText() const = 0;
  virtual void SetText(const dsARRAY<dsSTRING> &lines) = 0;
};
typedef apREPORT_SECTION_PANEL *(*apREPORT_PANEL_FACTORY)();
// One factory per section name; a later registration replaces the earlier.
void apReportRegisterPanel(const char *section, apREPORT_PANEL_FACTORY factory);
void apReportUnregisterPanel(const char *section);
// A new panel for the section (the caller owns it), or null when none is
// registered.
apREPORT_SECTION_PANEL *apReportMakePanel(const char *section);
