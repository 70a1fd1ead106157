// The public frei0r header. Its 1.8 release declares the plug-in's functions without C linkage
// guards, so C++ must wrap it or its declarations clash with the definitions.
#pragma once

extern "C" {
#include <frei0r.h>
}
