// Root class of every engine and module object.
#pragma once

#include <cstddef>

#include "host/ZelphApi.h"

class ZELPH_API CBaseObject {
public:
    CBaseObject();
    virtual ~CBaseObject();

    // Non-throwing: a failed allocation yields null, and a new-expression then
    // skips the constructor and evaluates to null.
    static void* operator new(std::size_t bytes) noexcept;
    static void operator delete(void* p) noexcept;
};
