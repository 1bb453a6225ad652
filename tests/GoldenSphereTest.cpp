// Golden frames of the sphere entries, as entrance and as exit, on the
// standard scene. Regenerate a row with TEXTFX_PRINT_GOLDEN=1 only for a
// reviewed change of behaviour.
#include "tests/fixture/GoldenFrames.h"

namespace {

// clang-format off
const fixture::GoldenRow kRows[] = {
    {"Sphere", 1, {0xECBD38E1u, 0x59E30642u, 0x59AC57C6u, 0x2C0112BDu, 0x0DF235A1u}},
    {"Sphere", 0, {0x0BEEF614u, 0x4E2C1ADCu, 0xE5F0E3CEu, 0xB481E070u, 0xB7D7D8C8u}},
    {"Sphere Fade", 1, {0xECBD38E1u, 0xEA428E25u, 0x590439C6u, 0x7A26C436u, 0x0DF235A1u}},
    {"Sphere Fade", 0, {0x0BEEF614u, 0x180BCC57u, 0xE5588DCEu, 0x07206817u, 0xB7D7D8C8u}},
    {"Sphere Wave", 1, {0x26BAC945u, 0x9F1FCC83u, 0x555B0ED5u, 0xE0A08B9Cu, 0x0BEEF614u}},
    {"Sphere Wave", 0, {0x0BEEF614u, 0x715A9C00u, 0x86C7BD06u, 0x05FD63DBu, 0x4B6A4D06u}},
    {"Sphere Wave Fade", 1, {0x26BAC945u, 0xE104284Eu, 0x2D83063Eu, 0x02C0129Fu, 0x0BEEF614u}},
    {"Sphere Wave Fade", 0, {0x0BEEF614u, 0x933A0503u, 0xFE1FB5EDu, 0x7BE68716u, 0x4B6A4D06u}},
};
// clang-format on

} // namespace

TEXTFX_GOLDEN_FAMILY(Sphere, kRows)
