// Path joining, last names and child-process command lines.
#include <gtest/gtest.h>

#include <string>

#include "common/ds/ds_path_helpers.h"

namespace {

TEST(DsPathHelpers, Join) {
  struct {
    const char *a, *b, *c, *d, *expected;
  } cases[] = {
      {"data", "levels/", "/a.scn", nullptr, "data\\levels//a.scn"},
      {"", "x", ".", "y", "x\\y"},
      {".", "x", nullptr, nullptr, ".\\x"},
      {nullptr, nullptr, "", nullptr, ""},
      {"a\\", "b", "c", "d", "a\\b\\c\\d"},
      {"a", "..\\b", "c/", "", "a\\..\\b\\c/"},
  };
  for (const auto &c : cases) EXPECT_STREQ(dsPathJoin4(c.a, c.b, c.c, c.d).CStr(), c.expected) << c.expected;

  dsWSTRING w = dsWPathJoin4(u"data", u"levels/", u"/a.scn", nullptr);
  EXPECT_TRUE(w == dsWSTRING(u"data\\levels//a.scn"));
  EXPECT_TRUE(dsWPathJoin4(u"", u"x", u".", u"y") == dsWSTRING(u"x\\y"));
}

TEST(DsPathHelpers, LastName) {
  struct {
    const char *path, *expected;
  } cases[] = {
      {"C:\\games\\app\\", "app"}, {"C:\\", ""}, {"file.txt", "file.txt"}, {"C:name", "name"},
      {"a/b/c.txt", "c.txt"},      {"", ""},     {"dir/", "dir"},
  };
  for (const auto &c : cases) EXPECT_STREQ(dsPathGetLastName(c.path).CStr(), c.expected) << c.path;
  // Longer than the platform path limit: no name rather than a cut one.
  std::string longPath(300, 'a');
  EXPECT_STREQ(dsPathGetLastName(longPath.c_str()).CStr(), "");
  std::string fits(259, 'b');
  EXPECT_EQ(dsPathGetLastName(fits.c_str()).Length(), 259);
}

TEST(DsPathHelpers, CommandLine) {
  dsARRAY<dsSTRING> args;
  args.Add(dsSTRING("-a"));
  args.Add(dsSTRING("my file"));
  args.Add(dsSTRING("say\"x\\"));
  EXPECT_STREQ(osBuildCommandLine("tool.exe", args).CStr(), "tool.exe -a \"my file\" say\"x\\");
  dsARRAY<dsSTRING> none;
  EXPECT_STREQ(osBuildCommandLine("tool.exe", none).CStr(), "tool.exe");
  // Longer than the first buffer.
  dsARRAY<dsSTRING> many;
  for (int k = 0; k < 100; ++k) many.Add(dsSTRING("argument"));
  EXPECT_EQ(osBuildCommandLine("p", many).Length(), 1 + 100 * 9);
}

}  // namespace

namespace {

TEST(DsPathHelpers, SafeNames) {
  const char *safe[] = {"client", "input.json", "my sandbox", "a.b.c", "..x", "x..", "\xc3\xa9t\xc3\xa9"};
  for (const char *name : safe) EXPECT_TRUE(dsPathIsSafeName(name)) << name;
  const char *unsafe[] = {"", ".", "..", "../../escaped", "a/b", "a\\b", "/abs", "C:", "C:x", "x:stream",
                          "tab\there", "line\nfeed", "del\x7f", "bell\a"};
  for (const char *name : unsafe) EXPECT_FALSE(dsPathIsSafeName(name)) << name;
  EXPECT_FALSE(dsPathIsSafeName(nullptr));
  EXPECT_TRUE(dsPathIsSafeName(std::string(255, 'n').c_str()));
  EXPECT_FALSE(dsPathIsSafeName(std::string(256, 'n').c_str()));
}

}  // namespace
