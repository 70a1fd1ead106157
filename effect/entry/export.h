// Marks the module's one exported function; everything else stays hidden.
#pragma once

// Linked into another library (a plug-in of another interface), MainEntry stays inside it.
#if defined(SPUMORA_LINKED_IN)
#define SPUMORA_EXPORT
#elif defined(_WIN32)
#define SPUMORA_EXPORT __declspec(dllexport)
#else
#define SPUMORA_EXPORT __attribute__((visibility("default")))
#endif
