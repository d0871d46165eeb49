// The folders scripts may touch: the sandbox, the data folders (the current
// folder until one is named), never the file-system root, and paths judged
// after links and ".." are resolved.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "common/ap/os/ap_process_env.h"
#include "common/ap/paths/ap_sandbox_settings.h"
#include "common/ap/paths/ap_script_paths.h"
#include "testing/test_temp_dir.h"

namespace {

class ScriptPaths : public ::testing::Test {
protected:
  void SetUp() override {
    previous = osGetCurrentDirectoryString();
    ASSERT_TRUE(dir.Write("game/data/a.txt", "a"));
    ASSERT_TRUE(dir.Write("home/user/sandbox/s.txt", "s"));
    ASSERT_TRUE(dir.Write("other/o.txt", "o"));
    apSandboxSetFolder(dir.File("home/user/sandbox").c_str());
  }
  void TearDown() override {
    osSetCurrentDirectory(previous.CStr());
    apScriptPathsClearDataFolders();
    apSandboxSetFolder("");
  }
  bool Allowed(const std::string &path) { return apScriptPathIsAllowed(path.c_str()); }
  qdmtest::TempDir dir;
  dsSTRING previous;
};

TEST_F(ScriptPaths, TheCurrentFolderStandsInUntilADataFolderIsNamed) {
  ASSERT_TRUE(osSetCurrentDirectory(dir.File("game").c_str()));
  EXPECT_TRUE(Allowed("data/a.txt"));
  EXPECT_TRUE(Allowed("data\\new\\b.txt"));
  EXPECT_FALSE(Allowed("../other/o.txt"));
  EXPECT_TRUE(Allowed(dir.File("home/user/sandbox/s.txt")));
  apScriptPathsAddDataFolder(dir.File("game/data").c_str());
  EXPECT_TRUE(Allowed("data/a.txt"));
  EXPECT_FALSE(Allowed("a.txt"));  // the current folder no longer counts
}

TEST_F(ScriptPaths, RootsLinksAndClimbingAreRefused) {
  apScriptPathsAddDataFolder("/");
  EXPECT_FALSE(Allowed(dir.File("other/o.txt")));
  apScriptPathsClearDataFolders();
  apScriptPathsAddDataFolder(dir.File("game/data").c_str());
  ASSERT_EQ(::symlink(dir.File("other").c_str(), dir.File("game/data/out").c_str()), 0);
  const struct {
    std::string path;
    bool allowed;
  } cases[] = {
      {dir.File("game/data/a.txt"), true},
      {dir.File("game/data/not/yet/there.txt"), true},
      {dir.File("game/data/../../other/o.txt"), false},
      {dir.File("game/data/out/o.txt"), false},
      {dir.File("game/data/missing/../../../other/o.txt"), false},
      {dir.File("game/dataextra.txt"), false},
      {"", false},
  };
  for (const auto &c : cases) EXPECT_EQ(Allowed(c.path), c.allowed) << c.path;
  EXPECT_STREQ(apScriptPathCanonical(dir.File("game/data/out/o.txt").c_str()).CStr(),
               apScriptPathCanonical(dir.File("other/o.txt").c_str()).CStr());
}

}  // namespace
