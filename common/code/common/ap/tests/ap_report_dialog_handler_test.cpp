// The dialog error handler: a handler made before the report info existed
// cannot send, and "Debug.SendCrashImmediately" sends as the dialog opens,
// without the report-service question.
#include "ap_report_dialog_fixture.h"
#include "common/ap/config/ap_config.h"
#include "common/ds/ds_json.h"
#include "common/ap/errors/ap_assert.h"
#include "common/ap/errors/ap_error_entry.h"
#include "common/ap/errors/ap_gpf_pc.h"
#include "common/ap/errors/ap_report_dialog.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A front end that notes what the dialog offered and closes it.
class NOTING_UI : public apCRASH_DIALOG_UI {
public:
  void Run(apCRASH_DIALOG &dialog) override {
    ran = true;
    sendEnabled = dialog.SendEnabled();
    commentRequired = dialog.commentRequired;
    project = dialog.ProjectText().CStr();
    dialog.Send("a comment");
    doneAfterSend = dialog.Done();
    dialog.Close();
  }
  bool AskYesNo(const char *, const char *) override {
    ++questions;
    return answer;
  }
  void ShowMessage(const char *, const char *) override {}
  void SetClipboard(const char *) override {}
  dsSTRING ChooseFolder(const char *) override { return dsSTRING(); }

  bool ran = false, sendEnabled = true, commentRequired = true, doneAfterSend = true, answer = true;
  int questions = 0;
  std::string project = "unset";
};

class ApDialogHandler : public ReportDialogFixture<NOTING_UI> {
protected:
  void Apply(const char *json) {
    dsJSON_ERROR error;
    apCfgApplyJson(dsJSON::Parse(json, &error), "game.cfg", nullptr);
  }
};

}  // namespace

TEST_F(ApDialogHandler, WithoutReportInfoSendIsOffAndNoCommentIsRequired) {
  Apply(R"({"Debug":{"CrashCommentRequired":true}})");
  apGetErrorReportInfo() = info;  // filled, but this handler was made without it
  apCRASH_GATE *gateBefore = apGetCrashGate();
  apDIALOG_ERROR_HANDLER handler(nullptr);
  apERROR_RECORD record;
  record.message = "early crash";
  handler.Process(record);
  apSetCrashGate(gateBefore);

  ASSERT_TRUE(ui.ran);
  EXPECT_FALSE(ui.sendEnabled);
  EXPECT_FALSE(ui.commentRequired);
  EXPECT_EQ(ui.project, "");
  EXPECT_FALSE(ui.doneAfterSend);  // Send did nothing: the dialog stayed
  EXPECT_EQ(ui.questions, 0);
}

TEST_F(ApDialogHandler, SendCrashImmediatelySkipsTheServiceQuestion) {
  // Declining the question would keep the report; the immediate send never
  // asks it, so the report folder appears without the front end's help.
  ui.answer = false;
  EXPECT_EXIT(
      {
        Apply(R"({"Debug":{"SendCrashImmediately":true}})");
        apGetErrorReportInfo() = info;
        apErrorsInit();
        apFatalError(apLOCATION(""), "sent at once");
      },
      ::testing::ExitedWithCode(255), "Your report has been saved in ");
  std::vector<std::string> folders;
  if (DIR *d = opendir(dir.File("Dumps/qdm").c_str())) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.') folders.push_back(e->d_name);
    closedir(d);
  }
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_NE(dir.Read("Dumps/qdm/" + folders[0] + "/description.txt").find("Message: sent at once"),
            std::string::npos);
}
