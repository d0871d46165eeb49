// The built-in console commands and the table they are registered in:
// the tree commands (in ap_console_tree.cpp), "exec", "debugbreak" and the
// disabled logging commands.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "common/ap/console/ap_console.h"
#include "common/ap/log/ap_log.h"

void apConsoleCmdSet(apCONSOLE_CALL &call);
void apConsoleCmdGet(apCONSOLE_CALL &call);
void apConsoleCmdCd(apCONSOLE_CALL &call);
void apConsoleCmdLs(apCONSOLE_CALL &call);
void apConsoleCmdPwd(apCONSOLE_CALL &call);
void apConsoleCmdMkdir(apCONSOLE_CALL &call);

static void CmdExec(apCONSOLE_CALL &call) {
  if (call.args.IsEmpty()) {
    call.output->Print(apCONSOLE_ERROR, "The exec command requires an argument.");
    return;
  }
  call.console->ExecFile(call.args[0].CStr());
}

// A breakpoint with no debugger attached would end the process; here it only
// stops when a tracer is present.
static bool DebuggerAttached() {
  FILE *f = fopen("/proc/self/status", "r");
  if (!f) return false;
  char line[256];
  bool attached = false;
  while (fgets(line, sizeof(line), f)) {
    if (strncmp(line, "TracerPid:", 10) == 0) {
      attached = atoi(line + 10) != 0;
      break;
    }
  }
  fclose(f);
  return attached;
}

static void CmdDebugBreak(apCONSOLE_CALL &call) {
  call.output->Print(apCONSOLE_INFO, "Calling osDebugBreak");
  if (DebuggerAttached()) raise(SIGTRAP);
}

static void CmdDisabled(apCONSOLE_CALL &) { apLOG(apLOG_LEVEL_ERROR, "engine/cmd", "This command is disabled!"); }

bool apCommandsInit() {
  apCommandsShutdown();
  static const struct {
    const char *name;
    apCONSOLE_COMMAND function;
  } builtins[] = {
      {"set", apConsoleCmdSet},         {"get", apConsoleCmdGet},
      {"cd", apConsoleCmdCd},           {"dir", apConsoleCmdLs},
      {"ls", apConsoleCmdLs},           {"cwd", apConsoleCmdPwd},
      {"pwd", apConsoleCmdPwd},         {"exec", CmdExec},
      {"mkdir", apConsoleCmdMkdir},     {"debugbreak", CmdDebugBreak},
      {"log_disable", CmdDisabled},     {"log_enable", CmdDisabled},
      {"log_file", CmdDisabled},        {"log_stdout", CmdDisabled},
      {"log_dbgout", CmdDisabled},      {"log_handler_add", CmdDisabled},
      {"log_logger_add", CmdDisabled},
  };
  for (const auto &b : builtins) apConsoleRegisterCommand(b.name, b.function);
  return true;
}
