// Golden frames of the perspective entries, as entrance and as exit, on the
// standard scene. Regenerate a row with TEXTFX_PRINT_GOLDEN=1 only for a
// reviewed change of behaviour.
#include "tests/fixture/GoldenFrames.h"

namespace {

// clang-format off
const fixture::GoldenRow kRows[] = {
    {"Perspective", 1, {0xECBD38E1u, 0x90F0752Au, 0xD808E9BAu, 0x468B18F1u, 0xF711C910u}},
    {"Perspective", 0, {0x0BEEF614u, 0xD7695117u, 0xBAAE3264u, 0x8FDF1723u, 0x3CB8DBB5u}},
    {"Perspective Fade", 1, {0xECBD38E1u, 0x38564008u, 0x7B19D622u, 0xE98C3AEEu, 0xF711C910u}},
    {"Perspective Fade", 0, {0x0BEEF614u, 0x786E7308u, 0x19BF0DFCu, 0x27792201u, 0x3CB8DBB5u}},
};
// clang-format on

} // namespace

TEXTFX_GOLDEN_FAMILY(Perspective, kRows)
