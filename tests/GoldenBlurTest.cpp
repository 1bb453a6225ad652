// Golden frames of the "Blur" entry, as entrance and as exit, on the
// standard scene. Regenerate a row with TEXTFX_PRINT_GOLDEN=1 only for a
// reviewed change of behaviour.
#include "tests/fixture/GoldenFrames.h"

namespace {

// clang-format off
const fixture::GoldenRow kRows[] = {
    {"Blur", 1, {0xFF5F5B0Du, 0xB70B299Au, 0x0231EFE8u, 0x12AFDD3Du, 0x58F9E55Au}},
    {"Blur", 0, {0x58F9E55Au, 0x12AFDD3Du, 0x0231EFE8u, 0xB70B299Au, 0xFF5F5B0Du}},
};
// clang-format on

} // namespace

TEXTFX_GOLDEN_FAMILY(Blur, kRows)
