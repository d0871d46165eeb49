// Child processes over posix_spawn, pipes, and the process list from /proc.
#include "common/ap/os/ap_os_process.h"

#include "common/ap/os/ap_os_log.h"
#include "platform/fs/plat_fs_path.h"
#include "platform/os/plat_os.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char **environ;

struct osPROCESS_OBJECT {
  pid_t pid;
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
int Reap(osPROCESS_OBJECT *p, int options) {
  if (p->ended) return 1;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(p->pid, &status, options);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return 0;
  if (r != p->pid) return -1;
  p->ended = true;
  if (WIFEXITED(status)) p->exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status) && p->exitCode == INT32_MIN) p->exitCode = 128 + WTERMSIG(status);
  else if (p->exitCode == INT32_MIN) p->exitCode = -1;
  return 1;
}

std::string ExecutableName(const char *pidText) {
  char link[64], target[4096];
  std::snprintf(link, sizeof(link), "/proc/%s/exe", pidText);
  ssize_t n = ::readlink(link, target, sizeof(target) - 1);
  if (n > 0) {
    target[n] = 0;
    std::string path(target);
    // A replaced executable reads "<path> (deleted)".
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
      path.resize(path.size() - deleted.size());
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }
  // Without access to the link (other users' processes) the short name will do.
  std::snprintf(link, sizeof(link), "/proc/%s/comm", pidText);
  FILE *f = std::fopen(link, "r");
  if (!f) return std::string();
  char comm[64] = {};
  if (!std::fgets(comm, sizeof(comm), f)) comm[0] = 0;
  std::fclose(f);
  std::string name(comm);
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  return name;
}

bool IsPidText(const char *s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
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

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const osFILE_HANDLE handles[3] = {standardInput, standardOutput, standardError};
  for (int i = 0; i < 3; ++i) {
    if (handles[i]) posix_spawn_file_actions_adddup2(&actions, osFileDescriptor(handles[i]), i);
  }
  std::string dir;
  if (workingDirectory.Length() > 0) {
    dir = platFsResolve(workingDirectory.CStr());
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  }
  pid_t pid = 0;
  int rc = bare ? ::posix_spawnp(&pid, file.c_str(), &actions, nullptr, args.data(), environ)
                : ::posix_spawn(&pid, file.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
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
    int state = Reap(process, WNOHANG);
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
  if (Reap(process, WNOHANG) <= 0) return false;
  if (outCode) *outCode = process->exitCode;
  return true;
}

bool osProcessTerminate(osPROCESS_HANDLE process, int32_t exitCode) {
  if (!process || process->ended) return false;
  if (::kill(process->pid, SIGKILL) != 0) return false;
  // The caller's code is what the process is said to have ended with.
  process->exitCode = exitCode;
  Reap(process, 0);
  return true;
}

bool osProcessClose(osPROCESS_HANDLE process) {
  if (!process) return false;
  Reap(process, WNOHANG);
  delete process;
  return true;
}

int32_t osProcessGetId(osPROCESS_HANDLE process) { return process ? static_cast<int32_t>(process->pid) : 0; }

int32_t osFindProcessByName(const char *name) {
  if (!name) return 0;
  const char *base = name;
  for (const char *p = name; *p; ++p)
    if (*p == '\\' || *p == '/') base = p + 1;
  DIR *proc = ::opendir("/proc");
  if (!proc) return 0;
  int32_t found = 0;
  while (dirent *e = ::readdir(proc)) {
    if (!IsPidText(e->d_name)) continue;
    if (platFsNameEqualNoCase(ExecutableName(e->d_name).c_str(), base)) {
      found = std::atoi(e->d_name);
      break;
    }
  }
  ::closedir(proc);
  return found;
}

bool osKillProcess(int32_t processId) { return processId > 0 && ::kill(processId, SIGKILL) == 0; }

void osListProcesses(dsARRAY<osPROCESS_ENTRY> &out) {
  DIR *proc = ::opendir("/proc");
  if (!proc) return;
  while (dirent *e = ::readdir(proc)) {
    if (!IsPidText(e->d_name)) continue;
    std::string name = ExecutableName(e->d_name);
    if (name.empty()) continue;  // ended meanwhile
    osPROCESS_ENTRY &entry = out.Add(osPROCESS_ENTRY());
    entry.name = name.c_str();
    entry.id = std::atoi(e->d_name);
  }
  ::closedir(proc);
}

bool osCreatePipe(int32_t, osFILE_HANDLE *outRead, osFILE_HANDLE *outWrite) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  // Handles are descriptor + 1, as osFileOpen makes them.
  *outRead = reinterpret_cast<osFILE_HANDLE>(static_cast<intptr_t>(fds[0]) + 1);
  *outWrite = reinterpret_cast<osFILE_HANDLE>(static_cast<intptr_t>(fds[1]) + 1);
  return true;
}

int32_t osPipeBytesAvailable(osFILE_HANDLE readEnd) {
  int n = 0;
  int fd = osFileDescriptor(readEnd);
  if (fd < 0 || ::ioctl(fd, FIONREAD, &n) != 0) return 0;
  return n;
}
