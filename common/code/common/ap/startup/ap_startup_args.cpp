// Start-up arguments and start-up commands.
#include "common/ap/startup/ap_startup_args.h"

#include <cstring>

#include "common/ap/paths/ap_sandbox.h"
#include "common/ap/config/ap_config.h"
#include "common/ap/log/ap_log.h"

namespace {

const char *kChannel = "ap/concfgcmd";

apSTARTUP_ARGS *g_startupArgs = nullptr;
apSTARTUP_COMMAND_RUNNER g_runner = nullptr;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A console token that the console tokenizer reads back as exactly value: in
// double quotes, or in single quotes when the value holds a double quote.
// False when the value holds both quote characters, which no quoted token
// can carry; such a value must not be let through to be re-read as commands.
bool QuoteToken(const dsSTRING &value, dsSTRING &out) {
  char quote = '"';
  if (value.Find('"') >= 0) {
    if (value.Find('\'') >= 0) return false;
    quote = '\'';
  }
  out += quote;
  out += value;
  out += quote;
  return true;
}

}  // namespace

void apStartupArgsSetCommandRunner(apSTARTUP_COMMAND_RUNNER runner) { g_runner = runner; }

void apSplitArgs(const char *text, const char *delimiters, dsARRAY<dsSTRING> &args) {
  const char *t = text ? text : "";
  dsARRAY<dsSTRING> pieces;
  const char *start = t;
  for (const char *p = t;; ++p) {
    if (*p == 0 || std::strchr(delimiters, *p)) {
      // A final empty piece is dropped.
      if (*p == 0 && p == start) break;
      const char *a = start, *b = p;
      while (a < b && IsSpace(*a)) ++a;
      while (b > a && IsSpace(b[-1])) --b;
      pieces.Add(dsSTRING(a, static_cast<int32_t>(b - a)));
      if (*p == 0) break;
      start = p + 1;
    }
  }
  dsARRAY<dsSTRING> pending;
  bool quoted = false;
  for (const dsSTRING &piece : pieces) {
    bool opens = piece.Length() > 0 && piece[0] == '"';
    if (opens) {
      // A new quote while one is open releases what was held, unchanged.
      for (const dsSTRING &held : pending) args.Add(held);
      pending.Clear();
      quoted = true;
      pending.Add(piece);
      if (piece.Length() < 2 || piece.Last() != '"') continue;
    } else if (quoted) {
      pending.Add(piece);
      if (piece.Length() == 0 || piece.Last() != '"') continue;
    } else {
      if (piece.NotEmpty()) args.Add(piece);
      continue;
    }
    dsSTRING joined;
    for (int32_t i = 0; i < pending.Length(); ++i) {
      if (i) joined += ' ';
      joined += pending[i];
    }
    args.Add(dsSTRING(joined.CStr() + 1, joined.Length() - 2));
    pending.Clear();
    quoted = false;
  }
  // A quote never closed is dropped.
}

void apSTARTUP_ARGS::SetCommandLine(const char *text) {
  dsARRAY<dsSTRING> args;
  apSplitArgs(text, " ", args);
  SetArgs(args);
}

void apSTARTUP_ARGS::SetArgs(const dsARRAY<dsSTRING> &args) {
  options.Clear();
  for (int32_t i = 0; i < args.Length(); ++i) {
    const dsSTRING &arg = args[i];
    if (arg.Length() >= 1 && arg[0] == '-' && !IsDigit(arg.CStr()[1])) {
      int32_t skip = arg.Length() >= 2 && arg[1] == '-' ? 2 : 1;
      apSTARTUP_OPTION &option = options.Add(apSTARTUP_OPTION());
      option.name = dsSTRING(arg.CStr() + skip, arg.Length() - skip);
    } else if (!options.IsEmpty()) {
      options.Back().values.Add(arg);
    } else {
      // The argument's text is not logged: it may be a launcher secret.
      apLOG(apLOG_LEVEL_WARNING, kChannel, "Command-line argument %d comes before any option and is ignored", i + 1);
    }
  }
  for (apSTARTUP_OPTION &option : options) {
    if (option.values.IsEmpty()) option.values.Add(dsSTRING());
  }
}

bool apSTARTUP_ARGS::BuildCommands(dsSTRING &configName) {
  bool startup = false;
  for (const apSTARTUP_OPTION &option : options) {
    const dsSTRING &name = option.name;
    const dsSTRING &first = option.values[0];
    dsSTRING command;
    if (name == "cmd") {
      command = first;
    } else if (name == "set") {
      if (option.values.Length() < 2) {
        apLOG(apLOG_LEVEL_ERROR, kChannel, "Missed command \"%s\" parameter value \"%s\"", "set", "value");
        return false;
      }
      command = "set ";
      bool ok = QuoteToken(first, command);
      for (int32_t i = 1; ok && i < option.values.Length(); ++i) {
        command += ' ';
        ok = QuoteToken(option.values[i], command);
      }
      if (!ok) {
        // Neither the value nor the command is logged: either may be secret.
        apLOG(apLOG_LEVEL_ERROR, kChannel, "Command \"set\" value holds both quote characters and cannot be passed");
        return false;
      }
    } else if (name == "exec" || name == "kvlexec") {
      command = name;
      command += ' ';
      command += first;
    } else if (name == "cfg" || name == "game_cfg") {
      configName = first;
      continue;
    } else if (name == "sandbox" || name == "sbx" || name == "cfg_profile") {
      apSandboxSetName(first.CStr());
      continue;
    } else if (name == "startup") {
      startup = true;
      continue;
    } else {
      continue;
    }
    commands[startup ? 0 : 1].Add(command);
  }
  return true;
}

bool apSTARTUP_ARGS::RunCommands(int32_t list) const {
  const dsARRAY<dsSTRING> &texts = commands[list & 1];
  if (texts.IsEmpty()) return true;
  if (!g_runner) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "No console command runner: %d start-up commands not run", texts.Length());
    return false;
  }
  return g_runner(texts);
}

bool apSTARTUP_ARGS::HasNoCommands(int32_t list) const { return commands[list & 1].IsEmpty(); }

const apSTARTUP_OPTION *apSTARTUP_ARGS::FindOption(const char *name) const {
  for (const apSTARTUP_OPTION &option : options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

bool apConvertEpicArgs(const char *commandLine, dsARRAY<dsSTRING> &args) {
  struct MAPPING {
    const char *argument;
    const char *setting;
  };
  static const MAPPING kMappings[] = {
      {"-AUTH_LOGIN", "/Config/EpicLoginConfig/login"},
      {"-AUTH_PASSWORD", "/Config/EpicLoginConfig/password"},
      {"-epicuserid", "/Config/EpicLoginConfig/userId"},
      // The launcher's code-page conversion is not needed here: Linux
      // arguments are already UTF-8.
      {"-epicusername", "/Config/EpicLoginConfig/userName"},
      {"-epiclocale", "/Config/Language/StartupLocaleName"},
  };
  dsARRAY<dsSTRING> in;
  apSplitArgs(commandLine, " =", in);
  dsARRAY<dsSTRING> out;
  for (const char *text : {"--startup", "--set", "/Config/EpicLoginConfig/provider", "epic"}) out.Add(dsSTRING(text));
  bool login = false, password = false;
  for (int32_t i = 0; i < in.Length(); ++i) {
    if (in[i].IsEmpty() || in[i][0] != '-') continue;
    // A missing value is an empty argument, so the set still has its value.
    dsSTRING value;
    if (i + 1 < in.Length() && !(in[i + 1].NotEmpty() && in[i + 1][0] == '-')) value = in[i + 1];
    for (const MAPPING &m : kMappings) {
      if (in[i] != m.argument) continue;
      out.Add(dsSTRING("--set"));
      out.Add(dsSTRING(m.setting));
      out.Add(value);
      login |= m.argument == kMappings[0].argument;
      password |= m.argument == kMappings[1].argument;
    }
  }
  if (!login || !password) return false;
  args = out;
  return true;
}

bool apCmdLineParse(const apSTARTUP_CMDLINE &line, dsSTRING &configName) {
  if (!g_startupArgs) g_startupArgs = new apSTARTUP_ARGS();
  if (line.args) {
    g_startupArgs->SetArgs(*line.args);
  } else {
    g_startupArgs->SetCommandLine(line.text);
  }
  return g_startupArgs->BuildCommands(configName);
}

apSTARTUP_ARGS *apGetStartupArgs() { return g_startupArgs; }

void apStartupArgsFree() {
  delete g_startupArgs;
  g_startupArgs = nullptr;
}

bool apStartupArgsInit() {
  apCONFIG *config = apGetConfig();
  if (!g_startupArgs || !config) return true;
  for (const apSTARTUP_OPTION &option : g_startupArgs->GetOptions()) {
    const dsSTRING &name = option.name;
    const char *first = option.values[0].CStr();
    if (name == "fulldump") {
      config->SetInt("ShowErrors.DumpMode", 1);
    } else if (name == "dont_send_crashdump") {
      config->SetBool("ShowErrors.DontSendCrashDump", true);
    } else if (name == "level") {
      config->SetString("Level.File", first);
    } else if (name == "editor") {
      config->SetBool("CONFIG.editor", true);
      config->SetString("CONFIG.levelName", first);
    } else if (name == "parent_hwnd") {
      config->SetString("CONFIG.parent_hwnd", first);
    } else if (name == "benchmark") {
      dsSTRING level = apCfgGetValue(config, "CONFIG.benchmarkLevel").GetString();
      config->SetString("Level.File", level.CStr());
      config->SetString("GAME_CONFIG.gameMode", "BenchmarkDemo");
      config->SetString("GAME_CONFIG.serverIP", "localhost");
      config->SetString("Multiplayer.DllServerRunMode", "run");
    }
  }
  return true;
}
