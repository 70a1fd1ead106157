// What spumora-render reports about a module without rendering: the about text, what the host
// learned from the module's resource and global set-up, and the controls the module registers.
// The text is the same on every platform.
#pragma once

#include <ostream>

#include "minihost/host.h"

// Each returns the process exit status: 0, or 5 when the module answered with an error.
int PrintAbout(minihost::Host& host, std::ostream& out, std::ostream& err);
int PrintInfo(minihost::Host& host, std::ostream& out, std::ostream& err);
int PrintControls(minihost::Host& host, std::ostream& out, std::ostream& err);
