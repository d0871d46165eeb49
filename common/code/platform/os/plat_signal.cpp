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
