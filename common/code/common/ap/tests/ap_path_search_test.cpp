// Patterns and file searches over a small tree in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/ap/paths/ap_path_search.h"
#include "testing/test_temp_dir.h"

namespace {

std::vector<std::string> Sorted(const dsARRAY<dsSTRING> &a) {
  std::vector<std::string> v;
  for (const dsSTRING &s : a) v.push_back(s.CStr());
  std::sort(v.begin(), v.end());
  return v;
}

std::string Back(std::string s) {
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

class PathSearch : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char *f : {"shaders/a.hlsl", "shaders/b.txt", "shaders/sub/c.hlsl", "shaders/.hidden/d.hlsl",
                          "data/x.ps", "data/a/b.ps", "data/a/deep/c.ps", "data/.git/e.ps", "data/n.txt"}) {
      ASSERT_TRUE(dir.Write(f, "1234"));
    }
  }
  qdmtest::TempDir dir;
};

TEST(ApPathPatterns, WildcardMatchAndSimplePatterns) {
  EXPECT_TRUE(dsWildcardMatch("readme.txt", "*.t?t"));
  EXPECT_FALSE(dsWildcardMatch("a", ""));
  EXPECT_FALSE(dsWildcardMatch("", "*"));
  EXPECT_TRUE(dsWildcardMatch("abcbc", "*bc"));
  EXPECT_FALSE(dsWildcardMatch("ABC", "abc"));
  dsWILDCARD_SIMPLE_PATTERN p;
  p.Compile("tex");
  EXPECT_TRUE(p.Match("texture"));
  EXPECT_FALSE(p.Match("te"));
  p.Compile("*_n*");
  EXPECT_TRUE(p.Match("wall_n.dds"));
  EXPECT_FALSE(p.Match("wall.dds"));
  p.Compile("a*b*c*d");
  EXPECT_STREQ(p.suffix.CStr(), "c*d");
  EXPECT_TRUE(p.Match("axbc*d"));
  EXPECT_FALSE(p.Match("acbd"));
}

TEST_F(PathSearch, FindFilesAndCollectors) {
  dsFILE_COLLECTOR flat;
  ASSERT_TRUE(dsFindFiles(flat, (dir.Path() + "/shaders\\*.hlsl").c_str(), false));
  EXPECT_EQ(Sorted(flat.result), std::vector<std::string>{Back(dir.File("shaders/a.hlsl"))});

  dsFILE_COLLECTOR deep;
  ASSERT_TRUE(dsFindFiles(deep, (dir.Path() + "/shaders\\*.HLSL").c_str(), true));  // masks ignore case
  EXPECT_EQ(Sorted(deep.result),
            (std::vector<std::string>{Back(dir.File("shaders/a.hlsl")), Back(dir.File("shaders/sub/c.hlsl"))}));

  dsFILE_COLLECTOR excluding;
  excluding.excludedExtensions.Add(dsSTRING("txt"));
  excluding.excludedNames.Add(dsSTRING("x.ps"));
  ASSERT_TRUE(dsFindFiles(excluding, dir.File("data").c_str(), false));
  EXPECT_TRUE(excluding.result.IsEmpty());

  dsPATTERN_COLLECTOR patterns;
  patterns.includes.Add(dsSTRING("*.ps"));
  patterns.excludes.Add(dsSTRING("*deep*"));
  ASSERT_TRUE(dsFindFiles(patterns, dir.File("data").c_str(), true));
  EXPECT_EQ(Sorted(patterns.result),
            (std::vector<std::string>{Back(dir.File("data/a/b.ps")), Back(dir.File("data/x.ps"))}));

  EXPECT_FALSE(dsFindFiles(flat, "", false));
  char found[260];
  EXPECT_TRUE(dsFindFirstFile(dir.File("data").c_str(), nullptr, nullptr, found, sizeof(found)));
  EXPECT_FALSE(dsFindFirstFile(dir.File("data").c_str(), [](const char *, void *) { return false; }, nullptr, found,
                               sizeof(found)));
  EXPECT_STREQ(found, "");
}

TEST_F(PathSearch, ExpandPatterns) {
  dsARRAY<dsSTRING> list;
  dsExpandPattern((dir.Path() + "/data\\...\\*.ps").c_str(), list);
  std::string d = dir.Path() + "/data\\";
  EXPECT_EQ(Sorted(list), (std::vector<std::string>{d + "a/b.ps", d + "a/deep/c.ps", d + "x.ps"}));

  list.Clear();
  dsExpandPattern((dir.Path() + "/data\\...").c_str(), list);
  EXPECT_EQ(Sorted(list), (std::vector<std::string>{d + "a/b.ps", d + "a/deep/c.ps", d + "n.txt", d + "x.ps"}));

  list.Clear();
  dsExpandPattern((dir.Path() + "/sha?ers/*/c.*").c_str(), list);
  EXPECT_EQ(Sorted(list), (std::vector<std::string>{dir.File("shaders/sub/c.hlsl")}));

  list.Clear();
  dsExpandPatternWithDirs((dir.Path() + "/data/*").c_str(), list);
  EXPECT_EQ(Sorted(list), (std::vector<std::string>{dir.File("data/a"), dir.File("data/n.txt"), dir.File("data/x.ps")}));
}

TEST_F(PathSearch, SizesAndLookups) {
  EXPECT_EQ(dsGetDirectorySize(dir.File("data").c_str()), 5 * 4);
  EXPECT_EQ(dsGetDirectorySize(dir.File("none").c_str()), 0);
  char buffer[260];
  ASSERT_NE(dsFindFileByBaseName(dir.File("data").c_str(), "C", nullptr, buffer, sizeof(buffer)), nullptr);
  EXPECT_EQ(Back(buffer), Back(dir.File("data/a/deep/c.ps")));
  ASSERT_NE(dsFindFileByBaseName(dir.File("data").c_str(), "b", "ps", buffer, sizeof(buffer)), nullptr);
  EXPECT_EQ(Back(buffer), Back(dir.File("data/a/b.ps")));
  EXPECT_EQ(dsFindFileByBaseName(dir.File("data").c_str(), "e", nullptr, buffer, sizeof(buffer)), nullptr);
  ASSERT_NE(dsFindDirectoryByName(dir.Path().c_str(), "DEEP", buffer, sizeof(buffer)), nullptr);
  EXPECT_EQ(Back(buffer), Back(dir.File("data/a/deep")));
  EXPECT_EQ(dsFindDirectoryByName(dir.Path().c_str(), "git", buffer, sizeof(buffer)), nullptr);
}

}  // namespace
