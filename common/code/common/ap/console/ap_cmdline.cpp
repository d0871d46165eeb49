// The general command-line parser: declarations, the parse, the reporters and
// the usage and help texts.
#include "common/ap/console/ap_cmdline.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "common/ap/os/ap_process_env.h"
#include "common/ap/console/ap_console_line.h"

static dsSTRING &ErrorPrefix() {
  static dsSTRING *prefix = new dsSTRING();
  return *prefix;
}

void apCmdLineSetErrorPrefix(const char *text) { ErrorPrefix() = text; }

void apCmdLinePrintText(const char *text) {
  fputs(text ? text : "", stdout);
  fflush(stdout);
}

static bool IsOptionToken(const char *token) {
  return apArgIsLongOption(dsSTRING_REF(token)) || apArgIsShortOption(dsSTRING_REF(token));
}

// ---------------------------------------------------------------------------
// Value parsers
// ---------------------------------------------------------------------------

// The whole of text as one number: empty text, or anything after the number, fails.
template <class T>
static bool ParseNumber(const char *text, T &out) {
  const char *end = text + strlen(text);
  auto result = std::from_chars(text, end, out);
  return *text && result.ec == std::errc() && result.ptr == end;
}

template <class T>
static apCMD_LINE_OPTION_PARSER NumberOption(T *target, int32_t code) {
  return [target, code](const char *value, apCMD_LINE_ERROR &error) {
    if (ParseNumber(value, *target)) return true;
    error.code = code;
    error.token = value;
    return false;
  };
}

apCMD_LINE_OPTION_PARSER apCmdLineIntOption(int32_t *target) { return NumberOption(target, apCMD_LINE_BAD_INT); }

apCMD_LINE_OPTION_PARSER apCmdLineFloatOption(float *target) { return NumberOption(target, apCMD_LINE_BAD_FLOAT); }

apCMD_LINE_OPTION_PARSER apCmdLineStringOption(dsSTRING *target) {
  return [target](const char *value, apCMD_LINE_ERROR &) {
    *target = value;
    return true;
  };
}

template <class T>
static apCMD_LINE_ARG_PARSER NumberArg(T *target, int32_t code) {
  return [target, code](const char *const *argv, int32_t pos, int32_t, apCMD_LINE_ERROR &error) {
    const char *token = argv[pos] ? argv[pos] : "";
    if (IsOptionToken(token)) {
      error.code = apCMD_LINE_OPTION_AS_ARGUMENT;
      error.token = token;
      return pos;
    }
    if (!ParseNumber(token, *target)) {
      error.code = code;
      error.token = token;
      return pos;
    }
    return pos + 1;
  };
}

apCMD_LINE_ARG_PARSER apCmdLineIntArg(int32_t *target) { return NumberArg(target, apCMD_LINE_BAD_INT); }
apCMD_LINE_ARG_PARSER apCmdLineFloatArg(float *target) { return NumberArg(target, apCMD_LINE_BAD_FLOAT); }

apCMD_LINE_COMMAND &apCMD_LINE_COMMAND::AddArg(const char *argName, const char *argDescription,
                                               const apCMD_LINE_TEXT_PARSER &parser, bool repeated) {
  apCMD_LINE_ARG arg;
  arg.name = argName;
  arg.description = argDescription;
  arg.repeated = repeated;
  arg.parse = [parser, repeated](const char *const *argv, int32_t pos, int32_t end, apCMD_LINE_ERROR &error) {
    do {
      const char *token = argv[pos] ? argv[pos] : "";
      if (IsOptionToken(token)) {
        error.code = apCMD_LINE_OPTION_AS_ARGUMENT;
        error.token = token;
        return pos;
      }
      dsSTRING text;
      if (!parser(token, text)) {
        error.code = apCMD_LINE_ARGUMENT_ERROR;
        error.token = text;
        return pos;
      }
      ++pos;
    } while (repeated && pos < end);
    return pos;
  };
  args.Add(arg);
  return *this;
}

// ---------------------------------------------------------------------------
// Declarations
// ---------------------------------------------------------------------------

template <class T>
static int32_t LowerBound(const dsARRAY<T> &items, const char *name) {
  int32_t lo = 0, hi = items.Length();
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    if (strcmp(items[mid].longName.CStr(), name) < 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// Names entry and adds it in long-name order; a long name already declared
// keeps its first declaration and entry is dropped.
template <class T>
static void InsertNamed(dsARRAY<T> &items, T &entry, const char *longName, const char *shortName, const char *text) {
  int32_t at = LowerBound(items, longName);
  if (at < items.Length() && items[at].longName == longName) return;
  entry.longName = longName;
  entry.shortName = shortName;
  entry.description = text;
  items.Insert(at, entry);
}

apCMD_LINE_PARSER::apCMD_LINE_PARSER(const char *text, const apCMD_LINE_TEXT_CALLBACK &outputCallback,
                                     const apCMD_LINE_TEXT_CALLBACK &errorCallback)
    : description(text), helpRequested(new bool(false)), output(outputCallback), error(errorCallback) {
  AddFlag("--help", "-h", "Print this text message", helpRequested);
}

apCMD_LINE_PARSER::~apCMD_LINE_PARSER() {
  for (apCMD_LINE_COMMAND *c : commands) delete c;
  delete helpRequested;
}

apCMD_LINE_PARSER &apCMD_LINE_PARSER::AddFlag(const char *longName, const char *shortName, const char *text,
                                              bool *target) {
  return AddFlag(longName, shortName, text, apCMD_LINE_ACTION([target] {
                   if (target) *target = true;
                 }));
}

apCMD_LINE_PARSER &apCMD_LINE_PARSER::AddFlag(const char *longName, const char *shortName, const char *text,
                                              const apCMD_LINE_ACTION &action) {
  apCMD_LINE_FLAG flag;
  flag.action = action;
  InsertNamed(flags, flag, longName, shortName, text);
  return *this;
}

apCMD_LINE_PARSER &apCMD_LINE_PARSER::AddOption(const char *longName, const char *shortName, const char *text,
                                                const apCMD_LINE_OPTION_PARSER &parse, const char *valueName) {
  apCMD_LINE_OPTION option;
  option.parse = parse;
  if (valueName) option.valueName = valueName;
  InsertNamed(options, option, longName, shortName, text);
  return *this;
}

apCMD_LINE_COMMAND *apCMD_LINE_PARSER::AddCommand(const char *name, const char *text, bool *target) {
  return AddCommand(name, text, dsCALLABLE<void(apCMD_LINE_COMMAND &)>([target](apCMD_LINE_COMMAND &) {
                      if (target) *target = true;
                    }));
}

apCMD_LINE_COMMAND *apCMD_LINE_PARSER::AddCommand(const char *name, const char *text,
                                                  const dsCALLABLE<void(apCMD_LINE_COMMAND &)> &action) {
  int32_t lo = 0, hi = commands.Length();
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    if (strcmp(commands[mid]->name.CStr(), name) < 0) lo = mid + 1;
    else hi = mid;
  }
  if (lo < commands.Length() && commands[lo]->name == name) return nullptr;
  auto *command = new apCMD_LINE_COMMAND();
  command->name = name;
  command->description = text;
  command->action = action;
  commands.Insert(lo, command);
  return command;
}

// ---------------------------------------------------------------------------
// Finding
// ---------------------------------------------------------------------------

template <class T>
static const T *FindIn(const dsARRAY<T> &items, const dsARRAY<const T *> &index, const char *token) {
  int32_t at = LowerBound(items, token);
  if (at < items.Length() && items[at].longName == token) return &items[at];
  int32_t lo = 0, hi = index.Length();
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    if (strcmp(index[mid]->shortName.CStr(), token) < 0) lo = mid + 1;
    else hi = mid;
  }
  if (lo < index.Length() && index[lo]->shortName == token) return index[lo];
  return nullptr;
}

template <class T>
static void BuildShortIndex(const dsARRAY<T> &items, dsARRAY<const T *> &index) {
  index.Clear();
  for (const T &item : items) {
    if (item.shortName.IsEmpty()) continue;
    int32_t lo = 0, hi = index.Length();
    while (lo < hi) {
      int32_t mid = (lo + hi) / 2;
      if (strcmp(index[mid]->shortName.CStr(), item.shortName.CStr()) < 0) lo = mid + 1;
      else hi = mid;
    }
    // The first declaration of a short name keeps it.
    if (lo < index.Length() && index[lo]->shortName == item.shortName) continue;
    index.Insert(lo, &item);
  }
}

const apCMD_LINE_OPTION *apCMD_LINE_PARSER::FindOption(const char *token) const {
  return FindIn(options, optionIndex, token ? token : "");
}

const apCMD_LINE_FLAG *apCMD_LINE_PARSER::FindFlag(const char *token) const {
  return FindIn(flags, flagIndex, token ? token : "");
}

const apCMD_LINE_COMMAND *apCMD_LINE_PARSER::FindCommand(const char *token) const {
  for (const apCMD_LINE_COMMAND *c : commands)
    if (c->name == (token ? token : "")) return c;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Parsing
// ---------------------------------------------------------------------------

bool apCMD_LINE_PARSER::Parse(int32_t argc, const char *const *argv) {
  BuildShortIndex(options, optionIndex);
  BuildShortIndex(flags, flagIndex);
  programPath = (argc > 0 && argv && argv[0]) ? argv[0] : "";
  bool commandRun = false;

  int32_t pos = 1;
  while (pos < argc) {
    const char *token = argv[pos] ? argv[pos] : "";
    apCMD_LINE_ERROR err;
    if (IsOptionToken(token)) {
      // Flags before options, long names before short ones.
      const apCMD_LINE_FLAG *flag = nullptr;
      int32_t at = LowerBound(flags, token);
      if (at < flags.Length() && flags[at].longName == token) flag = &flags[at];
      const apCMD_LINE_OPTION *option = nullptr;
      if (!flag) {
        flag = FindIn(flags, flagIndex, token);
        if (!flag) option = FindOption(token);
      }
      if (flag) {
        if (!flag->action.IsEmpty()) flag->action();
        ++pos;
        continue;
      }
      if (!option) {
        err.code = apCMD_LINE_UNKNOWN_OPTION;
      } else if (pos + 1 >= argc) {
        err.code = apCMD_LINE_MISSING_VALUE;
      } else if (option->parse.IsEmpty() || option->parse(argv[pos + 1] ? argv[pos + 1] : "", err)) {
        pos += 2;
        continue;
      } else if (err.code == 0) {
        err.code = apCMD_LINE_OPTION_ERROR;
      }
      ReportOption(token, err);
      return false;
    }

    apCMD_LINE_COMMAND *command = nullptr;
    if (commands.Length() == 1 && commands[0]->name.IsEmpty()) {
      command = commands[0];
    } else {
      command = const_cast<apCMD_LINE_COMMAND *>(FindCommand(token));
      if (command) ++pos;
    }
    if (!command) {
      err.code = apCMD_LINE_UNKNOWN_COMMAND;
      err.token = token;
      ReportCommand(token, err);
      return false;
    }
    if (commandRun) {
      err.code = apCMD_LINE_SECOND_COMMAND;
      err.token = token;
      ReportCommand(token, err);
      return false;
    }
    commandRun = true;
    for (int32_t i = 0; i < command->args.Length(); ++i) {
      if (pos >= argc) {
        err.code = apCMD_LINE_MISSING_ARGUMENT;
        err.index = i;
      } else {
        pos = command->args[i].parse(argv, pos, argc, err);
        if (err.code != 0) err.index += i;
      }
      if (err.code != 0) {
        ReportCommand(command->name.IsEmpty() ? token : command->name.CStr(), err);
        return false;
      }
    }
    if (!command->action.IsEmpty()) command->action(*command);
  }

  if (*helpRequested) {
    PrintHelp();
    return false;
  }
  if (commands.IsEmpty() || commandRun) return true;
  apCMD_LINE_ERROR err;
  err.code = apCMD_LINE_NO_COMMAND;
  ReportCommand("", err);
  return false;
}

bool apCMD_LINE_PARSER::ParseText(const char *commandLine) {
  dsARRAY<dsSTRING> args;
  args.Add(dsSTRING());
  // Splitting as a shell does: blanks separate, double quotes group, a
  // backslash before a quote keeps the quote.
  const char *p = commandLine ? commandLine : "";
  while (*p) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    dsSTRING arg;
    bool quoted = false;
    while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
      if (p[0] == '\\' && p[1] == '"') {
        arg += '"';
        p += 2;
      } else if (*p == '"') {
        quoted = !quoted;
        ++p;
      } else {
        arg += *p++;
      }
    }
    args.Add(arg);
  }
  // Argument 0 is the running program.
  args[0] = osGetOwnModulePath();
  dsARRAY<const char *> argv;
  for (const dsSTRING &a : args) argv.Add(a.CStr());
  return Parse(argv.Length(), &argv[0]);
}

// ---------------------------------------------------------------------------
// Reporting
// ---------------------------------------------------------------------------

void apCMD_LINE_PARSER::ReportOption(const char *token, const apCMD_LINE_ERROR &err) {
  dsSTRING message;
  switch (err.code) {
    case apCMD_LINE_BAD_INT:
      message = dsSTRING::Format("Can not parse token '%s' as integer argument for option '%s'", err.token.CStr(), token);
      break;
    case apCMD_LINE_BAD_FLOAT:
      message = dsSTRING::Format("Can not parse token '%s' as float argument for option '%s'", err.token.CStr(), token);
      break;
    case apCMD_LINE_MISSING_VALUE:
      message = dsSTRING::Format("The expected argument for option '%s' is not set", token);
      break;
    case apCMD_LINE_UNKNOWN_OPTION: message = dsSTRING::Format("Unknown option '%s'", token); break;
    case apCMD_LINE_OPTION_ERROR: message = dsSTRING::Format("Option '%s' error: %s", token, err.token.CStr()); break;
    default: break;
  }
  lastError = ErrorPrefix() + message + "\n";
  if (!error.IsEmpty()) error(lastError.CStr());
}

void apCMD_LINE_PARSER::ReportCommand(const char *command, const apCMD_LINE_ERROR &err) {
  dsSTRING message;
  const char *t = err.token.CStr();
  int32_t n = err.index + 1;
  switch (err.code) {
    case apCMD_LINE_BAD_INT:
      message = dsSTRING::Format("Can not parse token '%s' as integer argument %i for command '%s'", t, n, command);
      break;
    case apCMD_LINE_BAD_FLOAT:
      message = dsSTRING::Format("Can not parse token '%s' as float argument %i for command '%s'", t, n, command);
      break;
    case apCMD_LINE_UNKNOWN_COMMAND: message = dsSTRING::Format("Unknown command '%s'", t); break;
    case apCMD_LINE_NO_COMMAND: message = dsSTRING("Command not set\n") + GetUsageText(); break;
    case apCMD_LINE_SECOND_COMMAND: message = dsSTRING::Format("Unexpected positional argument '%s'", t); break;
    case apCMD_LINE_OPTION_AS_ARGUMENT:
      message = dsSTRING::Format("Unexpected option '%s', argument %i is not set for command '%s'", t, n, command);
      break;
    case apCMD_LINE_MISSING_ARGUMENT:
      message = dsSTRING::Format("The positional argument %i is not set for command '%s'", n, command);
      break;
    case apCMD_LINE_ARGUMENT_ERROR:
      message = dsSTRING::Format("Command '%s' argument %i error: %s", command, n, t);
      break;
    default: break;
  }
  lastError = ErrorPrefix() + message;
  if (!error.IsEmpty()) error(lastError.CStr());
}

// ---------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------

dsSTRING apCMD_LINE_PARSER::ProgramFileName() const {
  const char *path = programPath.CStr();
  const char *slash = strrchr(path, '/');
  const char *back = strrchr(path, '\\');
  const char *sep = slash > back ? slash : back;
  if (!sep) sep = strrchr(path, ':');
  return dsSTRING(sep ? sep + 1 : path);
}

dsSTRING apCMD_LINE_PARSER::GetUsageText() const {
  dsSTRING text = "USAGE:\n";
  dsSTRING program = ProgramFileName();
  if (commands.IsEmpty()) {
    text += dsSTRING::Format("   %s [OPTIONS]\n", program.CStr());
    return text;
  }
  const char *opt = (flags.IsEmpty() && options.IsEmpty()) ? "" : "[OPTIONS]";
  int32_t w = 0;
  for (const apCMD_LINE_COMMAND *c : commands) w = c->name.Length() > w ? c->name.Length() : w;
  for (const apCMD_LINE_COMMAND *c : commands) {
    if (c->name.IsEmpty()) text += dsSTRING::Format("   %s %s", program.CStr(), opt);
    else text += dsSTRING::Format("   %s %s %-*s", program.CStr(), opt, w, c->name.CStr());
    for (const apCMD_LINE_ARG &a : c->args) {
      if (a.repeated) text += dsSTRING::Format(" [%s...]", a.name.CStr());
      else text += dsSTRING::Format(" %s", a.name.CStr());
    }
    text += "\n";
  }
  return text;
}

static dsSTRING Wrap(const dsSTRING &line, const dsSTRING &text) {
  return apCmdLineWrapUsage(dsSTRING_REF(line.CStr()), dsSTRING_REF(text.CStr()));
}

dsSTRING apCMD_LINE_PARSER::GetHelpText() const {
  dsSTRING text = description + "\n" + GetUsageText() + "\n";
  if (!commands.IsEmpty()) {
    text += "COMMANDS:\n";
    int32_t w = 0;
    for (const apCMD_LINE_COMMAND *c : commands) w = c->name.Length() > w ? c->name.Length() : w;
    for (const apCMD_LINE_COMMAND *c : commands) {
      if (!c->name.IsEmpty())
        text += Wrap(dsSTRING::Format("  %-*s   - %s\n", w, c->name.CStr(), c->description.CStr()), c->description);
      int32_t a = 0;
      for (const apCMD_LINE_ARG &arg : c->args) a = arg.name.Length() > a ? arg.name.Length() : a;
      for (const apCMD_LINE_ARG &arg : c->args)
        text += Wrap(dsSTRING::Format("     %-*s     %s\n", a, arg.name.CStr(), arg.description.CStr()),
                     arg.description);
    }
    text += "\n";
  }
  if (flags.IsEmpty() && options.IsEmpty()) return text;
  text += "OPTIONS:\n";
  int32_t c = 0, v = 0;
  for (const apCMD_LINE_FLAG &f : flags) c = f.longName.Length() > c ? f.longName.Length() : c;
  for (const apCMD_LINE_OPTION &o : options) {
    c = o.longName.Length() > c ? o.longName.Length() : c;
    v = o.valueName.Length() > v ? o.valueName.Length() : v;
  }
  auto entry = [&](const dsSTRING &shortName, const dsSTRING &longName, const char *value, const dsSTRING &what) {
    dsSTRING s = shortName.IsEmpty() ? dsSTRING("   ") : shortName + ",";
    text += Wrap(dsSTRING::Format("  %s %-*s %-*s   %s\n", s.CStr(), c, longName.CStr(), v, value, what.CStr()), what);
  };
  for (const apCMD_LINE_FLAG &f : flags) entry(f.shortName, f.longName, " ", f.description);
  for (const apCMD_LINE_OPTION &o : options) entry(o.shortName, o.longName, o.valueName.CStr(), o.description);
  return text;
}

void apCMD_LINE_PARSER::PrintHelp() const {
  if (!output.IsEmpty()) output(GetHelpText().CStr());
}
