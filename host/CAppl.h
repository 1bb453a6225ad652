// The application object of the engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/ZelphApi.h"

class CSpoolSys;

class ZELPH_API CAppl {
public:
    static CAppl* Appl();

    uint8_t engineState[0x58] = {}; // 0x00
    CSpoolSys* spoolSys = nullptr;  // 0x58 the spool system images are created in
};

#if ZELPH_LAYOUT_32
static_assert(offsetof(CAppl, spoolSys) == 0x58, "spool system at 0x58 of the application");
#endif
