// Path helpers: the edges of taking paths apart and joining them, extension
// replacement, root tests, bounded buffers, normalisation and relative paths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/ap/paths/ap_path.h"
#include "common/ap/os/ap_os_file.h"

namespace {

typedef char *(*PART_FN)(const dsSTRING_REF &, char *, size_t);

TEST(ApPath, TakingPathsApart) {
  struct CASE {
    PART_FN fn;
    const char *path;
    const char *expected;
  } cases[] = {
      {dsPathGetDir, "a\\b\\c.txt", "a\\b\\"},  {dsPathGetDir, "a\\b\\", "a\\b\\"},
      {dsPathGetDir, "c.txt", ""},              {dsPathGetDir, "", ""},
      {dsPathGetFileName, "c:name.ext", "name.ext"}, {dsPathGetFileName, "a/b", "b"},
      {dsPathGetFileName, "", ""},              {dsPathGetFileName, "dir\\", ""},
      {dsPathGetBaseName, "x\\a.b.c", "a.b"},   {dsPathGetBaseName, ".hidden", ""},
      {dsPathGetExtension, "a.b\\c", ""},       {dsPathGetExtension, "x.tar.gz", "gz"},
      {dsPathGetExtension, ".hidden", "hidden"},
  };
  for (const CASE &c : cases) {
    char buffer[dsPATH_MAX];
    ASSERT_NE(c.fn(c.path, buffer, sizeof(buffer)), nullptr) << c.path;
    EXPECT_STREQ(buffer, c.expected) << c.path;
  }
  EXPECT_STREQ(dsPathFindExtension(".hidden"), "");
  EXPECT_STREQ(dsPathFindExtension("d.x\\f.txt"), "txt");
  EXPECT_STREQ(dsPathFindFileName("\\abc"), "\\abc");
  EXPECT_STREQ(dsPathFindFileName("a\\b/c"), "c");
  EXPECT_TRUE(dsPathHasDrive("c:\\x"));
  EXPECT_FALSE(dsPathHasDrive("/x"));
  EXPECT_STREQ(dsPathParentDir("a\\b/c").CStr(), "a\\b");
}

TEST(ApPath, RootTests) {
  EXPECT_TRUE(dsPathIsUnderRoot("data\\x", "DATA"));
  EXPECT_FALSE(dsPathIsUnderRoot("database", "data"));
  EXPECT_FALSE(dsPathIsUnderRoot("data", "data"));
  EXPECT_FALSE(dsPathIsUnderRoot("data", "data\\"));
  EXPECT_TRUE(dsPathIsUnderRoot("x", "."));
  EXPECT_FALSE(dsPathIsUnderRoot("c:x", ""));
  EXPECT_STREQ(dsPathSkipRoot("data\\x\\y", "data"), "x\\y");
  EXPECT_STREQ(dsPathSkipRoot(".\\x", "."), "x");
  EXPECT_STREQ(dsPathSkipRoot("other\\x", "data"), "other\\x");
}

TEST(ApPath, Joining) {
  char b[dsPATH_MAX];
  EXPECT_STREQ(dsPathCombineTo("", "x", b, sizeof(b)), "x");
  EXPECT_STREQ(dsPathCombineTo("a/", "x", b, sizeof(b)), "a/x");
  EXPECT_STREQ(dsPathCombineTo("a", "x", b, sizeof(b)), "a\\x");
  EXPECT_STREQ(dsPathCombineTo("c:", "x", b, sizeof(b)), "c:\\x");
  EXPECT_STREQ(dsPathCombine(nullptr, "x").CStr(), "x");
  EXPECT_STREQ(dsPathCombineWithExtension("d", "n.old", ".e", b, sizeof(b), true), "d\\n.e");
  EXPECT_STREQ(dsPathCombineWithExtension("", "n.old", "e", b, sizeof(b), false), "n.old.e");
  EXPECT_STREQ(dsPathMake("cfg", "input.json", "cfg", true).CStr(), "cfg\\input.cfg");
  EXPECT_STREQ(dsPathMake("cfg", "video", "cfg", true).CStr(), "cfg\\video.cfg");
  EXPECT_STREQ(dsPathMake("", "a.b", "", true).CStr(), "a");
  EXPECT_STREQ(dsPathSetExtension("d\\f.txt", "bin", b, sizeof(b)), "d\\f.bin");
  EXPECT_STREQ(dsPathSetExtension("f.txt", ".bin", b, sizeof(b)), "f..bin");
  EXPECT_STREQ(dsPathReplaceBaseName("d\\f", "g", b, sizeof(b)), "d\\g.");
  EXPECT_STREQ(dsPathReplaceBaseName("", "g", b, sizeof(b)), "g");
  EXPECT_STREQ(dsPathMakeSibling("d/f.x", "g", "y", b, sizeof(b)), "d/g.y");
  EXPECT_STREQ(dsPathMoveToDir("a\\b\\f.x", "out", b, sizeof(b)), "out\\f.x");
  EXPECT_STREQ(dsPathGetShortName("d\\verylongname.txt", b, sizeof(b)), "d\\verylong.txt");
  EXPECT_STREQ(dsPathGetShortName("d\\", b, sizeof(b)), "d\\");
  EXPECT_STREQ(dsPathApplyRenamePattern("report.txt", "*.bak", b, sizeof(b)), "report.bak");
  EXPECT_STREQ(dsPathApplyRenamePattern("ab.txt", "?x.*", b, sizeof(b)), "ax.txt");
  EXPECT_STREQ(dsPathApplyRenamePattern("ab.txt", "", b, sizeof(b)), "ab.txt");
}

TEST(ApPath, ReplacingExtensions) {
  char b[dsPATH_MAX];
  EXPECT_STREQ(dsPathReplaceExtensionTo("cfg.json", "bak", b, sizeof(b)), "cfg.json.bak");
  EXPECT_STREQ(dsPathReplaceExtensionTo("cfg.txt", ".bak", b, sizeof(b)), "cfg.bak");
  EXPECT_STREQ(dsPathReplaceExtensionTo("dir.old\\file", "x", b, sizeof(b)), "dir.old\\file.x");
  EXPECT_STREQ(dsPathReplaceExtensionTo("a.txt", nullptr, b, sizeof(b)), "a");
  EXPECT_STREQ(dsPathReplaceExtensionTo("a.txt", "", b, sizeof(b)), "a.");
  EXPECT_STREQ(dsPathReplaceExtension("cfg.json", "bak").CStr(), "cfg.bak");
  EXPECT_STREQ(dsPathReplaceExtension("cfg.json", "").CStr(), "cfg");
  EXPECT_STREQ(dsPathReplaceExtension("d.x/cfg", "").CStr(), "d.x/cfg");
  EXPECT_STREQ(dsPathReplaceExtension("d.x/cfg", ".y").CStr(), "d.x/cfg.y");
}

TEST(ApPath, ModuleRelativeAndBoundedBuffers) {
  char b[dsPATH_MAX];
  std::string exe = osGetExecutableFolder().CStr();
  EXPECT_EQ(std::string(dsPathResolveModuleRelative(b, sizeof(b), ".\\data")), exe + "/data");
  EXPECT_STREQ(dsPathResolveModuleRelative(b, sizeof(b), "..\\data"), "..\\data");
  std::strcpy(b, "base");
  EXPECT_STREQ(dsPathAppendRelative(b, sizeof(b), "./x"), "base/x");
  EXPECT_STREQ(dsPathAppendRelative(b, sizeof(b), "other"), "other");
  // A result that does not fit is refused, never cut.
  char small[4];
  EXPECT_EQ(dsPathCombineTo("abc", "def", small, sizeof(small)), nullptr);
  EXPECT_STREQ(small, "");
  EXPECT_TRUE(dsPathCombine(std::string(300, 'a').c_str(), "x").IsEmpty());
  EXPECT_EQ(dsPathCopy260(std::string(261, 'a').c_str(), b, sizeof(b)), nullptr);
  // The display copy is the one that cuts.
  EXPECT_STREQ(dsPathCopyWithBackslashes("a/b/c", small, sizeof(small)), "a\\b");
}

TEST(ApPath, TextHelpers) {
  char b[dsPATH_MAX] = "untouched";
  EXPECT_STREQ(dsPathSanitizeFileName("a|b:c").CStr(), "a~b_c");
  EXPECT_STREQ(dsPathSanitizeFileName("<x*y?>\"/\\").CStr(), "_x_y_____");
  EXPECT_STREQ(dsPathUnquote("plain", b, sizeof(b)), "untouched");
  EXPECT_STREQ(dsPathUnquote("\"a b\"", b, sizeof(b)), "a b");
  EXPECT_STREQ(dsPathConvertSeparators("a\\b/c", '/').CStr(), "a/b/c");
  EXPECT_STREQ(dsPathConvertSeparators("a\\b/c", 'x').CStr(), "a\\b/c");
  EXPECT_STREQ(dsPathToBackslashes("a/b").CStr(), "a\\b");
  dsSTRING s = "a\\";
  dsPathRemoveTrailingSlash(s);
  EXPECT_STREQ(s.CStr(), "a");
  char t[] = "x/";
  EXPECT_EQ(dsPathRemoveTrailingSlash(t), '/');
  EXPECT_STREQ(t, "x");
  EXPECT_STREQ(dsPathCommonDirStr("a\\b\\c", "a\\b\\d").CStr(), "a\\b");
  EXPECT_STREQ(dsPathCommonDirStr("a\\b", "a\\b\\d").CStr(), "a\\b");
  EXPECT_STREQ(dsPathCommonDirStr("a\\bc", "a\\bd").CStr(), "a");
  EXPECT_STREQ(dsPathCommonDirStr("x", "y").CStr(), "");
  std::string full = dsPathGetFullPath("sub/../f.txt").CStr();
  EXPECT_EQ(full.front(), '/');
  EXPECT_EQ(full.substr(full.size() - 6), "/f.txt");
  EXPECT_EQ(full.find(".."), std::string::npos);
  std::string unique = dsMakeUniqueFileName("crash", "dmp").CStr();
  EXPECT_EQ(unique.rfind("crash_", 0), 0u);
  EXPECT_NE(unique.find("_pid"), std::string::npos);
  EXPECT_EQ(unique.substr(unique.size() - 4), ".dmp");
  EXPECT_EQ(std::string(dsMakeTimestampedName("log", ".txt", b, sizeof(b))).size(), 4 + 8 + 1 + 6 + 4u);
}

TEST(ApPath, Normalize) {
  struct CASE {
    const char *in;
    const char *out;
  } cases[] = {
      {"a/b/../c", "a\\c"},         {"a\\\\b", "a\\b"},         {"./x", ".\\x"},
      {"..\\..", "..\\.."},          {"a/b/c", "a\\b\\c"},       {"a\\.\\.\\b", "a\\b"},
      {"x\\a\\..\\..\\y", "y"},      {"a\\..\\..\\b", "..\\b"},  {"..\\..\\a\\..\\b", "..\\..\\b"},
      {"a\\b\\..", "a"},             {"a\\..", ""},              {"..\\..\\..", "..\\..\\.."},
      {"\\\\server\\x", "\\server\\x"}, {"a\\b\\", "a\\b\\"},
  };
  for (const CASE &c : cases) EXPECT_STREQ(dsPathNormalize(c.in).CStr(), c.out) << c.in;
}

TEST(ApPath, ComponentsAndRelativePaths) {
  int32_t pos = 0;
  dsSTRING part;
  ASSERT_TRUE(dsPathNextComponent("a\\\\b\\", pos, &part));
  EXPECT_STREQ(part.CStr(), "a");
  EXPECT_EQ(pos, 3);
  ASSERT_TRUE(dsPathNextComponent("a\\\\b\\", pos, &part));
  EXPECT_STREQ(part.CStr(), "b");
  EXPECT_EQ(pos, 5);
  EXPECT_FALSE(dsPathNextComponent("a\\\\b\\", pos, &part));
  EXPECT_STREQ(part.CStr(), "b");
  pos = 0;
  ASSERT_TRUE(dsPathNextComponent("\\abc", pos, &part));
  EXPECT_STREQ(part.CStr(), "\\abc");

  EXPECT_STREQ(dsPathMakeRelative("a\\b\\d\\e", "a\\b\\c").CStr(), "..\\d\\e");
  EXPECT_STREQ(dsPathMakeRelative("a\\b", "a\\b").CStr(), ".");
  EXPECT_STREQ(dsPathMakeRelative("a\\b\\c", "A\\B").CStr(), "c");
  EXPECT_STREQ(dsPathMakeRelative("a", "a\\b\\c").CStr(), "..\\..");
  EXPECT_STREQ(dsPathMakeRelative("d:\\x", "c:\\y\\z").CStr(), "..\\..\\..\\d:\\x");
}

}  // namespace
