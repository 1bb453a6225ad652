// Golden frames of the scatter entries, as entrance and as exit, on the
// standard scene. Regenerate a row with TEXTFX_PRINT_GOLDEN=1 only for a
// reviewed change of behaviour.
#include "tests/fixture/GoldenFrames.h"

namespace {

// clang-format off
const fixture::GoldenRow kRows[] = {
    {"Scatter Fade", 1, {0x0BEEF614u, 0x99AE2E3Bu, 0xA472935Bu, 0xD9C2C085u, 0xCCF3A303u}},
    {"Scatter Fade", 0, {0x0BEEF614u, 0x99AE2E3Bu, 0xA472935Bu, 0xD9C2C085u, 0xCCF3A303u}},
    {"Scatter", 1, {0x0BEEF614u, 0x0F1B24F5u, 0x15EA74D7u, 0xBDA23436u, 0xCCF3A303u}},
    {"Scatter", 0, {0x0BEEF614u, 0x0F1B24F5u, 0x15EA74D7u, 0xBDA23436u, 0xCCF3A303u}},
};
// clang-format on

} // namespace

TEXTFX_GOLDEN_MOVING_FAMILY(Scatter, kRows)
