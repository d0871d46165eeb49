// Start-up arguments: the process command line split into arguments, grouped
// into options, turned into settings and into the two console command lists
// (start-up and normal), and the store launcher's arguments rewritten into
// start-up settings.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

// One "-name value value ..." group of the command line.
struct apSTARTUP_OPTION {
  dsSTRING name;
  dsARRAY<dsSTRING> values;
};

// What the entry point hands to apCmdLineParse: an argument array when it has
// one (the launcher rewrite gives one), else the command-line text.
struct apSTARTUP_CMDLINE {
  const char *text = nullptr;
  const dsARRAY<dsSTRING> *args = nullptr;
};

// Runs one list of console commands as a single console run (open, execute
// each text, close). Installed by the console layer; without one the lists
// are kept but running them is reported and fails.
typedef bool (*apSTARTUP_COMMAND_RUNNER)(const dsARRAY<dsSTRING> &commands);
void apStartupArgsSetCommandRunner(apSTARTUP_COMMAND_RUNNER runner);

/*
  apSTARTUP_ARGS: the options in command-line order and two command lists,
  list 0 run during start-up (after the project environment), list 1 after
  the script entry point. One record lives for the whole process; the
  dedicated-server host makes its own short-lived one.
*/
class apSTARTUP_ARGS {
public:
  // Building
  void SetCommandLine(const char *text);
  void SetArgs(const dsARRAY<dsSTRING> &args);
  // Fills both command lists from the options; configName receives the
  // "cfg"/"game_cfg" value. False at the first bad option (logged).
  bool BuildCommands(dsSTRING &configName);

  // Running
  bool RunCommands(int32_t list) const;
  bool HasNoCommands(int32_t list) const;

  // Reading
  const dsARRAY<apSTARTUP_OPTION> &GetOptions() const { return options; }
  const apSTARTUP_OPTION *FindOption(const char *name) const;
  const dsARRAY<dsSTRING> &GetCommands(int32_t list) const { return commands[list & 1]; }

private:
  dsARRAY<apSTARTUP_OPTION> options;
  dsARRAY<dsSTRING> commands[2];
};

// Splits text at any of the delimiter characters, joining double-quoted runs
// into one argument without their quotes.
void apSplitArgs(const char *text, const char *delimiters, dsARRAY<dsSTRING> &args);

// The store launcher rewrite. When the line holds both "-AUTH_LOGIN" and
// "-AUTH_PASSWORD", args receives the replacement start-up settings as whole
// arguments (each value one argument, never split again) and the result is
// true; otherwise args is untouched and the line is used as it is.
bool apConvertEpicArgs(const char *commandLine, dsARRAY<dsSTRING> &args);

// Start-up steps
// Creates the process record from the line and builds its commands.
bool apCmdLineParse(const apSTARTUP_CMDLINE &line, dsSTRING &configName);
// Writes the start-up options' settings into the configuration. Always true.
bool apStartupArgsInit();
apSTARTUP_ARGS *apGetStartupArgs();
void apStartupArgsFree();
