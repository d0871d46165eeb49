// Directory listings: one listing per folder key, file and folder look-ups by
// name without the disk, the dump and the full table.
#include <string>

#include "ap_log_test_util.h"
#include "common/ap/fio/ap_dir_listing.h"
#include "common/ap/paths/ap_path_search.h"
#include "testing/test_temp_dir.h"

namespace {

std::string Key(const std::string &path) { return fioListingKey(path.c_str()).CStr(); }

class DirListing : public LogFixture {
protected:
  void SetUp() override {
    Start();
    for (const char *f : {"Data/Anim/Walk.NMB", "Data/Anim/run.nmb", "Data/Anim/Sub/jump.nmb", "Data/Anim/.svn/x",
                          "Data/Anim/vssver.scc", "Data/Anim/Empty/.keep"}) {
      ASSERT_TRUE(dir.Write(f, "x"));
    }
  }
  void TearDown() override {
    fioDirListingClear();
    LogFixture::TearDown();
  }
  qdmtest::TempDir dir;
};

TEST_F(DirListing, RegisterAndFind) {
  ASSERT_TRUE(fioDirListingRegister((dir.Path() + "/Data\\Anim\\").c_str(), false));
  ASSERT_TRUE(fioDirListingRegister((dir.Path() + "/data/anim").c_str(), false));
  ASSERT_EQ(fioDirListingCount(), 1);
  std::string anim = Key(dir.Path() + "/data/anim");
  EXPECT_EQ(std::string(fioDirListingRoot(0)), anim);

  char buffer[260];
  ASSERT_NE(fioDirListingFindFile((dir.Path() + "/data/anim").c_str(), "walk", "nmb", buffer, sizeof(buffer)),
            nullptr);
  EXPECT_EQ(std::string(buffer), anim + "\\walk.nmb");
  ASSERT_NE(fioDirListingFindFile((dir.Path() + "/data/anim").c_str(), "RUN", nullptr, buffer, sizeof(buffer)),
            nullptr);
  EXPECT_EQ(std::string(buffer), anim + "\\run.nmb");
  ASSERT_NE(fioDirListingFindFile((dir.Path() + "/data/anim").c_str(), "jump", "nmb", buffer, sizeof(buffer)),
            nullptr);
  EXPECT_EQ(std::string(buffer), anim + "\\sub\\jump.nmb");
  EXPECT_EQ(fioDirListingFindFile((dir.Path() + "/data/anim").c_str(), "vssver", "scc", buffer, sizeof(buffer)),
            nullptr);
  EXPECT_EQ(fioDirListingFindFile((dir.Path() + "/data").c_str(), "walk", "nmb", buffer, sizeof(buffer)), nullptr);

  const char *sub = fioDirListingFindDir((dir.Path() + "/data/anim").c_str(), "SUB");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(std::string(sub), anim + "\\sub");
  EXPECT_EQ(fioDirListingFindDir((dir.Path() + "/data/anim").c_str(), "empty"), nullptr);  // no files: dropped

  dsFILE_COLLECTOR files;
  fioDirListingForEachFile((dir.Path() + "/data/anim").c_str(), files);
  EXPECT_EQ(files.result.Length(), 3);

  ASSERT_TRUE(fioDirListingDump((dir.Path() + "/data/anim").c_str(), anim.c_str(), "..\\pre"));
  EXPECT_EQ(dir.Read("Data/Anim/_dir.txt"), "pre\\run.nmb\r\npre\\walk.nmb\r\npre\\sub\\jump.nmb\r\n");
  EXPECT_FALSE(fioDirListingDump(dir.File("elsewhere").c_str(), "", ""));

  fioDirListingUnregister((dir.Path() + "/data/anim/").c_str());
  EXPECT_EQ(fioDirListingCount(), 0);
}

TEST_F(DirListing, TableHoldsTwentyListings) {
  for (int i = 0; i < fioDIR_LISTING_MAX; ++i) {
    ASSERT_TRUE(fioDirListingRegister(dir.File("d" + std::to_string(i)).c_str(), false));
  }
  EXPECT_FALSE(fioDirListingRegister(dir.File("one_more").c_str(), false));
  EXPECT_EQ(fioDirListingCount(), fioDIR_LISTING_MAX);
}

}  // namespace
