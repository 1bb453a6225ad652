// Hints that bring memory a later step will read into the cache while the
// current one works. A hint never faults and changes no value: a wrong or
// stale address costs only the line it fetches. Without the compiler's
// builtin the hints are no-ops.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace prefetch {

constexpr size_t kLine = 64;

// The line holding p, to be read (or written, with write true).
inline void Line(const void* p, bool write = false) {
#if defined(__GNUC__) || defined(__clang__)
    if (write) {
        __builtin_prefetch(p, 1, 3);
    } else {
        __builtin_prefetch(p, 0, 3);
    }
#if defined(__i386__) || defined(__x86_64__)
    // gcc counts a hint as no effect at all: a function holding only hints
    // is found to have none, and calls to it are deleted before they could
    // be inlined. The empty statement is an effect it keeps.
    __asm__ __volatile__("");
#endif
#else
    (void)p;
    (void)write;
#endif
}

// Every line of the bytes [p, p + bytes), at most maxLines of them. The
// caller leaves out a null p: a hint for it would only cost a page walk.
inline void Lines(const void* p, size_t bytes, size_t maxLines, bool write = false) {
    if (bytes == 0) {
        return;
    }
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t first = at & ~static_cast<uintptr_t>(kLine - 1);
    const size_t lines = std::min<size_t>((at + bytes - 1 - first) / kLine + 1, maxLines);
    for (size_t k = 0; k < lines; ++k) {
        Line(reinterpret_cast<const void*>(first + k * kLine), write);
    }
}

// The first lines of [p, p + bytes), then one line in each further page
// it reaches: the hardware follows a run of lines on its own once it is
// started, but never across a page, whose translation a hint also fetches.
inline void Pages(const void* p, size_t bytes, size_t leadLines) {
    constexpr uintptr_t kPage = 4096;
    if (bytes == 0) {
        return;
    }
    Lines(p, bytes, leadLines);
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t last = at + bytes - 1;
    for (uintptr_t page = (at & ~(kPage - 1)) + kPage; page <= last; page += kPage) {
        Line(reinterpret_cast<const void*>(page));
    }
}

// The lines of an object (none for null).
template <typename T> void Object(const T* p, bool write = false) {
    if (p != nullptr) {
        Lines(p, sizeof(T), sizeof(T) / kLine + 2, write);
    }
}

} // namespace prefetch
