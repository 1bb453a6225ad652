// Memory pools of the engine. Only the object pool is used by modules.
#pragma once

#include "host/ZelphApi.h"

class ZELPH_API CMemPool {
public:
    static CMemPool* Objects();

    unsigned long liveBlocks = 0; // storage blocks currently held from this pool
};
