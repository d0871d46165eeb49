// The general command-line parser of tools built on the engine: flags,
// options that take a value, and commands with positional arguments; "--help"
// prints the help text, errors go to a callback. (The game's own start-up
// arguments are read by the start-up arguments step, not here.)
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_callable.h"
#include "common/ds/ds_string.h"

// Error codes of a parse.
enum : int32_t {
  apCMD_LINE_OK = 0,
  apCMD_LINE_BAD_INT = 1,
  apCMD_LINE_BAD_FLOAT = 2,
  apCMD_LINE_MISSING_VALUE = 3,
  apCMD_LINE_UNKNOWN_OPTION = 4,
  apCMD_LINE_UNKNOWN_COMMAND = 5,
  apCMD_LINE_NO_COMMAND = 6,
  apCMD_LINE_SECOND_COMMAND = 7,
  apCMD_LINE_OPTION_AS_ARGUMENT = 8,
  apCMD_LINE_MISSING_ARGUMENT = 9,
  apCMD_LINE_OPTION_ERROR = 11,
  apCMD_LINE_ARGUMENT_ERROR = 12,
};

struct apCMD_LINE_ERROR {
  int32_t code = 0;
  int32_t index = 0;  // zero-based positional argument
  dsSTRING token;     // the offending token, or an error text
};

typedef dsCALLABLE<void()> apCMD_LINE_ACTION;
// Parses an option's value; on failure sets the error's code and token.
typedef dsCALLABLE<bool(const char *value, apCMD_LINE_ERROR &error)> apCMD_LINE_OPTION_PARSER;
// Parses a positional argument from argv[pos]; returns the next position.
typedef dsCALLABLE<int32_t(const char *const *argv, int32_t pos, int32_t end, apCMD_LINE_ERROR &error)>
    apCMD_LINE_ARG_PARSER;
// The user's text parser of one positional token; false with an error text.
typedef dsCALLABLE<bool(const char *token, dsSTRING &error)> apCMD_LINE_TEXT_PARSER;
typedef dsCALLABLE<void(const char *text)> apCMD_LINE_TEXT_CALLBACK;

struct apCMD_LINE_FLAG {
  dsSTRING longName;   // "--help"
  dsSTRING shortName;  // "-h", may be empty
  dsSTRING description;
  apCMD_LINE_ACTION action;
};

struct apCMD_LINE_OPTION {
  dsSTRING longName;
  dsSTRING shortName;
  dsSTRING description;
  apCMD_LINE_OPTION_PARSER parse;
  dsSTRING valueName = "VALUE";
};

struct apCMD_LINE_ARG {
  apCMD_LINE_ARG_PARSER parse;
  dsSTRING name;
  dsSTRING description;
  bool repeated = false;  // takes the rest of the vector
};

struct apCMD_LINE_COMMAND {
  // Adds a positional argument read by text parser (the usual one-token form).
  apCMD_LINE_COMMAND &AddArg(const char *name, const char *description, const apCMD_LINE_TEXT_PARSER &parser,
                             bool repeated = false);

  dsCALLABLE<void(apCMD_LINE_COMMAND &)> action;
  dsSTRING name;
  dsSTRING description;
  dsARRAY<apCMD_LINE_ARG> args;
};

/*
 * apCMD_LINE_PARSER
 *
 * Declarations are kept sorted by name (byte order); a second declaration of
 * a name is ignored. Parse runs the actions as it meets their tokens and ends
 * at the first error; help is not an error but also ends with false, so the
 * caller stops after printing.
 */
class apCMD_LINE_PARSER {
public:
  apCMD_LINE_PARSER(const char *description, const apCMD_LINE_TEXT_CALLBACK &output,
                    const apCMD_LINE_TEXT_CALLBACK &error);
  ~apCMD_LINE_PARSER();
  apCMD_LINE_PARSER(const apCMD_LINE_PARSER &) = delete;
  apCMD_LINE_PARSER &operator=(const apCMD_LINE_PARSER &) = delete;

  // Declaring
  apCMD_LINE_PARSER &AddFlag(const char *longName, const char *shortName, const char *description, bool *target);
  apCMD_LINE_PARSER &AddFlag(const char *longName, const char *shortName, const char *description,
                             const apCMD_LINE_ACTION &action);
  apCMD_LINE_PARSER &AddOption(const char *longName, const char *shortName, const char *description,
                               const apCMD_LINE_OPTION_PARSER &parse, const char *valueName = nullptr);
  // The command, to which positional arguments are added (null when the name
  // was declared before).
  apCMD_LINE_COMMAND *AddCommand(const char *name, const char *description, bool *target);
  apCMD_LINE_COMMAND *AddCommand(const char *name, const char *description,
                                 const dsCALLABLE<void(apCMD_LINE_COMMAND &)> &action);

  // Parsing
  bool Parse(int32_t argc, const char *const *argv);
  // Splits a command-line text as a shell would (blanks, double quotes,
  // backslashes before quotes); argument 0 is the running program.
  bool ParseText(const char *commandLine);

  // Reading
  dsSTRING GetHelpText() const;
  dsSTRING GetUsageText() const;
  void PrintHelp() const;
  const apCMD_LINE_OPTION *FindOption(const char *token) const;
  const apCMD_LINE_FLAG *FindFlag(const char *token) const;
  const apCMD_LINE_COMMAND *FindCommand(const char *token) const;
  const dsSTRING &GetLastError() const { return lastError; }
  bool HelpRequested() const { return *helpRequested; }

private:
  void ReportOption(const char *token, const apCMD_LINE_ERROR &error);
  void ReportCommand(const char *token, const apCMD_LINE_ERROR &error);
  dsSTRING ProgramFileName() const;

  dsARRAY<apCMD_LINE_OPTION> options;
  dsARRAY<const apCMD_LINE_OPTION *> optionIndex;
  dsARRAY<apCMD_LINE_FLAG> flags;
  dsARRAY<const apCMD_LINE_FLAG *> flagIndex;
  dsARRAY<apCMD_LINE_COMMAND *> commands;
  dsSTRING lastError;
  dsSTRING programPath;
  dsSTRING description;
  bool *helpRequested;
  apCMD_LINE_TEXT_CALLBACK output;
  apCMD_LINE_TEXT_CALLBACK error;
};

// Value parsers of the usual kinds: an int (code 1) or a float (code 2) that
// must take the whole token, and any text.
apCMD_LINE_OPTION_PARSER apCmdLineIntOption(int32_t *target);
apCMD_LINE_OPTION_PARSER apCmdLineFloatOption(float *target);
apCMD_LINE_OPTION_PARSER apCmdLineStringOption(dsSTRING *target);
// Positional forms: an int or a float raise codes 1 and 2 with the token.
apCMD_LINE_ARG_PARSER apCmdLineIntArg(int32_t *target);
apCMD_LINE_ARG_PARSER apCmdLineFloatArg(float *target);

// The default output: the text on standard output.
void apCmdLinePrintText(const char *text);
// Every reported message starts with this text (empty until set).
void apCmdLineSetErrorPrefix(const char *text);
