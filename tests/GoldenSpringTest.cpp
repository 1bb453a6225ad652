// Golden frames of the spring entries, as entrance and as exit, on the
// standard scene. Regenerate a row with TEXTFX_PRINT_GOLDEN=1 only for a
// reviewed change of behaviour.
#include "tests/fixture/GoldenFrames.h"

namespace {

// clang-format off
const fixture::GoldenRow kRows[] = {
    {"Spring Fade", 1, {0xAFEE796Au, 0x20FCEAC8u, 0x52E8ABDCu, 0x4033054Au, 0x135C4C11u}},
    {"Spring Fade", 0, {0x135C4C11u, 0x06823E24u, 0x0C8AF45Du, 0x1E016E70u, 0xB5C0A646u}},
    {"Spring", 1, {0xAFEE796Au, 0x046D917Fu, 0x5CBD2FEBu, 0x2C8F266Fu, 0x135C4C11u}},
    {"Spring", 0, {0x135C4C11u, 0x6A3E1D01u, 0x02DF706Au, 0x3A9015C7u, 0xB5C0A646u}},
};
// clang-format on

} // namespace

TEXTFX_GOLDEN_MOVING_FAMILY(Spring, kRows)
