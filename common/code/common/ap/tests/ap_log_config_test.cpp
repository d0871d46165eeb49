// The "Log" section: start-up from configuration, handler and logger errors,
// run-time changes and log backups.
#include <gtest/gtest.h>

#include <thread>

#include "testing/log_capture.h"
#include "common/ap/os/ap_os_file.h"
#include "common/ds/ds_json.h"
#include "common/ap/log/ap_log_backup.h"
#include "common/ap/log/ap_log_config.h"
#include "common/ap/log/ap_log_state.h"
#include "common/ap/log/ap_log_text_handler.h"
#include "testing/test_temp_dir.h"

namespace {

dsJSON Json(const std::string &text) {
  dsJSON_ERROR err;
  dsJSON v = dsJSON::Parse(text.c_str(), &err);
  EXPECT_FALSE(err.failed) << err.message.CStr() << " in " << text;
  return v;
}

// Log files go to a temporary sandbox through the path resolver.
class LogConfig : public ::testing::Test {
protected:
  void SetUp() override {
    sandbox = &dir;
    apLogSetPathResolver([](const char *p) { return sandbox->File(p); });
    apLogRegisterBuiltinHandlers();
  }
  void TearDown() override {
    apLogShutdown();
    apLogSetPathResolver(nullptr);
  }
  qdmtest::TempDir dir;
  static qdmtest::TempDir *sandbox;
};
qdmtest::TempDir *LogConfig::sandbox = nullptr;

TEST_F(LogConfig, StartsFromTheSectionAndWritesTheTextLog) {
  ASSERT_TRUE(dir.Write("logs/log.txt", "previous run\n"));
  apLOG(apLOG_LEVEL_MESSAGE, "engine/ap/file", "File '%s' open blocked", "a.pak");
  dsJSON log = Json(R"({
    "crashOnInvalidLogFormat": true,
    "logMaxMsgsBeforeUpdate": 1000,
    "plugins": [{"type": "backup_simple", "src": "logs/log.txt", "maxBackups": 3, "suffix": "_"}],
    "handlers": {
      "file": {"type": "file", "filename": "logs/log.txt"},
      "stdout": {"type": "stdout"},
      "memory_binlog": {"type": "protobuf_console_tre"}
    },
    "loggers": {
      "main": {"level": "message", "enable": true, "handlers": ["file"],
               "categories": ["<root>"], "excludes": ["<root>/noisy"]}
    }
  })");
  ASSERT_TRUE(apLogInitFromConfig(log));
  EXPECT_EQ(apGetLogger().Handlers().size(), 2u);  // no factory for the third type
  apLOG(apLOG_LEVEL_WARNING, "engine/ps", "kept %d", 1);
  apLOG(apLOG_LEVEL_DEBUG, "engine/ps", "below the level");
  apLOG(apLOG_LEVEL_ERROR, "noisy/sub", "excluded");
  apLOG(apLOG_LEVEL_MESSAGE, "engine", "%s", 7);  // refused: "%s" with an int
  apLogUpdateIfReady();
  std::string text = dir.Read("logs/log.txt");
  EXPECT_NE(text.find(" msg    engine/ap/file" + std::string(21, ' ') + " File 'a.pak' open blocked (log before init)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" wrn    engine/ps" + std::string(26, ' ') + " kept 1\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("below the level"), std::string::npos);
  EXPECT_EQ(text.find("excluded"), std::string::npos);
  EXPECT_NE(text.find(" crt    log" + std::string(32, ' ') + " Log format checking has failed. "), std::string::npos)
      << text;
  // The backup ran before the handler truncated the file.
  EXPECT_EQ(dir.Read("logs/log.txt_1"), "previous run\n");
}

TEST_F(LogConfig, BadSettingsAndHandlersAreReportedAndTheRestLoads) {
  dsJSON log = Json(R"({
    "logMaxMsgsBeforeUpdate": "many",
    "handlers": {
      "file": {"type": "file", "filename": "log.txt"},
      "broken": {"type": "file"}
    },
    "loggers": {"all": {"level": "trace", "enable": true, "handlers": ["file"], "categories": ["<root>"]}}
  })");
  ASSERT_TRUE(apLogInitFromConfig(log));
  EXPECT_EQ(apGetLogger().logMaxMsgsBeforeUpdate, 1000);
  apLogUpdateIfReady();
  std::string text = dir.Read("log.txt");
  EXPECT_NE(text.find("Log.logMaxMsgsBeforeUpdate must be an int, not string; using 1000 (log before init)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Loading of some handlers have been failed:\n"
                      "LogHandler 'broken' failed to create: 'field filename must be string'"),
            std::string::npos)
      << text;
}

TEST_F(LogConfig, LoggerEntriesAndTheirErrors) {
  apLOGGER &L = apGetLogger();
  std::string handlerError;
  ASSERT_TRUE(apCreateLogHandler(L, "h", Json(R"({"type": "stdout"})"), handlerError));
  struct Case {
    const char *entry;
    bool ok;
    const char *error;
    size_t loggersAdded;
  } cases[] = {
      {R"({"enable": true, "handlers": ["h"]})", false, "logger must have level", 0},
      {R"({"level": 3, "enable": true, "handlers": ["h"]})", false, "logger must have level", 0},
      {R"({"level": "warning", "enable": true, "handlers": ["h"], "categories": {"a": 1}})", false,
       "logger's categories field must be an array of strings.", 0},
      {R"({"level": "warning", "enable": true, "handlers": ["h"], "categories": ["a", 2]})", false,
       "logger's category 1 is not a string.", 0},
      {R"({"level": "warning", "enable": true, "handlers": ["h"], "excludes": "a"})", false,
       "logger's excludes field must be an array of strings.", 0},
      {R"({"level": "warning", "enable": true, "handlers": []})", false, "logger has no handlers", 0},
      {R"({"level": "warning", "enable": true, "handlers": ["h", 5]})", false, "logger's handler 1 is not a string.\n",
       1},
      {R"({"level": "warning", "enable": true, "handlers": ["h", "gone", "lost"]})", false,
       "Some handler 'gone' hasn't been found, lost", 1},
      {R"({"level": "warning", "handlers": ["h"]})", false, "logger has no parametr 'enable'", 0},
      {R"({"level": "warning", "enable": 1, "handlers": ["h"]})", false, "parametr 'enable' must be Bool", 0},
      {R"({"level": "warning", "enable": false, "handlers": ["h"]})", true, "", 1},
  };
  for (const Case &c : cases) {
    size_t before = L.Loggers().size();
    std::string error;
    EXPECT_EQ(apLoadLogger(L, "lg", Json(c.entry), error), c.ok) << c.entry;
    EXPECT_EQ(error, c.error) << c.entry;
    EXPECT_EQ(L.Loggers().size() - before, c.loggersAdded) << c.entry;
  }
  // Without "categories" a logger takes its own name.
  std::string error;
  ASSERT_TRUE(apLoadLogger(L, "engine", Json(R"({"level": "trace", "enable": true, "handlers": ["h"]})"), error));
  EXPECT_EQ(L.Loggers().back()->categories, std::vector<std::string>({"engine"}));
  // A private handler is created once and reused.
  const char *priv = R"({"level": "trace", "enable": true, "handler": {"type": "dbgout"}})";
  ASSERT_TRUE(apLoadLogger(L, "p", Json(priv), error));
  size_t handlers = L.Handlers().size();
  ASSERT_TRUE(apLoadLogger(L, "p", Json(priv), error));
  EXPECT_EQ(L.Handlers().size(), handlers);
  ASSERT_NE(L.FindHandler("autoGeneratedHandlerForLoggerp"), nullptr);
  EXPECT_EQ(L.Loggers().back()->handlers[0], L.FindHandler("autoGeneratedHandlerForLoggerp"));
}

TEST_F(LogConfig, PluginEntryErrors) {
  std::string error;
  EXPECT_FALSE(apLoadLogPlugin(apGetLogger(), Json(R"({"src": 1})"), error));
  EXPECT_EQ(error, "{\n   \"src\": 1\n} must have field 'type' and 'type' must be string");
  error.clear();
  EXPECT_FALSE(apLoadLogPlugin(apGetLogger(), Json(R"({"type": "zip"})"), error));
  EXPECT_EQ(error, "Can't create plugin type 'zip'");
  struct Case {
    const char *entry, *error;
  } cases[] = {
      {R"({"type": "backup_simple", "maxBackups": 2, "suffix": "_"})", "src must be defined and it must be a string"},
      {R"({"type": "backup_simple", "src": "a", "suffix": "_"})", "maxBackups must be defined and it must be an int"},
      // Numbered names are joined after the path is resolved: a separator in
      // the suffix would rotate (and erase) in another folder.
      {R"({"type": "backup_simple", "src": "a", "maxBackups": 3, "suffix": "/../../victim"})",
       "suffix must not hold a path separator"},
      {R"({"type": "backup_folder", "src": "a", "maxBackups": 3, "suffix": "\\x", "backupPath": "b"})",
       "suffix must not hold a path separator"},
      // Rotation walks every number: a huge count would stall the start.
      {R"({"type": "backup_simple", "src": "a", "maxBackups": 2000000000, "suffix": "_"})",
       "maxBackups must be at most 1000"},
      {R"({"type": "backup_folder", "src": 3, "maxBackups": 2, "suffix": "_", "backupPath": "b"})",
       "src must be a string or an array of strings"},
      {R"({"type": "backup_folder", "src": ["a", 3], "maxBackups": 2, "suffix": "_", "backupPath": "b"})",
       "src must be a string or array of strings"},
      {R"({"type": "backup_folder", "src": "a", "maxBackups": 2, "suffix": "_"})",
       "backupPath must be defined and it must be a string"},
  };
  for (const Case &c : cases) {
    error.clear();
    EXPECT_FALSE(apLoadLogPlugin(apGetLogger(), Json(c.entry), error)) << c.entry;
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(LogConfig, RunTimeChangesAddOutputsAndResendStates) {
  auto *capture = new CaptureHandler;
  apGetLogger().AddHandler("capture", capture, nullptr);
  AddLoggerFor(capture, apLOG_LEVEL_TRACE, {"diag"});
  apLogInit(apLOG_SETTINGS());
  apLOG_SET_STATE("diag/frame_id", "FRAME_ID", "Current frame: %d", 12);

  apLOG_CONFIG_UPDATE update;
  update.AddFileOutput("game", "warning", "game.txt");
  update.Apply(apGetLogger());
  update.DisableCategory("diag/frame_id");
  update.Apply(apGetLogger());
  apLOG(apLOG_LEVEL_ERROR, "game/ai", "lost %d", 3);
  apLOG(apLOG_LEVEL_MESSAGE, "game/ai", "too low");
  apLOG_SET_STATE("diag/frame_id", "FRAME_ID", "Current frame: %d", 13);  // now excluded
  apLogUpdateIfReady();
  ASSERT_NE(apGetLogger().FindHandler("autoGeneretedHandlerToFilegame.txt"), nullptr);
  std::string text = dir.Read("game.txt");
  EXPECT_NE(text.find("lost 3\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("too low"), std::string::npos);
  // The state was written when set and again by the first Apply; once its
  // category is disabled neither the second Apply nor a new value reach it.
  EXPECT_EQ(capture->Texts(), std::vector<std::string>({"Current frame: 12", "Current frame: 12"}));
}

TEST_F(LogConfig, SimpleBackupsShiftTheirNumbers) {
  for (int n = 1; n <= 4; ++n) ASSERT_TRUE(dir.Write("log.txt_" + std::to_string(n), "copy " + std::to_string(n)));
  ASSERT_TRUE(dir.Write("log.txt", "current"));
  apLOG_BACKUP_SIMPLE b;
  std::string error;
  ASSERT_TRUE(b.Load(Json(R"({"src": "log.txt", "maxBackups": 5, "suffix": "_"})"), error)) << error;
  b.Run();
  EXPECT_FALSE(osFileExists(dir.File("log.txt").c_str()));
  EXPECT_EQ(dir.Read("log.txt_1"), "current");
  EXPECT_EQ(dir.Read("log.txt_2"), "copy 1");
  EXPECT_EQ(dir.Read("log.txt_4"), "copy 3");
  EXPECT_FALSE(osFileExists(dir.File("log.txt_5").c_str()));

  // One or two backups keep one copy: the newest replaces it, so the last
  // run's log is never left to be truncated.
  for (int max : {2, 1}) {
    std::string text = "newest " + std::to_string(max);
    ASSERT_TRUE(dir.Write("log.txt", text));
    apLOG_BACKUP_SIMPLE small;
    ASSERT_TRUE(small.Load(
        Json(R"({"src": "log.txt", "maxBackups": )" + std::to_string(max) + R"(, "suffix": "_"})"), error));
    small.Run();
    EXPECT_EQ(dir.Read("log.txt_1"), text);
    EXPECT_FALSE(osFileExists(dir.File("log.txt").c_str()));
  }

  // Zero backups: loads and leaves the file alone.
  ASSERT_TRUE(dir.Write("log.txt", "stays"));
  apLOG_BACKUP_SIMPLE none;
  ASSERT_TRUE(none.Load(Json(R"({"src": "log.txt", "maxBackups": 0, "suffix": "_"})"), error));
  none.Run();
  EXPECT_EQ(dir.Read("log.txt"), "stays");
}

TEST_F(LogConfig, FolderBackupsMoveMatchingFilesOnce) {
  ASSERT_TRUE(dir.Write("logs/a.txt", "a"));
  ASSERT_TRUE(dir.Write("logs/b.flg", "b"));
  ASSERT_TRUE(dir.Write("logs/keep.dat", "k"));
  ASSERT_TRUE(dir.Write("old/run_1/stale.txt", "s"));
  apLOG_BACKUP_FOLDER f;
  std::string error;
  ASSERT_TRUE(f.Load(Json(R"({"src": ["logs/*.txt", "logs/a.*", "logs/*.flg"], "maxBackups": 3,
                              "suffix": "_", "backupPath": "old/run"})"),
                     error))
      << error;
  f.Run();
  EXPECT_EQ(dir.Read("old/run_1/a.txt"), "a");
  EXPECT_EQ(dir.Read("old/run_1/b.flg"), "b");
  EXPECT_EQ(dir.Read("old/run_2/stale.txt"), "s");
  EXPECT_EQ(dir.Read("logs/keep.dat"), "k");
  EXPECT_FALSE(osFileExists(dir.File("logs/a.txt").c_str()));

  // A file where the folder should be: reported, nothing moved.
  ASSERT_TRUE(dir.Write("x_1", "file"));
  ASSERT_TRUE(dir.Write("logs/c.txt", "c"));
  apLOG_BACKUP_FOLDER g;
  ASSERT_TRUE(g.Load(Json(R"({"src": "logs/*.txt", "maxBackups": 3, "suffix": "_", "backupPath": "x"})"), error));
  g.Run();
  EXPECT_EQ(dir.Read("logs/c.txt"), "c");
  EXPECT_EQ(dir.Read("x_1"), "file");
}

}  // namespace
