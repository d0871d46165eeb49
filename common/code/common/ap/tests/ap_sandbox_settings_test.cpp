// The sandbox folder and "sandbox.json": repaired loads with their messages,
// saving, folder names from the command line and the guarded erase.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/log_capture.h"
#include "common/ap/os/ap_os_file.h"
#include "common/ap/paths/ap_sandbox_settings.h"
#include "testing/test_temp_dir.h"

namespace {

class ApSandbox : public LogFixture {
protected:
  void SetUp() override {
    const char *old = getenv("XDG_DATA_HOME");
    hadXdg = old != nullptr;
    if (old) oldXdg = old;
    setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    ASSERT_TRUE(apSandboxSetFolderName("Tovra/QDM"));
    apSandboxSetVersionSetting(0);
    apSandboxSetConfigName("");
    apSandboxSetEnabled(true);
    Start();
  }
  void TearDown() override {
    if (hadXdg) {
      setenv("XDG_DATA_HOME", oldXdg.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    apSandboxSetFolderName("Tovra/QDM");  // a test may have named another
    LogFixture::TearDown();
  }
  std::vector<std::string> SandboxMessages() {
    apLogUpdateIfReady();
    std::vector<std::string> out;
    for (const CapturedRecord &r : capture->records)
      if (r.category == "ap/sandbox") out.push_back(r.text);
    return out;
  }
  std::string Dump(const dsJSON &v) {
    dsSTRING s;
    dsJSON::Dump(v, s, false, 0);
    return s.CStr();
  }
  qdmtest::TempDir dir;
  bool hadXdg = false;
  std::string oldXdg;
};

TEST_F(ApSandbox, LoadRepairsBadDocumentsWithTheirMessagesInOrder) {
  struct Case { const char *file; const char *document; std::vector<std::string> messages; } cases[] = {
      {nullptr, R"({"version":0,"config":""})", {"sandbox.json wasn't found"}},
      {R"({"version": "3"})", R"({"version":0,"config":""})",
       {"Bad sandbox.json data. 'version' must be integer", "Bad sandbox.json data. 'config' must be string"}},
      {"[]", R"({"version":0,"config":""})", {"Bad sandbox.json data"}},
      {"{not json", R"({"version":0,"config":""})", {"Bad sandbox.json data"}},
      {R"({"version": 2, "config": "x", "extra": 1})", R"({"version":2,"config":"x","extra":1})", {}},
  };
  for (const Case &c : cases) {
    apLogUpdateIfReady();
    capture->records.clear();
    std::string path = dir.File("Tovra/QDM/sandbox.json");
    unlink(path.c_str());
    if (c.file) {
      ASSERT_TRUE(dir.Write("Tovra/QDM/sandbox.json", c.file));
    }
    EXPECT_EQ(Dump(apSandboxLoad()), c.document) << (c.file ? c.file : "<missing>");
    EXPECT_EQ(SandboxMessages(), c.messages) << (c.file ? c.file : "<missing>");
  }
}

TEST_F(ApSandbox, SaveWritesVersionAndConfiguration) {
  ASSERT_TRUE(osCreateDirectoryTree(dir.File("Tovra/QDM").c_str()));
  apSandboxSetVersionSetting(4);
  apSandboxSetConfigName("game.ps");
  apSandboxSave();
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  dsJSON doc = apSandboxLoad();
  EXPECT_EQ(doc.Get("version").GetInt(), 4);
  EXPECT_EQ(std::string(doc.Get("config").GetString().CStr()), std::string(cwd) + "/game.ps");
  EXPECT_TRUE(SandboxMessages().empty());

  // A name that is not UTF-8 (any bytes make a file name here) is still
  // written as text the reader takes, its bad bytes replaced.
  apSandboxSetConfigName("caf\xe9/\x90.ps");
  apSandboxSave();
  doc = apSandboxLoad();
  EXPECT_EQ(std::string(doc.Get("config").GetString().CStr()), std::string(cwd) + "/caf\xEF\xBF\xBD/\xEF\xBF\xBD.ps");
  EXPECT_TRUE(SandboxMessages().empty());
}

TEST_F(ApSandbox, FolderNamesMustStayInsideTheUsersFolder) {
  const char *refused[] = {"", "/etc", "\\abs", "../elsewhere", "a/../../b", "C:\\x", "..", ".", "a\\..\\.."};
  for (const char *name : refused) {
    EXPECT_FALSE(apSandboxSetFolderName(name)) << name;
    EXPECT_EQ(std::string(apSandboxGetFolder().CStr()), dir.Path() + "/Tovra/QDM") << name;
  }
  EXPECT_FALSE(apSandboxSetFolderName(nullptr));
  EXPECT_TRUE(apSandboxSetFolderName("Tovra/QDM_test"));
  EXPECT_EQ(std::string(apSandboxResolvePath("a.txt").CStr()), dir.Path() + "/Tovra/QDM_test/a.txt");
  EXPECT_EQ(SandboxMessages().size(), 10u);
  apSandboxSetEnabled(false);
  capture->records.clear();
  apSandboxResolvePath("b.txt");
  EXPECT_EQ(SandboxMessages(), std::vector<std::string>{"Attempt to use sandbox when it is disabled for path 'b.txt'"});
}

TEST_F(ApSandbox, EraseRefusesRootsAndNeverFollowsLinks) {
  for (const char *path : {"", "/", "//", "/./", "C:\\", "C:"}) EXPECT_FALSE(apSandboxErase(path)) << path;
  EXPECT_FALSE(apSandboxErase(nullptr));

  ASSERT_TRUE(dir.Write("outside/precious.txt", "keep me"));
  ASSERT_TRUE(dir.Write("Tovra/QDM/cache/file.bin", "x"));
  ASSERT_EQ(symlink(dir.File("outside").c_str(), dir.File("Tovra/QDM/link").c_str()), 0);
  ASSERT_TRUE(apSandboxErase(dir.File("Tovra/QDM").c_str()));
  struct stat st;
  EXPECT_EQ(lstat(dir.File("Tovra/QDM/link").c_str(), &st), -1);
  EXPECT_EQ(lstat(dir.File("Tovra/QDM/cache").c_str(), &st), -1);
  EXPECT_EQ(dir.Read("outside/precious.txt"), "keep me");
  EXPECT_EQ(stat(dir.File("Tovra/QDM").c_str(), &st), 0);  // the folder itself stays
}

TEST_F(ApSandbox, PrepareErasesOnlyWhenTheVersionChanges) {
  ASSERT_TRUE(dir.Write("Tovra/QDM/user.txt", "data"));
  ASSERT_TRUE(apSandboxPrepare());  // no file yet: written, nothing erased
  EXPECT_EQ(dir.Read("Tovra/QDM/user.txt"), "data");
  EXPECT_EQ(apSandboxLoad().Get("version").GetInt(), 0);

  ASSERT_TRUE(apSandboxPrepare());
  EXPECT_EQ(dir.Read("Tovra/QDM/user.txt"), "data");

  apSandboxSetVersionSetting(1);
  ASSERT_TRUE(apSandboxPrepare());
  struct stat st;
  EXPECT_EQ(stat(dir.File("Tovra/QDM/user.txt").c_str(), &st), -1);
  EXPECT_EQ(apSandboxLoad().Get("version").GetInt(), 1);
}

}  // namespace
