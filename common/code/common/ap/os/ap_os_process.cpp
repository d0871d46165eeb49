// Child processes over posix_spawn, pipes, and the process list from /proc.
#include "common/ap/os/ap_os_process.h"

#include "common/ap/os/ap_os_log.h"
#include "platform/fs/plat_fs_path.h"
#include "platform/os/plat_os.h"
#include "platform/os/plat_process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct osPROCESS_OBJECT {
  int32_t pid;
  bool ended;
  int32_t exitCode;
};

namespace {

// Words of a command line: spaces separate, double quotes group, \" is a
// literal quote and a backslash elsewhere is kept. Nothing is interpreted
// beyond that, so no text can reach a shell.
std::vector<std::string> SplitCommandLine(const char *text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (const char *p = text; *p; ++p) {
    char c = *p;
    if (c == '\\' && p[1] == '"') {
      word += '"';
      ++p;
      inWord = true;
    } else if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// 1 when the process has ended (and was reaped), 0 while it runs, -1 when
// it cannot be waited for.
int Reap(osPROCESS_OBJECT *p, bool block) {
  if (p->ended) return 1;
  int32_t exitCode = -1, signal = 0;
  int32_t r = platProcessReap(p->pid, block, &exitCode, &signal);
  if (r <= 0) return r;
  p->ended = true;
  if (signal == 0 && exitCode >= 0) p->exitCode = exitCode;
  else if (signal != 0 && p->exitCode == INT32_MIN) p->exitCode = 128 + signal;
  else if (p->exitCode == INT32_MIN) p->exitCode = -1;
  return 1;
}

// The search state of osFindProcessByName.
struct NAME_SEARCH {
  const char *base;
  int32_t found;
};

bool MatchName(void *context, int32_t pid) {
  NAME_SEARCH *search = static_cast<NAME_SEARCH *>(context);
  if (!platFsNameEqualNoCase(platProcessExecutableName(pid).c_str(), search->base)) return true;
  search->found = pid;
  return false;
}

bool AddEntry(void *context, int32_t pid) {
  std::string name = platProcessExecutableName(pid);
  if (name.empty()) return true;  // ended meanwhile
  osPROCESS_ENTRY &entry = static_cast<dsARRAY<osPROCESS_ENTRY> *>(context)->Add(osPROCESS_ENTRY());
  entry.name = name.c_str();
  entry.id = pid;
  return true;
}

}  // namespace

osPROCESS_HANDLE osPROCESS_LAUNCH::Start(int32_t *outError) {
  std::vector<std::string> argv;
  if (useAsCommandLine) {
    argv = SplitCommandLine(program.CStr());
  } else {
    argv.push_back(program.CStr());
    for (const dsSTRING &a : arguments) argv.push_back(a.CStr());
  }
  if (argv.empty() || argv[0].empty()) {
    if (outError) *outError = ENOENT;
    return nullptr;
  }
  // Engine paths may use '\' and case-blind names; a bare name is looked up
  // on PATH as a shell would, but without one.
  std::string file = argv[0];
  bool bare = file.find_first_of("/\\") == std::string::npos;
  if (!bare) file = platFsResolve(file.c_str());
  std::vector<char *> args;
  for (std::string &a : argv) args.push_back(a.data());
  args.push_back(nullptr);

  const osFILE_HANDLE handles[3] = {standardInput, standardOutput, standardError};
  int fds[3];
  for (int i = 0; i < 3; ++i) fds[i] = handles[i] ? osFileDescriptor(handles[i]) : -1;
  std::string dir;
  if (workingDirectory.Length() > 0) dir = platFsResolve(workingDirectory.CStr());
  int32_t pid = 0;
  int32_t rc = platProcessSpawn(file.c_str(), bare, args.data(), fds, workingDirectory.Length() > 0 ? dir.c_str() : nullptr, &pid);
  if (rc != 0) {
    if (outError) *outError = rc;
    return nullptr;
  }
  if (outError) *outError = 0;
  return new osPROCESS_OBJECT{pid, false, INT32_MIN};
}

int32_t osPROCESS_LAUNCH::Run() {
  int32_t error = 0;
  osPROCESS_HANDLE process = Start(&error);
  if (!process) {
    apOsLogError("ap_os/win32", "Process creation failed with error code %d", error);
    return error;
  }
  if (wait) osProcessWait(process, waitTimeMs);
  osProcessClose(process);
  return 0;
}

bool osProcessWait(osPROCESS_HANDLE process, int32_t timeoutMs) {
  if (!process) {
    apOsLogError("ap_os/win32", "Process waiting failed with error code %d", EINVAL);
    return false;
  }
  uint64_t start = platMonotonicNs();
  uint32_t nap = 1;
  for (;;) {
    int state = Reap(process, false);
    if (state > 0) return true;
    if (state < 0) {
      apOsLogError("ap_os/win32", "Process waiting failed with error code %d", errno);
      return false;
    }
    uint64_t elapsedMs = (platMonotonicNs() - start) / 1000000u;
    if (timeoutMs >= 0 && elapsedMs >= static_cast<uint64_t>(timeoutMs)) return false;
    uint32_t sleep = nap;
    if (timeoutMs >= 0 && elapsedMs + sleep > static_cast<uint64_t>(timeoutMs))
      sleep = static_cast<uint32_t>(static_cast<uint64_t>(timeoutMs) - elapsedMs);
    platSleepMs(sleep ? sleep : 1);
    if (nap < 10) ++nap;
  }
}

bool osProcessGetExitCode(osPROCESS_HANDLE process, int32_t *outCode) {
  if (outCode) *outCode = 0;
  if (!process) return false;
  if (Reap(process, false) <= 0) return false;
  if (outCode) *outCode = process->exitCode;
  return true;
}

bool osProcessTerminate(osPROCESS_HANDLE process, int32_t exitCode) {
  if (!process || process->ended) return false;
  if (!platProcessKill(process->pid)) return false;
  // The caller's code is what the process is said to have ended with.
  process->exitCode = exitCode;
  Reap(process, true);
  return true;
}

bool osProcessClose(osPROCESS_HANDLE process) {
  if (!process) return false;
  Reap(process, false);
  delete process;
  return true;
}

int32_t osProcessGetId(osPROCESS_HANDLE process) { return process ? process->pid : 0; }

int32_t osFindProcessByName(const char *name) {
  if (!name) return 0;
  const char *base = name;
  for (const char *p = name; *p; ++p)
    if (*p == '\\' || *p == '/') base = p + 1;
  NAME_SEARCH search{base, 0};
  platProcessForEach(&MatchName, &search);
  return search.found;
}

bool osKillProcess(int32_t processId) { return processId > 0 && platProcessKill(processId); }

void osListProcesses(dsARRAY<osPROCESS_ENTRY> &out) {
  platProcessForEach(&AddEntry, &out);
}

bool osCreatePipe(int32_t, osFILE_HANDLE *outRead, osFILE_HANDLE *outWrite) {
  int fds[2];
  if (!platPipeCreate(fds)) return false;
  // Handles are descriptor + 1, as osFileOpen makes them.
  *outRead = reinterpret_cast<osFILE_HANDLE>(static_cast<intptr_t>(fds[0]) + 1);
  *outWrite = reinterpret_cast<osFILE_HANDLE>(static_cast<intptr_t>(fds[1]) + 1);
  return true;
}

int32_t osPipeBytesAvailable(osFILE_HANDLE readEnd) {
  return platPipeBytesAvailable(osFileDescriptor(readEnd));
}
