// The constant catalogue of effects the module offers.
#pragma once

#include <array>
#include <cstdint>

struct AnimCatalogEntry {
    char name[64];    // NUL-terminated, zero-filled after the terminator
    uint8_t flags[5]; // fixed per entry, for the engine
};
static_assert(sizeof(AnimCatalogEntry) == 69, "a catalogue record is 69 bytes");

constexpr int kCatalogEffects = 53;

// 53 effects and the all-zero terminator, in factory order; built from the
// effect table in Factory.cpp.
extern const std::array<AnimCatalogEntry, kCatalogEffects + 1> kAnimCatalog;
