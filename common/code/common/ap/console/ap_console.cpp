// The console's core: outputs, running lines, texts and script files, the command table and the ConCfg settings.
#include "common/ap/console/ap_console.h"

#include <cstdarg>
#include <cstring>

#include "common/ap/streams/ap_file_stream.h"
#include "common/ap/os/ap_os_file.h"
#include "common/ap/config/ap_cfg_var.h"
#include "common/ap/console/ap_console_line.h"
#include "common/ap/log/ap_log.h"
#include "common/ds/ds_hash_map.h"
#include "common/ds/ds_path_helpers.h"

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------

static apCFG_VAR_STRING_ARRAY ConCfg_AutoexecScripts("ConCfg.AutoexecScripts", {}, true);
static apCFG_VAR_STRING_ARRAY ConCfg_AutoexecStartupScripts("ConCfg.AutoexecStartupScripts", {}, true);
static apCFG_VAR_STRING_ARRAY ConCfg_ExecPath("ConCfg.ExecPath", {"."}, true);
static apCFG_VAR_BOOL ConCfg_RunAutoexec("ConCfg.RunAutoexec", false, true);
static apCFG_VAR_BOOL ConCfg_RunAutoexecStartup("ConCfg.RunAutoexecStartup", false, true);

void apConsoleRegisterVars() {
  ConCfg_AutoexecScripts.Register();
  ConCfg_AutoexecStartupScripts.Register();
  ConCfg_ExecPath.Register();
  ConCfg_RunAutoexec.Register();
  ConCfg_RunAutoexecStartup.Register();
}

// ---------------------------------------------------------------------------
// Outputs
// ---------------------------------------------------------------------------

void apCONSOLE_OUTPUT::Print(int32_t level, const char *format, ...) {
  va_list args;
  va_start(args, format);
  dsSTRING text = dsSTRING::VFormat(format, args);
  va_end(args);
  Write(level, text.CStr());
}

void apCONSOLE_OUTPUT::Write(int32_t level, const char *text) {
  // One site per log level: a site registers its level once.
  switch (level) {
    case apCONSOLE_ERROR: apLOG(apLOG_LEVEL_ERROR, "engine/cmd", "%s", text); break;
    case apCONSOLE_WARNING: apLOG(apLOG_LEVEL_WARNING, "engine/cmd", "%s", text); break;
    default: apLOG(apLOG_LEVEL_MESSAGE, "engine/cmd", "%s", text); break;
  }
}

static const dsSTRING s_prefixes[3] = {dsSTRING(""), dsSTRING("Error: "), dsSTRING("Warning: ")};

const dsSTRING &apCONSOLE_OUTPUT::GetPrefix(int32_t level) const {
  return (level == apCONSOLE_ERROR || level == apCONSOLE_WARNING) ? s_prefixes[level] : s_prefixes[0];
}

void apCONSOLE_FILE_OUTPUT::Write(int32_t level, const char *text) {
  dsSTRING message = path + ": " + text;
  if (inner) inner->Write(level, message.CStr());
}

void apCONSOLE_LINE_OUTPUT::Write(int32_t level, const char *text) {
  dsSTRING message = dsSTRING::Format("Line %d: ", line) + text;
  if (inner) inner->Write(level, message.CStr());
}

bool apCONSOLE_PROVIDER::MakeDirectory(void *, const char *) {
  lastError = "Making directories is not supported";
  return false;
}

// ---------------------------------------------------------------------------
// Command table
// ---------------------------------------------------------------------------

static dsHASH_MAP<dsSTRING, apCONSOLE_COMMAND> *s_commands = nullptr;

void apConsoleRegisterCommand(const char *name, apCONSOLE_COMMAND function) {
  if (!s_commands) s_commands = new dsHASH_MAP<dsSTRING, apCONSOLE_COMMAND>();
  auto position = s_commands->FindOrAdd(dsSTRING(name));
  position.Value() = function;
}

void apCommandsShutdown() {
  delete s_commands;
  s_commands = nullptr;
}

static apCONSOLE_COMMAND FindCommand(const dsSTRING &name) {
  if (!s_commands) return nullptr;
  apCONSOLE_COMMAND *found = s_commands->FindValue(name);
  return found ? *found : nullptr;
}

void apConsoleCall(apCONSOLE_CALL &running, const char *name, dsARRAY<dsSTRING> &args, apCONSOLE_OUTPUT *output) {
  apCONSOLE_COMMAND command = FindCommand(dsSTRING(name));
  if (!command) {
    if (output) output->Print(apCONSOLE_ERROR, "No such command: %s.", name);
    args.Clear();
    return;
  }
  apCONSOLE_CALL call;
  call.name = name;
  call.args = static_cast<dsARRAY<dsSTRING> &&>(args);
  args.Clear();
  call.console = running.console;
  call.output = output;
  command(call);
}

// ---------------------------------------------------------------------------
// The console
// ---------------------------------------------------------------------------

apCONSOLE::apCONSOLE(apCONSOLE_OUTPUT *givenOutput) : output(givenOutput ? givenOutput : new apCONSOLE_OUTPUT()) {}

apCONSOLE::~apCONSOLE() = default;

bool apCONSOLE::AddTokens(const dsARRAY<dsSTRING> &tokens) {
  int32_t first = 0;
  if (blockDepth == 0) {
    pendingName = tokens[0];
    pendingArgs.Clear();
    first = 1;
  } else {
    blockText += '\n';
  }
  for (int32_t i = first; i < tokens.Length(); ++i) {
    const dsSTRING &token = tokens[i];
    if (blockDepth == 0) {
      if (token == "{") blockDepth = 1;
      else pendingArgs.Add(token);
    } else if (token == "}") {
      --blockDepth;
      if (blockDepth > 0) {
        blockText += "} ";
      } else {
        if (!blockText.IsEmpty()) pendingArgs.Add(blockText);
        blockText.Clear();
      }
    } else {
      blockText += token;
      blockText += ' ';
      if (token == "{") ++blockDepth;
    }
  }
  return blockDepth == 0;
}

void apCONSOLE::ExecLine(const char *line, apCONSOLE_OUTPUT *lineOutput) {
  apCONSOLE_OUTPUT *out = lineOutput ? lineOutput : output.Get();
  dsARRAY<dsSTRING> tokens;
  dsSTRING error;
  if (!apConsoleTokenize(dsSTRING_REF(line ? line : ""), tokens, &error)) {
    out->Print(apCONSOLE_ERROR, "%s", error.CStr());
    return;
  }
  if (tokens.IsEmpty()) return;
  if (!AddTokens(tokens)) return;

  apCONSOLE_COMMAND command = FindCommand(pendingName);
  if (!command) {
    out->Print(apCONSOLE_ERROR, "No such command: %s.", pendingName.CStr());
    pendingArgs.Clear();
    return;
  }
  apCONSOLE_CALL call;
  call.name = pendingName;
  call.args = static_cast<dsARRAY<dsSTRING> &&>(pendingArgs);
  pendingArgs.Clear();
  call.console = this;
  call.output = out;
  // The output lives at least as long as the call, even if the command
  // replaces the console's own.
  apCONSOLE_REF<apCONSOLE_OUTPUT> keep(out);
  command(call);
}

void apCONSOLE::ExecText(const char *text, apCONSOLE_LINE_OUTPUT *lineOutput) {
  dsARRAY<dsSTRING> lines;
  apConsoleSplitLines(dsSTRING_REF(text ? text : ""), lines);
  apCONSOLE_REF<apCONSOLE_LINE_OUTPUT> numbered(lineOutput ? lineOutput : new apCONSOLE_LINE_OUTPUT(1, output.Get()));
  for (int32_t i = 0; i < lines.Length(); ++i) {
    ExecLine(lines[i].CStr(), numbered.Get());
    ++numbered->line;
  }
}

void apCONSOLE::ExecFile(const char *name) {
  dsSTRING path;
  dsSTRING text;
  if (!apConsoleFindScript(name, ".concfg", path) || !apFileReadAllText(path.CStr(), text)) {
    output->Print(apCONSOLE_ERROR, "Could not open %s", name);
    return;
  }
  if (execDepth >= apCONSOLE_MAX_EXEC_DEPTH) {
    output->Print(apCONSOLE_ERROR, "Could not run %s: scripts are nested more than %d deep", path.CStr(),
                  apCONSOLE_MAX_EXEC_DEPTH);
    return;
  }
  apCONSOLE_REF<apCONSOLE_OUTPUT> fileOutput(new apCONSOLE_FILE_OUTPUT(path.CStr(), output.Get()));
  apCONSOLE_REF<apCONSOLE_LINE_OUTPUT> lineOutput(new apCONSOLE_LINE_OUTPUT(1, fileOutput.Get()));
  ++execDepth;
  ExecText(text.CStr(), lineOutput.Get());
  --execDepth;
}

dsSTRING apCONSOLE::GetPathText(bool withProvider) const {
  dsSTRING text;
  if (withProvider && current.provider) text += current.provider->GetName() + "/";
  for (int32_t i = 0; i < current.directories.Length(); ++i) text += current.directories[i] + "/";
  text += current.leaf;
  return text;
}

dsSTRING apCONSOLE::GetPrompt(const char *templateText) const {
  dsSTRING prompt;
  if (blockDepth > 0) {
    for (int32_t i = 0; i < blockDepth; ++i) prompt += '\t';
    prompt += "> ";
    return prompt;
  }
  for (const char *p = templateText ? templateText : ""; *p; ++p) {
    if (p[0] == '\\' && p[1] == 'w') {
      prompt += "/";
      prompt += GetPathText(true);
      ++p;
    } else {
      prompt += *p;
    }
  }
  return prompt;
}

// ---------------------------------------------------------------------------
// Scripts
// ---------------------------------------------------------------------------

static bool EndsWith(const char *text, const char *suffix) {
  size_t n = strlen(text), m = strlen(suffix);
  return n >= m && memcmp(text + n - m, suffix, m) == 0;
}

bool apConsoleFindScript(const char *name, const char *extension, dsSTRING &path) {
  if (!name) return false;
  const dsARRAY<dsSTRING> &dirs = ConCfg_ExecPath.Get();
  bool hasExtension = EndsWith(name, extension);
  for (int32_t i = 0; i < dirs.Length(); ++i) {
    dsSTRING joined = dsPathJoin4(dirs[i].CStr(), name);
    if (!hasExtension) {
      dsSTRING withExtension = joined + extension;
      if (osFileExists(withExtension.CStr()) && !osIsDirectory(withExtension.CStr())) {
        path = withExtension;
        return true;
      }
    }
    if (osFileExists(joined.CStr()) && !osIsDirectory(joined.CStr())) {
      path = joined;
      return true;
    }
  }
  return false;
}

static void RunScripts(const dsARRAY<dsSTRING> &names) {
  apCONSOLE console;
  for (int32_t i = 0; i < names.Length(); ++i) console.ExecFile(names[i].CStr());
}

void apConsoleRunAutoexec() {
  if (ConCfg_RunAutoexec.Get()) RunScripts(ConCfg_AutoexecScripts.Get());
}

void apConsoleRunAutoexecStartup() {
  if (ConCfg_RunAutoexecStartup.Get()) RunScripts(ConCfg_AutoexecStartupScripts.Get());
}

bool apConsoleRunLines(const dsARRAY<dsSTRING> &lines) {
  apCONSOLE console;
  for (int32_t i = 0; i < lines.Length(); ++i) console.ExecLine(lines[i].CStr());
  return true;
}
