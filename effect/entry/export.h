// Marks the module's one exported function; everything else stays hidden.
#pragma once

#if defined(_WIN32)
#define SPUMORA_EXPORT __declspec(dllexport)
#else
#define SPUMORA_EXPORT __attribute__((visibility("default")))
#endif
