// Growth parameters of a dynamic table.
#pragma once

#include <cstdint>

struct CDynParms {
    uint32_t initialCapacity;
    uint32_t growStep;
    float growFactor;
};
