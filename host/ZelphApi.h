// Export/import decoration of the engine's public classes and data.
#pragma once

#if defined(_WIN32)
#if defined(ZELPH_BUILD)
#define ZELPH_API __declspec(dllexport)
#else
#define ZELPH_API __declspec(dllimport)
#endif
#else
#define ZELPH_API __attribute__((visibility("default")))
#endif

// Byte offsets of engine records are fixed on the 32-bit engine; they are
// checked with static_assert only where pointers are 4 bytes.
#if defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4
#define ZELPH_LAYOUT_32 1
#else
#define ZELPH_LAYOUT_32 0
#endif
