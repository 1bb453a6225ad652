// Golden frames of the "Core" entry, as entrance and as exit, on the
// standard scene. Regenerate a row with TEXTFX_PRINT_GOLDEN=1 only for a
// reviewed change of behaviour.
#include "tests/fixture/GoldenFrames.h"

namespace {

// clang-format off
const fixture::GoldenRow kRows[] = {
    {"Core", 1, {0x2AFC1E8Du, 0x9704CA55u, 0xA72B299Cu, 0x0C56E977u, 0x30DF4803u}},
    {"Core", 0, {0x0BEEF614u, 0xE5BF263Eu, 0x28BA766Au, 0x747570C8u, 0x2DD6D224u}},
};
// clang-format on

} // namespace

TEXTFX_GOLDEN_FAMILY(Core, kRows)
