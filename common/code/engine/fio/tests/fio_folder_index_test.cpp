// The folder name index: roots covering one another, and finding a file by
// name below a folder however the folder is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/fio/folders/fio_folder_index.h"
#include "testing/test_temp_dir.h"

namespace {

std::string Key(const std::string &path) { return fioFOLDER_INDEX::NormaliseFolder(path.c_str()).CStr(); }

class FolderIndex : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char *f : {"Game/Data/Hero.PS", "Game/Data/Sub/hero.ps", "Game/Other/hero.ps", "Game/.git/config",
                          "Game/Data.bak/old.ps"}) {
      ASSERT_TRUE(dir.Write(f, "x"));
    }
  }
  qdmtest::TempDir dir;
};

TEST_F(FolderIndex, RootsCoverTheirSubfoldersButNotDotFolders) {
  fioFOLDER_INDEX index;
  index.AddRoot(dir.File("Game").c_str());
  index.AddRoot(dir.File("Game/Data").c_str());
  EXPECT_EQ(index.GetRoots().Length(), 1);

  fioFOLDER_INDEX reversed;
  reversed.AddRoot(dir.File("Game/Data").c_str());
  reversed.AddRoot(dir.File("Game/Other").c_str());
  reversed.AddRoot(dir.File("Game").c_str());
  ASSERT_EQ(reversed.GetRoots().Length(), 1);
  EXPECT_STREQ(reversed.GetRoots()[0].name.CStr(), Key(dir.File("Game")).c_str());
  EXPECT_EQ(reversed.GetItems().Length(), index.GetItems().Length());

  // "Game\.git" follows the root "Game" with a '.', so it stands on its own.
  fioFOLDER_INDEX dotted;
  dotted.AddRoot(dir.File("Game").c_str());
  dotted.AddRoot((dir.File("Game") + ".git").c_str());
  EXPECT_EQ(dotted.GetRoots().Length(), 2);
}

TEST_F(FolderIndex, FindsByNameBelowAFolderWrittenAnyWay) {
  fioFOLDER_INDEX index;
  index.AddRoot(dir.File("Game").c_str());
  std::string game = Key(dir.File("Game"));
  std::string messy = dir.Path() + "//GAME\\\\data/";
  EXPECT_STREQ(index.Find(messy.c_str(), "HERO.ps").CStr(), (game + "data\\hero.ps").c_str());
  EXPECT_STREQ(index.Find(dir.File("game/data/sub").c_str(), "hero.ps").CStr(), (game + "data\\sub\\hero.ps").c_str());
  EXPECT_STREQ(index.Find(dir.File("game/other").c_str(), "hero.ps").CStr(), (game + "other\\hero.ps").c_str());
  // From the root: the first path in sorted order.
  EXPECT_STREQ(index.Find(dir.File("game").c_str(), "hero.ps").CStr(), (game + "data\\hero.ps").c_str());
  EXPECT_TRUE(index.Find(dir.File("game/other").c_str(), "old.ps").IsEmpty());
  EXPECT_TRUE(index.Find(dir.File("game").c_str(), "none.ps").IsEmpty());
  EXPECT_STREQ(index.Find(dir.File("game").c_str(), "config").CStr(), (game + ".git\\config").c_str());
}

TEST(FolderIndexNames, NormalisesFolders) {
  EXPECT_STREQ(fioFOLDER_INDEX::NormaliseFolder("").CStr(), ".\\");
  EXPECT_STREQ(fioFOLDER_INDEX::NormaliseFolder("A//B\\\\c").CStr(), "a\\b\\c\\");
  std::string exe = fioFOLDER_INDEX::NormaliseFolder(".\\Data").CStr();
  EXPECT_NE(exe.rfind("\\data\\"), std::string::npos);
  EXPECT_NE(exe.rfind(".\\", 0), 0u);
}

}  // namespace
