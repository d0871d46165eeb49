// Text handlers: the line format, the file output and its busy-name rule.
#include <gtest/gtest.h>

#include <cstdio>

#include "testing/log_capture.h"
#include "common/ap/paths/ap_sandbox_settings.h"
#include "common/ap/log/ap_log_line_format.h"
#include "common/ap/log/ap_log_text_handler.h"
#include "testing/test_temp_dir.h"

namespace {

class TextHandler : public LogFixture {
protected:
  apLOG_OUTPUT_HANDLER *AddFile(const char *type, const std::string &path, const char *format = nullptr) {
    std::string err;
    apLOG_OUTPUT_HANDLER *h = apLogCreateFileHandler(type, path.c_str(), format, err);
    EXPECT_NE(h, nullptr) << err;
    if (!h) return nullptr;
    EXPECT_TRUE(apGetLogger().AddHandler(path.c_str(), h, nullptr));
    AddLoggerFor(h, apLOG_LEVEL_TRACE);
    return h;
  }
  qdmtest::TempDir dir;
};

TEST_F(TextHandler, DefaultLineLayout) {
  AddFile("file", dir.File("logs/log.txt"));
  Start();
  // The session clock runs from the logger's construction, which is once per
  // process: the expected text comes from the ticks around the message.
  const apLOGGER &logger = apGetLogger();
  uint32_t before = apLOGGER::Tick() - logger.StartTick();
  apLOG(apLOG_LEVEL_WARNING, "engine/ps", "x");
  uint32_t after = apLOGGER::Tick() - logger.StartTick();
  std::string longCategory(40, 'c');
  apLOG(apLOG_LEVEL_ERROR, longCategory.c_str(), "pushed %d", 1);
  apLogUpdateIfReady();
  std::string text = dir.Read("logs/log.txt");
  // hh:mm:ss.mmm, the session seconds right-aligned in 8 columns, the level
  // padded to 6 and the category to 35, each followed by one space.
  ASSERT_GT(text.size(), 67u);
  for (int i : {0, 1, 3, 4, 6, 7, 9, 10, 11}) EXPECT_TRUE(isdigit(text[i])) << i << ": " << text;
  EXPECT_EQ(text.substr(2, 1) + text.substr(5, 1) + text.substr(8, 1), "::.") << text;
  std::string session = text.substr(12, 9);
  bool matched = false;
  for (uint32_t ms = before; ms <= after && !matched; ++ms) {
    char expected[32];
    snprintf(expected, sizeof(expected), " %8.3f", static_cast<double>(ms) / 1000.0);
    matched = session == expected;
  }
  EXPECT_TRUE(matched) << "session field '" << session << "' outside " << before << ".." << after << " ms";
  EXPECT_EQ(text.substr(21, 46), " wrn    engine/ps" + std::string(26, ' ') + " x\n");
  EXPECT_NE(text.find(" err    " + longCategory + " pushed 1\n"), std::string::npos) << text;
}

TEST_F(TextHandler, CustomFormatsAndSimpleFiles) {
  AddFile("file", dir.File("custom.txt"), "[<level>] <msg> <system:8>|end");
  AddFile("simple_file", dir.File("simple.csv"));
  Start();
  apLOG(apLOG_LEVEL_DEBUG, "a/b", "v=%d", 3);
  apLOG(apLOG_LEVEL_CRITICAL, "z", "100%%");
  apLogUpdateIfReady();
  EXPECT_EQ(dir.Read("custom.txt"), "[dbg] v=3 a/b     |end\n[crt] 100% z       |end\n");
  EXPECT_EQ(dir.Read("simple.csv"), "v=3\n100%\n");
}

TEST(LineFormat, InvalidFormatsCompileToNothing) {
  for (const char *bad : {"<msg", "<bogus> <msg>", "a > b <msg>", "<> <msg>", "<<msg>>"}) {
    apLOG_LINE_FORMATTER f;
    bool ok = f.ParseLineFormat(bad);
    if (std::string(bad) == "<msg") {
      // An unclosed token is dropped; the rest compiles.
      EXPECT_TRUE(ok);
      EXPECT_EQ(f.CompiledFormat(), "\n");
      continue;
    }
    EXPECT_FALSE(ok) << bad;
    EXPECT_EQ(f.CompiledFormat(), "") << bad;
  }
  apLOG_LINE_FORMATTER f;
  ASSERT_TRUE(f.ParseLineFormat("<msg:4>|<level>"));
  std::string tokens[5] = {"t", "s", "wrn", "sys", "m"};
  int widths[5] = {0, 0, 0, 0, 4};
  std::string out;
  apLogFormatPositional(out, f.CompiledFormat(), tokens, widths);
  EXPECT_EQ(out, "m   |wrn\n");
  out.clear();
  apLogFormatPositional(out, "%%1 %9 %2 %", tokens, widths);
  EXPECT_EQ(out, "%1 %9 s %");
  out.clear();
  apLogFormatPositional(out, std::string("%4 x\0tail", 9), tokens, widths);
  EXPECT_EQ(out, "sys x");
}

TEST(FileOutput, ABusyNameMovesToTheNextNumberAndKeepsTheFirstFile) {
  qdmtest::TempDir dir;
  std::string err;
  ASSERT_TRUE(dir.Write("app.log", "earlier run\n"));
  apLOG_FILE_OUTPUT *first = apLOG_FILE_OUTPUT::FromPath(dir.File("app.log").c_str(), err);
  ASSERT_NE(first, nullptr) << err;
  first->Write("one\n", 4);
  first->Flush();
  apLOG_FILE_OUTPUT *second = apLOG_FILE_OUTPUT::FromPath(dir.File("app.log").c_str(), err);
  ASSERT_NE(second, nullptr) << err;
  EXPECT_EQ(second->OpenedPath(), dir.File("app_01.log"));
  second->Write("two\n", 4);
  delete second;
  delete first;
  EXPECT_EQ(dir.Read("app.log"), "one\n");
  EXPECT_EQ(dir.Read("app_01.log"), "two\n");

  // All hundred names busy: the open fails with the configured name.
  std::vector<apLOG_FILE_OUTPUT *> held;
  for (int i = 0; i < 100; ++i) held.push_back(apLOG_FILE_OUTPUT::FromPath(dir.File("x.txt").c_str(), err));
  for (apLOG_FILE_OUTPUT *o : held) ASSERT_NE(o, nullptr);
  EXPECT_EQ(held.back()->OpenedPath(), dir.File("x_99.txt"));
  EXPECT_EQ(apLOG_FILE_OUTPUT::FromPath(dir.File("x.txt").c_str(), err), nullptr);
  EXPECT_EQ(err, "Can't open file '" + dir.File("x.txt") + "'");
  for (apLOG_FILE_OUTPUT *o : held) delete o;
}

TEST(FileOutput, PathsGoThroughTheInstalledResolver) {
  static qdmtest::TempDir *sandbox = nullptr;
  qdmtest::TempDir dir;
  sandbox = &dir;
  apLogSetPathResolver([](const char *p) { return sandbox->File(p); });
  std::string err;
  apLOG_FILE_OUTPUT *out = apLOG_FILE_OUTPUT::FromPath("logs\\log.txt", err);
  apLogSetPathResolver(nullptr);
  ASSERT_NE(out, nullptr) << err;
  EXPECT_EQ(out->Path(), "logs\\log.txt");
  out->Write("x", 1);
  delete out;
  EXPECT_EQ(dir.Read("logs/log.txt"), "x");
}

TEST(FileOutput, RelativeNamesLiveInTheSandboxLikeTheirBackups) {
  qdmtest::TempDir home;
  const char *old = getenv("XDG_DATA_HOME");
  std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", home.Path().c_str(), 1);
  std::string err;
  apLOG_FILE_OUTPUT *out = apLOG_FILE_OUTPUT::FromPath("logs/log.txt", err);
  std::string expected = apSandboxResolvePath("logs/log.txt").CStr();
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
  ASSERT_NE(out, nullptr) << err;
  EXPECT_EQ(out->OpenedPath(), expected);
  EXPECT_EQ(expected.rfind(home.Path(), 0), 0u) << expected;
  out->Write("y", 1);
  delete out;
  EXPECT_EQ(home.Read("Tovra/QDM/logs/log.txt"), "y");
}

}  // namespace
