// Fuzzes console text and the command line: a hostile script text cut into
// lines, each line cut into tokens, and each line (and its tokens) read as a
// start-up command line, through the launcher rewrite and the argument
// splitter, and laid out as a usage entry.
#include <cstddef>
#include <cstdint>

#include "common/ap/config/ap_console_line.h"
#include "common/ap/config/ap_startup_args.h"
#include "common/ap/fuzz/ap_fuzz_support.h"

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
  return 0;
}
