// Sandbox start-up: where the folder lands for each root form, the version
// wipe that only touches a folder we prepared, the disabled sandbox, and the
// profile storage files.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "ap_cfg_test_util.h"
#include "common/ap/os/ap_os_file.h"
#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/paths/ap_sandbox.h"
#include "testing/test_temp_dir.h"

namespace {

class SandboxTest : public CfgFixture {
protected:
  void SetUp() override {
    CfgFixture::SetUp();
    const char *old = getenv("XDG_DATA_HOME");
    oldXdg = old ? old : "";
    hadXdg = old != nullptr;
    setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
    apCfgRegisterEngineVars();
  }
  void TearDown() override {
    if (hadXdg) {
      setenv("XDG_DATA_HOME", oldXdg.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    apSandboxSetFolder("");
    apSandboxSetEnabled(true);
    apSandboxClearName();
    apCfgSetDefaultStorageFactory(nullptr);
    CfgFixture::TearDown();
  }
  void Apply(const std::string &sandboxSection) {
    apCfgApplyJson(CfgParse(("{\"sandbox\": " + sandboxSection + "}").c_str()), "game.cfg", nullptr);
  }
  std::string Folder() { return apSandboxGetFolder().CStr(); }
  bool LoggedPart(const std::string &part) {
    for (const std::string &t : Logged())
      if (t.find(part) != std::string::npos) return true;
    return false;
  }
  void ClearLogs() {
    apLogUpdateIfReady();
    capture->records.clear();
  }

  qdmtest::TempDir data;
  std::string oldXdg;
  bool hadXdg = false;
};

TEST_F(SandboxTest, FolderFromRootAndName) {
  Apply(R"({"rootPath": "<user>/Tovra/QDM", "name": "client", "version": 1})");
  ASSERT_TRUE(apSandboxInit("game.cfg"));
  EXPECT_EQ(Folder(), data.Path() + "/Tovra/QDM/client");
  EXPECT_TRUE(osIsDirectory(Folder().c_str()));
  EXPECT_EQ(std::string(apSandboxGetConfigFolder().CStr()), Folder() + "\\config");

  // A relative root is taken under the current folder.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  ASSERT_EQ(chdir(data.Path().c_str()), 0);
  Apply(R"({"rootPath": "sbx", "name": "default", "version": 1})");
  apSandboxInit("game.cfg");
  EXPECT_EQ(Folder(), data.Path() + "/sbx/default");
  // The command-line name replaces the configured one.
  ASSERT_TRUE(apSandboxSetName("test"));
  apSandboxInit("game.cfg");
  EXPECT_EQ(Folder(), data.Path() + "/sbx/test");
  ASSERT_EQ(chdir(cwd), 0);

  Apply(R"({"rootPath": ")" + data.Path() + R"(/abs", "name": "n", "version": 1})");
  apSandboxInit("game.cfg");
  EXPECT_EQ(Folder(), data.Path() + "/abs/test");
}

TEST_F(SandboxTest, VersionChangeEmptiesOnlyOurFolder) {
  Apply(R"({"rootPath": "<user>/Q", "name": "client", "version": 1})");
  std::string folder = data.Path() + "/Q/client";
  ASSERT_TRUE(osCreateDirectoryTree(folder.c_str()));
  ASSERT_TRUE(data.Write("Q/client/users_file.txt", "keep me"));
  // First run: no "sandbox.json", so nothing proves the folder is ours: kept.
  ASSERT_TRUE(apSandboxInit("game.cfg"));
  EXPECT_TRUE(WasLogged("sandbox.json wasn't found"));
  EXPECT_EQ(data.Read("Q/client/users_file.txt"), "keep me");
  dsJSON stamp = CfgParse(data.Read("Q/client/sandbox.json").c_str());
  EXPECT_EQ(stamp.Get("version").GetInt(), 1);
  EXPECT_NE(stamp.Get("config").GetString().Find("game.cfg"), -1);

  // Same version: nothing deleted, and the stamp names the configuration now
  // in use.
  ASSERT_TRUE(data.Write("Q/client/profile.txt", "p"));
  ASSERT_TRUE(apSandboxInit("other.cfg"));
  EXPECT_EQ(data.Read("Q/client/profile.txt"), "p");
  EXPECT_NE(CfgParse(data.Read("Q/client/sandbox.json").c_str()).Get("config").GetString().Find("other.cfg"), -1);

  // Raised version: emptied once, then stamped again.
  Apply(R"({"rootPath": "<user>/Q", "name": "client", "version": 2})");
  ASSERT_TRUE(apSandboxInit("game.cfg"));
  EXPECT_FALSE(osFileExists((folder + "/profile.txt").c_str()));
  EXPECT_FALSE(osFileExists((folder + "/users_file.txt").c_str()));
  EXPECT_EQ(CfgParse(data.Read("Q/client/sandbox.json").c_str()).Get("version").GetInt(), 2);
}

TEST_F(SandboxTest, DisabledSandboxCreatesNothing) {
  Apply(R"({"rootPath": "<user>/D", "name": "client", "version": 1, "disable": true})");
  ASSERT_TRUE(apSandboxInit("game.cfg"));
  EXPECT_FALSE(osFileExists((data.Path() + "/D").c_str()));
  std::string resolved = apSandboxResolvePath("x.txt").CStr();
  EXPECT_EQ(resolved.rfind(data.Path() + "/D/client", 0), 0u);
}

TEST_F(SandboxTest, ProfileStorageFiles) {
  Apply(R"({"rootPath": "<user>/S", "name": "client", "version": 1})");
  ASSERT_TRUE(apSandboxInit("game.cfg"));
  apCFG_STORAGE *made = apCfgMakeDefaultStorage();
  ASSERT_NE(made, nullptr);
  auto *storage = static_cast<apSANDBOX_PROFILE_STORAGE *>(made);

  EXPECT_TRUE(storage->Read("video").IsNull());
  EXPECT_TRUE(WasLogged("Failed to load 'video' from storage"));

  ASSERT_TRUE(storage->Write("input.json", CfgParse(R"({"keys": [1, 2]})")));
  EXPECT_TRUE(osFileExists((data.Path() + "/S/client/config/input.cfg").c_str()));
  EXPECT_EQ(CfgDump(storage->Read("input")), R"({"keys":[1,2]})");
  EXPECT_TRUE(WasLogged("Saved 'input.json' to storage (38 bytes)"));

  ASSERT_TRUE(storage->Write("input", dsJSON::MakeNull()));
  EXPECT_TRUE(WasLogged("Removed 'input' from storage "));
  EXPECT_FALSE(osFileExists((data.Path() + "/S/client/config/input.cfg").c_str()));

  // A file that does not parse is reported, and a write that cannot land
  // reports failure instead of "Saved".
  ASSERT_TRUE(data.Write("S/client/config/bad.cfg", "a: [1"));
  EXPECT_TRUE(storage->Read("bad").IsNull());
  ASSERT_TRUE(osCreateDirectoryTree((data.Path() + "/S/client/config/dir.cfg").c_str()));
  EXPECT_FALSE(storage->Write("dir", CfgParse("{}")));
  EXPECT_TRUE(WasLogged("Failed to save 'dir' to storage"));
  made->Release();
}

TEST_F(SandboxTest, ConfiguredNamesThatAreNotOneFolderAreRefused) {
  // A folder of someone else's under the root, with a stamp that a version
  // change would wipe if the root itself became the sandbox.
  ASSERT_TRUE(data.Write("R/S/precious.txt", "keep me"));
  ASSERT_TRUE(data.Write("R/S/sandbox.json", R"({"version": 0, "config": ""})"));
  const char *names[] = {"../../escaped", "", ".", "..", "a/b", "a\\b", "C:x", "tab\tname"};
  for (const char *name : names) {
    Apply(std::string(R"({"rootPath": "<user>/R/S", "version": 1, "name": )") + "\"" +
          (std::string(name) == "a\\b" ? "a\\\\b" : std::string(name) == "tab\tname" ? "tab\\tname" : name) + "\"}");
    ClearLogs();
    EXPECT_FALSE(apSandboxInit("game.cfg")) << name;
    EXPECT_TRUE(LoggedPart("refused")) << name;
  }
  EXPECT_EQ(data.Read("R/S/precious.txt"), "keep me");
  EXPECT_EQ(CfgParse(data.Read("R/S/sandbox.json").c_str()).Get("version").GetInt(), 0);
  EXPECT_FALSE(osFileExists((data.Path() + "/escaped").c_str()));
  EXPECT_FALSE(osFileExists((data.Path() + "/R/escaped").c_str()));
  EXPECT_FALSE(osFileExists((data.Path() + "/R/S/a").c_str()));

  // The command line's name is held to the same rule; a refused one leaves
  // the configured name in charge.
  for (const char *name : {"../x", ".", "", "a/b", "x\ny"}) EXPECT_FALSE(apSandboxSetName(name)) << name;
  Apply(R"({"rootPath": "<user>/R/S", "version": 1, "name": "client"})");
  ASSERT_TRUE(apSandboxInit("game.cfg"));
  EXPECT_EQ(Folder(), data.Path() + "/R/S/client");
  EXPECT_EQ(data.Read("R/S/precious.txt"), "keep me");
}

TEST_F(SandboxTest, ALinkedSandboxFolderIsNeverEmptied) {
  ASSERT_TRUE(data.Write("elsewhere/precious.txt", "keep me"));
  ASSERT_TRUE(data.Write("elsewhere/sandbox.json", R"({"version": 0, "config": ""})"));
  ASSERT_TRUE(osCreateDirectoryTree((data.Path() + "/L").c_str()));
  ASSERT_EQ(symlink(data.File("elsewhere").c_str(), data.File("L/client").c_str()), 0);
  Apply(R"({"rootPath": "<user>/L", "name": "client", "version": 1})");
  EXPECT_FALSE(apSandboxInit("game.cfg"));
  EXPECT_TRUE(LoggedPart("it is a link"));
  EXPECT_EQ(data.Read("elsewhere/precious.txt"), "keep me");
}

TEST_F(SandboxTest, StorageSectionNamesStayInTheConfigFolder) {
  Apply(R"({"rootPath": "<user>/S", "name": "client", "version": 1})");
  ASSERT_TRUE(apSandboxInit("game.cfg"));
  ASSERT_TRUE(data.Write("S/client/secret.cfg", "{\"a\": 1}"));
  apSANDBOX_PROFILE_STORAGE storage;
  const char *names[] = {"../../../escaped", "..", ".", "", "a/b", "..\\secret", "C:x"};
  for (const char *name : names) {
    ClearLogs();
    EXPECT_FALSE(storage.Write(name, CfgParse(R"({"x": 1})"))) << name;
    EXPECT_TRUE(storage.Read(name).IsNull()) << name;
    EXPECT_TRUE(LoggedPart("refused")) << name;
    EXPECT_TRUE(apSANDBOX_PROFILE_STORAGE::FileName(name).IsEmpty()) << name;
  }
  EXPECT_FALSE(storage.Write(nullptr, CfgParse("{}")));
  EXPECT_FALSE(osFileExists((data.Path() + "/escaped.cfg").c_str()));
  EXPECT_FALSE(osFileExists((data.Path() + "/S/client/config").c_str()));
  // Removing through a climbing name must not reach the file above either.
  EXPECT_FALSE(storage.Write("../secret", dsJSON::MakeNull()));
  EXPECT_EQ(data.Read("S/client/secret.cfg"), "{\"a\": 1}");
}

}  // namespace
