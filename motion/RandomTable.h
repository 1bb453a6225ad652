// R250 shift-register generators, filled when the module loads from the
// module's own copy of the run-time library's linear congruential sequence.
#pragma once

#include <cstdint>

// holdrand = holdrand * 214013 + 2531011, result (holdrand >> 16) & 0x7FFF,
// from holdrand = 1: the unseeded run-time sequence of the module's platform,
// kept private so that every target and host fills the same tables.
class CRunTimeRand {
public:
    int32_t Next();

private:
    uint32_t holdrand = 1;
};

class CRandomTable {
public:
    // Takes 750 values from source.
    explicit CRandomTable(CRunTimeRand& source);

    uint32_t Next();
    // Bit 31 chooses the sign: a value in (0, 1] or [-1, 0), never 0.
    static float ToSignedUnit(uint32_t v);
    // A value in [0, 1).
    static float ToUnit(uint32_t v);

    int32_t index;
    int32_t lagIndex;
    uint32_t words[250];
    int32_t successor[250];
};

// Filled at load in this order, before any animator exists.
extern CRandomTable scatterRandom;
extern CRandomTable springRandom;
