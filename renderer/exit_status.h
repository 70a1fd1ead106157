// The exit statuses of spumora-render, and the failure that carries one out of any step of the
// program, so that main turns every problem into its status and message in one place.
#pragma once

#include <stdexcept>
#include <string>

enum ExitStatus : int {
  kExitDone = 0,
  kExitOutOfMemory = 1,  // as main ends on an allocation failure anywhere else
  kExitUsage = 2,
  kExitInputUnreadable = 3,
  kExitOutputUnwritable = 4,
  kExitEffectFailed = 5,
  // As a shell reports a program ended by the signal: SIGHUP, SIGINT (Ctrl-C), SIGTERM.
  kExitHangUp = 129,
  kExitInterrupted = 130,
  kExitTerminated = 143,
};

// The message says what was wrong and with which value; main prefixes the program's name.
struct RenderFailure : std::runtime_error {
  RenderFailure(ExitStatus exit_status, const std::string& message)
      : std::runtime_error(message), status(exit_status) {}
  ExitStatus status;
};
