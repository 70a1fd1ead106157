#include "renderer/interrupt.h"

#include <atomic>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

namespace {

// The signal that asked for the stop, 0 for none. Set from a signal handler (or Windows' console
// thread), so it must be lock-free.
std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kCtrlC = 2;  // SIGINT's number, also for Windows' Ctrl-C and Ctrl-Break

#ifdef _WIN32
BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  int none = 0;
  stop_signal.compare_exchange_strong(none, kCtrlC);
  return TRUE;
}
#else
void OnStopSignal(int signal) {
  int none = 0;
  stop_signal.compare_exchange_strong(none, signal);
}

// A signal the program was started with ignored (nohup, a background job) stays ignored.
void Catch(int signal) {
  struct sigaction previous {};
  sigaction(signal, nullptr, &previous);
  if (previous.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Writes in progress carry on rather than fail with EINTR: the frame being written completes.
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}
#endif

}  // namespace

void InstallInterruptHandler() {
#ifdef _WIN32
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
#else
  static_assert(SIGINT == kCtrlC);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) Catch(signal);
#endif
}

bool InterruptRequested() { return stop_signal.load() != 0; }

ExitStatus InterruptStatus() {
#ifndef _WIN32
  if (stop_signal.load() == SIGTERM) return kExitTerminated;
  if (stop_signal.load() == SIGHUP) return kExitHangUp;
#endif
  return kExitInterrupted;
}

std::string InterruptName() {
#ifndef _WIN32
  if (stop_signal.load() == SIGTERM) return "interrupted by SIGTERM";
  if (stop_signal.load() == SIGHUP) return "interrupted by SIGHUP";
#endif
  return "interrupted";
}
