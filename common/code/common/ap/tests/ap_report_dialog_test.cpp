// The report dialog driven headless: what it shows, Copy, the comment rule,
// the service warning, and Send and Save ending forked children with their
// files.
#include "ap_report_dialog_fixture.h"
#include "common/ap/config/ap_config.h"
#include "common/ds/ds_json.h"
#include "common/ap/errors/ap_assert.h"
#include "common/ap/errors/ap_error_entry.h"
#include "common/ap/errors/ap_gpf_pc.h"
#include "common/ap/errors/ap_report_dialog.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "platform/crash/plat_crash_dump.h"

#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class FLAGGED : public apERROR_LOG_SOURCE {
public:
  FLAGGED(const char *name, int32_t flags) : name_(name), flags_(flags) {}
  dsSTRING GetTitle() const override { return name_; }
  dsSTRING GetKey() const override { return name_; }
  int32_t GetFlags() const override { return flags_; }

private:
  const char *name_;
  int32_t flags_;
};

FLAGGED g_callstack("callstack", 35), g_scene("scene name", 17), g_json("kvl callstack JSON", 8),
    g_history("asserts history", 15);

apERROR_RECORD Record() {
  apERROR_RECORD record;
  record.message = "it broke";
  record.file = "src/x.cpp";
  record.line = 21;
  record.condition = "n > 0";
  auto add = [&record](const char *name, FLAGGED *source, std::vector<const char *> lines) {
    apERROR_LOG_ENTRY section;
    section.name = name;
    section.source = source;
    for (const char *line : lines) section.lines.Add(dsSTRING(line));
    record.sections.Add(section);
  };
  add("scene name", &g_scene, {"level_01"});
  add("callstack", &g_callstack, {"hint one", "hint two"});
  add("kvl callstack JSON", &g_json, {"{}"});
  add("asserts history", &g_history, {"Occurred asserts info, oldest on top", "[1]: a.cpp(1): c: m"});
  return record;
}

// A front end that runs a script and answers the dialog's questions.
class SCRIPTED_UI : public apCRASH_DIALOG_UI {
public:
  void Run(apCRASH_DIALOG &dialog) override {
    if (script) script(dialog);
  }
  bool AskYesNo(const char *caption, const char *text) override {
    asked.push_back(std::string(caption) + ": " + text);
    return answer;
  }
  void ShowMessage(const char *caption, const char *) override { shown.push_back(caption); }
  void SetClipboard(const char *text) override { clipboard = text; }
  dsSTRING ChooseFolder(const char *) override { return dsSTRING(folder.c_str()); }

  std::function<void(apCRASH_DIALOG &)> script;
  bool answer = true;
  std::vector<std::string> asked, shown;
  std::string clipboard, folder;
};

using ApReportDialog = ReportDialogFixture<SCRIPTED_UI>;

}  // namespace

TEST_F(ApReportDialog, ShowsTheRecordAndListsSectionsByName) {
  apCRASH_DIALOG dialog(Record(), &info);
  EXPECT_STREQ(dialog.ProjectText().CStr(), "qdm RetailFerrox");
  EXPECT_STREQ(dialog.LineText().CStr(), "21");
  EXPECT_TRUE(dialog.SendEnabled());
  EXPECT_TRUE(dialog.ResolveEnabled());
  // Listed: flag 1, and the call stack whatever its flags; sorted by name.
  std::vector<std::string> names;
  for (int32_t i = 0; i < dialog.SectionCount(); ++i) names.push_back(dialog.SectionName(i).CStr());
  EXPECT_EQ(names, (std::vector<std::string>{"asserts history", "callstack", "scene name"}));
  EXPECT_EQ(dialog.Selected(), 1);
  EXPECT_STREQ(dialog.SelectedText().CStr(), "hint one\r\nhint two\r\n");
  dialog.Select(2);
  EXPECT_STREQ(dialog.SelectedText().CStr(), "level_01\r\n");
  dialog.Copy();
  EXPECT_EQ(ui.clipboard, apFormatErrorRecord(dialog.record, 2).CStr());
  EXPECT_THAT(ui.clipboard, ::testing::HasSubstr("asserts history\r\nOccurred asserts info"));

  apCRASH_DIALOG anonymous(Record(), nullptr);
  EXPECT_FALSE(anonymous.SendEnabled());
  EXPECT_STREQ(anonymous.ProjectText().CStr(), "");
  anonymous.Send("ignored");
  EXPECT_FALSE(anonymous.Done());
}

TEST_F(ApReportDialog, SendStaysOpenForAMissingCommentOrADeclinedWarning) {
  dsJSON_ERROR error;
  apCfgApplyJson(dsJSON::Parse(R"({"Debug":{"CrashCommentRequired":true}})", &error), "game.cfg", nullptr);
  apCRASH_DIALOG dialog(Record(), &info);
  EXPECT_TRUE(dialog.commentRequired);
  ui.answer = false;
  dialog.Send("");
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_THAT(ui.asked[0], ::testing::StartsWith("Morvet Warning: WARNING: Report will NOT be sent"));
  EXPECT_STREQ(dialog.CommentStatus().CStr(), "");
  ui.answer = true;
  dialog.Send("");
  EXPECT_STREQ(dialog.CommentStatus().CStr(), "!!!Comment must not be empty!!!");
  EXPECT_FALSE(dialog.Done());
  // No folder chosen: Save stays too.
  dialog.Save("note");
  EXPECT_FALSE(dialog.Done());
}

TEST_F(ApReportDialog, SendWritesTheReportWithTheComment) {
  EXPECT_EXIT(
      {
        apGetErrorReportInfo() = info;
        apErrorsInit();
        ui.script = [](apCRASH_DIALOG &dialog) { dialog.Send("it happened while loading"); };
        apFatalError(apLOCATION(""), "dialog send");
      },
      ::testing::ExitedWithCode(255), "Your report has been saved in ");
  std::string base = dir.File("Dumps/qdm");
  DIR *d = opendir(base.c_str());
  ASSERT_NE(d, nullptr);
  std::string folder;
  while (dirent *e = readdir(d))
    if (e->d_name[0] != '.') folder = e->d_name;
  closedir(d);
  std::string description = dir.Read("Dumps/qdm/" + folder + "/description.txt");
  EXPECT_THAT(description, ::testing::HasSubstr("Comment: it happened while loading \r\n"));
  EXPECT_THAT(description, ::testing::HasSubstr("Message: dialog send"));
}

TEST_F(ApReportDialog, SaveWritesTheTextsOneFilePerSectionAndTheDump) {
  ui.folder = dir.Path();
  EXPECT_EXIT(
      {
        apGetErrorReportInfo() = info;
        apErrorsInit();
        ui.script = [](apCRASH_DIALOG &dialog) { dialog.Save("my note"); };
        apFatalError(apLOCATION(""), "dialog save");
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_THAT(dir.Read("general_info.txt"), ::testing::HasSubstr("Comment: my note \r\n"));
  EXPECT_THAT(dir.Read("callstack.txt"), ::testing::HasSubstr("SaveWritesTheTextsOneFilePerSectionAndTheDump"));
  platCRASH_DUMP dump;
  ASSERT_TRUE(platReadCrashDump(dir.File("full_dump.dmp").c_str(), &dump, nullptr));
  EXPECT_TRUE(dump.complete);
  EXPECT_EQ(dump.signal, SIGSEGV);
}
