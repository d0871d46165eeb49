// Fuzzes console text and the command line: a hostile script text cut into
// lines, each line cut into tokens, and each line (and its tokens) read as a
// start-up command line, through the launcher rewrite and the argument
// splitter, and laid out as a usage entry. Then the whole text runs as a
// console script (blocks, the built-in commands and the "Config" provider
// over a small configuration that is laid down again before every run).
#include <cstddef>
#include <cstdint>

#include "common/ap/config/ap_cfg_provider.h"
#include "common/ap/config/ap_cfg_storage.h"
#include "common/ap/config/ap_config.h"
#include "common/ap/console/ap_console.h"
#include "common/ap/console/ap_console_line.h"
#include "common/ap/startup/ap_startup_args.h"
#include "common/ap/fuzz/ap_fuzz_support.h"

namespace {

// Saved sections go nowhere: the run starts from the document every time.
class NULL_STORAGE : public apCFG_STORAGE {
public:
  void Load(dsJSON &out, const char *) override { out = dsJSON(); }
  void Save(const char *, const dsJSON &, bool) override {}
};

const char *kDocument = R"({
  "cfg_header": {"version": 1, "saveMap": {"video": "Video"}},
  "Video": {"VSync": false, "Scale": 1.5, "Name": "abc", "Modes": ["a", "b"], "Nothing": null},
  "CONFIG": {"Threads": {"EngineAffinityMask": 3}, "Z": 1}
})";

void RunScript(const dsSTRING &text) {
  static NULL_STORAGE *storage = [] {
    apConsoleClearProviders();
    apConsoleRegisterVars();
    apCommandsInit();
    return new NULL_STORAGE();
  }();
  dsJSON_ERROR error;
  if (!apCfgApplyJson(dsJSON::Parse(kDocument, &error), "game.cfg", storage)) abort();
  apCfgRegisterConsoleProvider();
  {
    apCONSOLE console;
    console.ExecText(text.CStr());
  }
  apConsoleClearProviders();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  if (size > 1 << 14) return 0;
  dsSTRING text(reinterpret_cast<const char *>(data), int32_t(size));
  dsARRAY<dsSTRING> lines;
  apConsoleSplitLines(text, lines);
  for (int32_t i = 0; i < lines.Length() && i < 64; ++i) {
    const dsSTRING &line = lines[i];
    dsARRAY<dsSTRING> tokens;
    dsSTRING error;
    if (!apConsoleTokenize(line, tokens, &error)) apFUZZ_CHECK(tokens.Length() == 0 && error.Length() > 0);
    for (const dsSTRING &t : tokens) {
      apArgIsLongOption(t);
      apArgIsShortOption(t);
    }
    if (tokens.Length() > 0) apCmdLineWrapUsage(line, tokens.Back());

    dsARRAY<dsSTRING> split;
    apSplitArgs(line.CStr(), " \t", split);
    dsARRAY<dsSTRING> rewritten;
    apConvertEpicArgs(line.CStr(), rewritten);

    dsSTRING configName;
    apSTARTUP_CMDLINE fromText;
    fromText.text = line.CStr();
    apCmdLineParse(fromText, configName);
    apStartupArgsFree();
    apSTARTUP_CMDLINE fromArgs;
    fromArgs.args = &tokens;
    apCmdLineParse(fromArgs, configName);
    apStartupArgsFree();
  }
  RunScript(text);
  return 0;
}
