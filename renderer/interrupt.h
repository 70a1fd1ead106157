// Ctrl-C during a render: the first press asks the render to stop cleanly (the effect is told at
// its next progress report, finished frames stay, no temporary file is left) instead of killing
// the process in the middle of a write.
#pragma once

void InstallInterruptHandler();
bool InterruptRequested();
