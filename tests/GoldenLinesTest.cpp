// Golden frames of the line-transform entries, as entrance and as exit, on the
// standard scene. Regenerate a row with TEXTFX_PRINT_GOLDEN=1 only for a
// reviewed change of behaviour.
#include "tests/fixture/GoldenFrames.h"

namespace {

// clang-format off
const fixture::GoldenRow kRows[] = {
    {"Sun and Moon Fade", 1, {0x6B805259u, 0xA8A33A66u, 0xF5ECBAFDu, 0xCB258F4Cu, 0xF7087DE8u}},
    {"Sun and Moon Fade", 0, {0x0BEEF614u, 0xBA9E825Eu, 0x228AB259u, 0xBCB5FE16u, 0x26AF096Du}},
    {"Twist Left Fade", 1, {0x75071210u, 0x24508322u, 0xA4139154u, 0xD7813F78u, 0x469B1305u}},
    {"Twist Left Fade", 0, {0x0BEEF614u, 0x25149224u, 0x56EACFCAu, 0x3E1B0E60u, 0x9040ADA7u}},
    {"Pinch Fade", 1, {0xA187A3FDu, 0xEDD46D46u, 0x0D3E9D87u, 0x3C0B6090u, 0x0BF742ECu}},
    {"Pinch Fade", 0, {0x0BEEF614u, 0x5A5EDD41u, 0x321AFFF2u, 0x71A39B43u, 0x56F1DB48u}},
    {"Twist Right Fade", 1, {0x1A4DA388u, 0xA419232Cu, 0x542F5D7Du, 0x84E20541u, 0xCFC352F2u}},
    {"Twist Right Fade", 0, {0x0BEEF614u, 0x8EB29EBAu, 0x552A7634u, 0x38696184u, 0x8FCB0000u}},
    {"Sun and Moon", 1, {0x6B805259u, 0x18CD85DEu, 0x9972234Au, 0xBB33A3B6u, 0xF7087DE8u}},
    {"Sun and Moon", 0, {0x0BEEF614u, 0xCA88AEA4u, 0x4E142BEEu, 0x0CDB41AEu, 0x26AF096Du}},
    {"Twist Left", 1, {0x75071210u, 0x1B1E3547u, 0x535993BCu, 0x1C7BC0D5u, 0x469B1305u}},
    {"Twist Left", 0, {0x0BEEF614u, 0xEEEE6D89u, 0xA1A0CD22u, 0x0155B805u, 0x9040ADA7u}},
    {"Pinch", 1, {0xA187A3FDu, 0x59ED7785u, 0x7844F9DDu, 0x9FE12579u, 0x0BF742ECu}},
    {"Pinch", 0, {0x0BEEF614u, 0xF9B498A8u, 0x47609BA8u, 0xC59A8180u, 0x56F1DB48u}},
    {"Twist Right", 1, {0x1A4DA388u, 0x090FBD49u, 0x61FA351Eu, 0x98F706D1u, 0xCFC352F2u}},
    {"Twist Right", 0, {0x0BEEF614u, 0x92A79D2Au, 0x60FF1E57u, 0x957FFFE1u, 0x8FCB0000u}},
};
// clang-format on

} // namespace

// The macro is handed the table by name, so kRows has to be declared above it; the unnamed
// namespace keeps that name local to this source file, which lets the sibling tests reuse it.
// Within the table, a "Fade" entry and its plain twin share their first and last CRC in each
// direction and differ in the three between: both "Pinch" entrances start at 0xA187A3FD and end at
// 0x0BF742EC. Every exit row starts from the same frame, 0x0BEEF614.
TEXTFX_GOLDEN_MOVING_FAMILY(Lines, kRows)
