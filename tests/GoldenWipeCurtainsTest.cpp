// Golden frames of the "Wipe" and "Curtains" entries, as entrance and as exit, on the
// standard scene. Regenerate a row with TEXTFX_PRINT_GOLDEN=1 only for a
// reviewed change of behaviour.
#include "tests/fixture/GoldenFrames.h"

namespace {

// clang-format off
const fixture::GoldenRow kRows[] = {
    {"Wipe", 1, {0x93EE4611u, 0x42C9EE87u, 0x764A4458u, 0x51D8FDABu, 0x0BEEF614u}},
    {"Wipe", 0, {0x0BEEF614u, 0x51D8FDABu, 0x764A4458u, 0x42C9EE87u, 0x93EE4611u}},
    {"Curtains", 1, {0x93EE4611u, 0xE66F27A2u, 0x7AA64B7Bu, 0x9FE98D34u, 0x0BEEF614u}},
    {"Curtains", 0, {0x0BEEF614u, 0xB11FBC16u, 0xD9AD2495u, 0x0EFADB48u, 0x93EE4611u}},
};
// clang-format on

} // namespace

TEXTFX_GOLDEN_FAMILY(WipeCurtains, kRows)
