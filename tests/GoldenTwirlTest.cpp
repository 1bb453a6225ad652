// Golden frames of the twirl entries, as entrance and as exit, on the
// standard scene. Regenerate a row with TEXTFX_PRINT_GOLDEN=1 only for a
// reviewed change of behaviour.
#include "tests/fixture/GoldenFrames.h"

namespace {

// clang-format off
const fixture::GoldenRow kRows[] = {
    {"Twirl", 1, {0x26BAC945u, 0x9AB76D12u, 0xAC4E2BC8u, 0x9BDDD8BFu, 0x0650216Bu}},
    {"Twirl", 0, {0x788CBB64u, 0xBCA0DF70u, 0xA20C9D6Bu, 0x0437F6A7u, 0x5A8DF6C7u}},
    {"Twirl Fade", 1, {0x26BAC945u, 0x74D2A2BBu, 0xA63487A7u, 0x68C270D0u, 0x0650216Bu}},
    {"Twirl Fade", 0, {0x788CBB64u, 0x4FBF771Fu, 0xA8763104u, 0xEA52390Eu, 0x5A8DF6C7u}},
};
// clang-format on

} // namespace

TEXTFX_GOLDEN_FAMILY(Twirl, kRows)
