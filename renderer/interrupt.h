// Ctrl-C, SIGTERM or SIGHUP during a render: the first one asks the render to stop cleanly (the
// effect is told at its next progress report, finished frames stay, no temporary file is left)
// instead of killing the process in the middle of a write.
#pragma once

#include <string>

#include "renderer/exit_status.h"

void InstallInterruptHandler();
bool InterruptRequested();

// The status a shell reports for the signal that stopped the render (130, 143 or 129), and the
// words for it at the head of the summary.
ExitStatus InterruptStatus();
std::string InterruptName();
