// The folder tree cache and the listing registry over it: scans, look-ups by
// name without the disk, the "_dir.txt" listing written and read back, and
// the full table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/ap/paths/ap_path_search.h"
#include "engine/fio/folders/fio_dir_listing.h"
#include "testing/test_temp_dir.h"

namespace {

std::string Key(const std::string &path) { return fioListingKey(path.c_str()).CStr(); }

class DirListing : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char *f : {"Data/Anim/Walk.NMB", "Data/Anim/run.nmb", "Data/Anim/Sub/jump.nmb", "Data/Anim/.svn/x",
                          "Data/Anim/vssver.scc", "Data/Anim/Empty/.keep"}) {
      ASSERT_TRUE(dir.Write(f, "x"));
    }
  }
  void TearDown() override {
    fioDirListingClear();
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
  EXPECT_TRUE(fioDirListingRescan((dir.Path() + "/data/anim").c_str()));
  dsFILE_COLLECTOR again;
  fioDirListingForEachFile((dir.Path() + "/data/anim").c_str(), again);
  // A rescan replaces what the tree held: the three files once, and the
  // listing just written beside them.
  EXPECT_EQ(again.result.Length(), 4);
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

struct NAMES : dsFIND_VISITOR {
  void OnFile(const char *path) override { list.push_back(path); }
  std::vector<std::string> list;
};

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string Backslashed(std::string s) {
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

TEST(DirTree, ScanSkipsSourceControlFilesAndDropsFoldersWithoutFiles) {
  qdmtest::TempDir dir;
  for (const char *f : {"Root/A.txt", "Root/a.TXT", "Root/vssver.scc", "Root/old_vssver.scc.bak", "Root/.hidden",
                        "Root/Keep/Deeper/file.bin", "Root/Gone/Empty/.keep"}) {
    ASSERT_TRUE(dir.Write(f, "x"));
  }
  fioDIR_NODE *root = fioDirNodeCreate(nullptr);
  std::string key = Lower(Backslashed(dir.File("Root")));
  ASSERT_TRUE(root->Init(key.c_str()));
  // Names differing in case only appear once; "vssver.scc" anywhere in a name hides it.
  ASSERT_EQ(root->files.Length(), 1);
  EXPECT_STREQ(root->files[0], "a.txt");
  // "Gone" holds no file at any depth; "Keep" stays for its grandchild.
  ASSERT_NE(root->firstChild, nullptr);
  EXPECT_EQ(root->firstChild->next, nullptr);
  EXPECT_EQ(std::string(root->firstChild->path), key + "\\keep");
  EXPECT_NE(root->FindNode((dir.File("root") + "/KEEP/deeper/").c_str()), nullptr);
  EXPECT_EQ(root->FindNode((dir.File("root") + "/gone").c_str()), nullptr);
  EXPECT_EQ(root->FindNodeByName("deeper"), root->FindNode((key + "\\keep\\deeper").c_str()));
  fioDirNodeRelease(root);
}

TEST(DirTree, FindsFilesByFullNameOrByBaseName) {
  fioDIR_NODE *root = fioDirNodeCreate("c:\\game");
  for (const char *f : {"a-b.txt", "a.nmb", "b.txt"}) root->AddFile(f);
  fioDIR_NODE *sub = root->AddChild("c:\\game\\sub");
  sub->AddFile("walk.nmb");
  char out[260];
  ASSERT_NE(root->FindFile("A", "NMB", "A.NMB", out, sizeof(out)), nullptr);
  EXPECT_STREQ(out, "c:\\game\\a.nmb");
  // Without an extension the base decides, whatever the extension.
  ASSERT_NE(root->FindFile("a", nullptr, nullptr, out, sizeof(out)), nullptr);
  EXPECT_STREQ(out, "c:\\game\\a.nmb");
  ASSERT_NE(root->FindFile("WALK", nullptr, nullptr, out, sizeof(out)), nullptr);
  EXPECT_STREQ(out, "c:\\game\\sub\\walk.nmb");
  EXPECT_EQ(root->FindFile("walk", "txt", "walk.txt", out, sizeof(out)), nullptr);
  EXPECT_EQ(root->FindFile("walk", nullptr, nullptr, out, 8), nullptr);  // does not fit
  fioDirNodeRelease(root);
}

TEST(DirTree, LaterChildrenGoAfterTheFirst) {
  fioDIR_NODE *root = fioDirNodeCreate("r");
  for (const char *c : {"r\\a", "r\\b", "r\\c"}) root->AddChild(c);
  std::string order;
  for (fioDIR_NODE *c = root->firstChild; c; c = c->next) order += c->path[2];
  EXPECT_EQ(order, "acb");
  root->RemoveChild(root->firstChild->next);
  EXPECT_STREQ(root->firstChild->next->path, "r\\b");
  // A long sibling chain is released without one stack frame per sibling.
  fioDIR_NODE *tail = root->firstChild->next;
  for (int i = 0; i < 100000; ++i) tail = tail->next = fioDirNodeCreate("s");
  fioDirNodeRelease(root);
  fioDirNodeRelease(nullptr);
}

TEST(DirTree, ListingRoundTripsAndKeepsALastLineWithoutLineEnd) {
  qdmtest::TempDir dir;
  // Listings name files below a relative root, which each line repeats.
  fioDIR_NODE *tree = fioDirNodeCreate("..\\data");
  tree->AddFile("top.txt");
  fioDIR_NODE *sub = tree->AddChild("..\\data\\sub");
  sub->AddFile("b.bin");
  sub->AddFile("a.bin");
  ASSERT_TRUE(tree->WriteListing(dir.Path().c_str(), 7, "..\\data"));
  EXPECT_EQ(dir.Read("_dir.txt"), "data\\top.txt\r\ndata\\sub\\a.bin\r\ndata\\sub\\b.bin\r\n");

  fioDIR_NODE *back = fioDirNodeCreate("..\\data");
  ASSERT_TRUE(back->ReadListing(dir.Path().c_str()));
  NAMES before, after;
  tree->ForEachFile(before);
  back->ForEachFile(after);
  EXPECT_EQ(before.list, after.list);
  fioDirNodeRelease(back);
  fioDirNodeRelease(tree);

  // Written by hand: no line end after the last line, which still counts.
  ASSERT_TRUE(dir.Write("_dir.txt", "data\\one.txt\r\ndata\\Deep\\Er\\last.txt"));
  fioDIR_NODE *hand = fioDirNodeCreate("..\\data");
  ASSERT_TRUE(hand->ReadListing(dir.Path().c_str()));
  char out[260];
  ASSERT_NE(hand->FindFile("last", "txt", "last.txt", out, sizeof(out)), nullptr);
  EXPECT_STREQ(out, "..\\data\\deep\\er\\last.txt");
  EXPECT_NE(hand->FindNode("..\\data\\deep"), nullptr);
  fioDirNodeRelease(hand);

  // A missing listing loads nothing and succeeds; an unwritable one fails.
  fioDIR_NODE *none = fioDirNodeCreate("..\\data");
  EXPECT_TRUE(none->ReadListing(dir.File("nowhere").c_str()));
  EXPECT_TRUE(none->files.IsEmpty());
  EXPECT_FALSE(none->WriteListing(dir.File("_dir.txt").c_str(), 0, ""));  // a file is no folder
  fioDirNodeRelease(none);
}

TEST(DirTree, ListingLinesThatLeaveTheRootAreSkipped) {
  qdmtest::TempDir dir;
  ASSERT_TRUE(dir.Write("_dir.txt",
                        "data\\ok.txt\r\n"
                        "data\\..\\..\\etc\\passwd\r\n"  // climbs out
                        "other\\x.txt\r\n"                // another folder
                        "data\\c:\\win.ini\r\n"           // a drive inside
                        "data\\sub\\.\\dot.txt\r\n"       // a "." step
                        "data\\sub\\fine.txt\r\n"));
  fioDIR_NODE *root = fioDirNodeCreate("..\\data");
  ASSERT_TRUE(root->ReadListing(dir.Path().c_str()));
  NAMES names;
  root->ForEachFile(names);
  EXPECT_EQ(names.list, (std::vector<std::string>{"..\\data\\ok.txt", "..\\data\\sub\\fine.txt"}));
  fioDirNodeRelease(root);
}

}  // namespace
