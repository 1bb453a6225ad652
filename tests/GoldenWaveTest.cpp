// Golden frames of the wave entries, as entrance and as exit, on the
// standard scene. Regenerate a row with TEXTFX_PRINT_GOLDEN=1 only for a
// reviewed change of behaviour.
#include "tests/fixture/GoldenFrames.h"

namespace {

// clang-format off
const fixture::GoldenRow kRows[] = {
    {"Wave", 1, {0x26BAC945u, 0x4C78B160u, 0xD9B453CEu, 0x0CC0BB51u, 0x9E712310u}},
    {"Wave", 0, {0x0BEEF614u, 0xB72A116Eu, 0x13F3B9CBu, 0xC2BF987Eu, 0xF91BFA31u}},
    {"Wave Fade", 1, {0x93EE4611u, 0x21164A71u, 0x77BAFFC7u, 0xF504E4EBu, 0x0BEEF614u}},
    {"Wave Fade", 0, {0x0BEEF614u, 0xF504E4EBu, 0x77BAFFC7u, 0x21164A71u, 0x93EE4611u}},
};
// clang-format on

} // namespace

TEXTFX_GOLDEN_FAMILY(Wave, kRows)
