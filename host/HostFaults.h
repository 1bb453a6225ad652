// Test control of the engine: counts allocations, resizes and symbol
// registrations, makes a chosen one fail, and tracks live objects so that
// tests can prove every failure path and find leaks.
#pragma once

#include <cstdint>

#include "host/ZelphApi.h"

class ZELPH_API HostFaults {
public:
    // Clears every planned failure and sets the counters to 0 (live counts stay).
    static void Reset();

    // The n-th operation of that kind from now (1 = the next one) fails;
    // 0 plans no failure. Each plan fires once.
    static void FailAllocation(uint32_t n);
    static void FailResize(uint32_t n);
    static void FailAddSymbol(uint32_t n);

    // Operations attempted since the last Reset, failed ones included.
    static uint32_t
    Allocations();             // CBaseObject::operator new, storage of new blocks, image records
    static uint32_t Resizes(); // CMemBlock::Resize and CImage::Resize
    static uint32_t AddSymbols();

    // Objects from CBaseObject::operator new not yet deleted, and raw
    // storage blocks not yet released.
    static int32_t LiveObjects();
    static int32_t LiveStorage();
    // Bytes of those objects and blocks, and the most there were at once
    // since the last ResetPeakBytes (which starts it from the live bytes).
    static uint64_t LiveBytes();
    static uint64_t PeakBytes();
    static void ResetPeakBytes();
};
