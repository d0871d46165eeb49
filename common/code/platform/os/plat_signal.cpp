// SIGINT / SIGTERM handlers that hand the signal to the program's quit hook.
#include "platform/os/plat_signal.h"

#include <signal.h>

#include <atomic>

static std::atomic<platQUIT_SIGNAL_FN> g_quitFn{nullptr};

static void OnQuitSignal(int signalNumber) {
  platQUIT_SIGNAL_FN fn = g_quitFn.load(std::memory_order_acquire);
  if (fn) fn(signalNumber);
}

bool platInstallQuitSignals(platQUIT_SIGNAL_FN fn) {
  g_quitFn.store(fn, std::memory_order_release);
  struct sigaction action = {};
  action.sa_handler = fn ? OnQuitSignal : SIG_DFL;
  sigemptyset(&action.sa_mask);
  // Restart interrupted reads and sleeps: the main loop sees the flag at its
  // next test anyway, and no caller has to expect EINTR.
  action.sa_flags = SA_RESTART;
  bool ok = sigaction(SIGINT, &action, nullptr) == 0;
  ok = sigaction(SIGTERM, &action, nullptr) == 0 && ok;
  return ok;
}

bool platRaiseQuitSignal(bool terminate) { return raise(terminate ? SIGTERM : SIGINT) == 0; }

// ---------------------------------------------------------------------------
// Console close
// ---------------------------------------------------------------------------

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

namespace {

constexpr int kCloseSignals[] = {SIGHUP, SIGTERM};
constexpr int kCloseSignalCount = 2;

struct CLOSE_STATE {
  std::mutex lock;  // installation and removal
  std::thread watcher;
  int pipe[2] = {-1, -1};
  bool installed = false;
  struct sigaction previous[kCloseSignalCount];
};

CLOSE_STATE g_close;
std::atomic<platCLOSE_SIGNAL_FN> g_closeFn{nullptr};
std::atomic<int> g_closeWriteFd{-1};

int CloseIndex(int signalNumber) {
  for (int i = 0; i < kCloseSignalCount; ++i)
    if (kCloseSignals[i] == signalNumber) return i;
  return -1;
}

// Signal context: one byte down the pipe, then whoever listened before.
void OnCloseSignal(int signalNumber, siginfo_t *info, void *context) {
  const int savedErrno = errno;
  const int fd = g_closeWriteFd.load(std::memory_order_acquire);
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    ssize_t written = write(fd, &byte, 1);
    (void)written;  // a full pipe already holds a pending notice
  }
  const int i = CloseIndex(signalNumber);
  if (i >= 0) {
    const struct sigaction &before = g_close.previous[i];
    if (before.sa_flags & SA_SIGINFO) {
      if (before.sa_sigaction) before.sa_sigaction(signalNumber, info, context);
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN && before.sa_handler) {
      before.sa_handler(signalNumber);
    }
  }
  errno = savedErrno;
}

// Byte 0 ends the watcher; any other byte is a signal number.
void WatchCloseSignals(int readFd) {
  for (;;) {
    unsigned char byte = 0;
    const ssize_t n = read(readFd, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || byte == 0) return;
    platCLOSE_SIGNAL_FN fn = g_closeFn.load(std::memory_order_acquire);
    if (fn) fn(byte);
  }
}

void ClosePipe() {
  for (int &fd : g_close.pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

}  // namespace

// Ends the watcher thread (a running fn returns first) and forgets the
// installation; the caller holds g_close.lock.
static void StopCloseWatcher() {
  const unsigned char stop = 0;
  ssize_t written = write(g_close.pipe[1], &stop, 1);
  (void)written;
  g_close.watcher.join();
  g_closeWriteFd.store(-1, std::memory_order_release);
  g_closeFn.store(nullptr, std::memory_order_release);
  ClosePipe();
  g_close.installed = false;
}

bool platInstallCloseSignals(platCLOSE_SIGNAL_FN fn) {
  std::lock_guard<std::mutex> hold(g_close.lock);
  if (g_close.installed || !fn) return false;
  if (pipe2(g_close.pipe, O_CLOEXEC) != 0) return false;
  // The handler never blocks on a full pipe.
  fcntl(g_close.pipe[1], F_SETFL, fcntl(g_close.pipe[1], F_GETFL) | O_NONBLOCK);
  g_closeFn.store(fn, std::memory_order_release);
  g_closeWriteFd.store(g_close.pipe[1], std::memory_order_release);
  g_close.watcher = std::thread(WatchCloseSignals, g_close.pipe[0]);

  struct sigaction action = {};
  action.sa_sigaction = OnCloseSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_SIGINFO;
  int done = 0;
  for (; done < kCloseSignalCount; ++done)
    if (sigaction(kCloseSignals[done], &action, &g_close.previous[done]) != 0) break;
  g_close.installed = true;
  if (done == kCloseSignalCount) return true;
  // Undo the part that took.
  for (int i = 0; i < done; ++i) sigaction(kCloseSignals[i], &g_close.previous[i], nullptr);
  StopCloseWatcher();
  return false;
}

void platRemoveCloseSignals() {
  std::lock_guard<std::mutex> hold(g_close.lock);
  if (!g_close.installed) return;
  for (int i = 0; i < kCloseSignalCount; ++i) {
    struct sigaction current = {};
    if (sigaction(kCloseSignals[i], nullptr, &current) != 0) continue;
    const bool ours = (current.sa_flags & SA_SIGINFO) && current.sa_sigaction == OnCloseSignal;
    if (ours) sigaction(kCloseSignals[i], &g_close.previous[i], nullptr);
  }
  StopCloseWatcher();
}

bool platRaiseCloseSignal(bool hangUp) { return raise(hangUp ? SIGHUP : SIGTERM) == 0; }
