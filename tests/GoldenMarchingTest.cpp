// Golden frames of the marching entries, as entrance and as exit, on the
// standard scene. Regenerate a row with TEXTFX_PRINT_GOLDEN=1 only for a
// reviewed change of behaviour.
#include "tests/fixture/GoldenFrames.h"

namespace {

// clang-format off
const fixture::GoldenRow kRows[] = {
    {"Stream Fade", 1, {0xF0C9235Cu, 0xCFC80F62u, 0x17315111u, 0x398D2218u, 0xE81658B0u}},
    {"Stream Fade", 0, {0x8E0EB385u, 0x9D7121B9u, 0x4B8B7FC5u, 0x58AB7D1Au, 0x9AD3F229u}},
    {"Strut Fade", 1, {0x76C8CBCFu, 0xFD5B7667u, 0xDF4E56A2u, 0x4A052BF3u, 0x3833951Fu}},
    {"Strut Fade", 0, {0x8E0EB385u, 0x2777C9DFu, 0x5A8218BDu, 0xC2BDAA75u, 0xF28B10AAu}},
    {"Swagger Fade", 1, {0xB0C4DDD6u, 0xFACA7524u, 0x3312F095u, 0x688E8B02u, 0x1BFDB8DBu}},
    {"Swagger Fade", 0, {0x8E0EB385u, 0x09C10DA0u, 0x57B32185u, 0x8A064E93u, 0x733F214Au}},
    {"Parade Fade", 1, {0x36C53545u, 0x04DCA3C1u, 0x62E22DE2u, 0x6E566184u, 0xE8B20C28u}},
    {"Parade Fade", 0, {0x8E0EB385u, 0x25586B3Eu, 0xB6DEE505u, 0x2C43B6E4u, 0x42FF2EC4u}},
    {"Stream", 1, {0xF0C9235Cu, 0xE840CFA3u, 0xE0D6EBA8u, 0x304DA1B3u, 0xE81658B0u}},
    {"Stream", 0, {0x8E0EB385u, 0x94B1A212u, 0xBC6CC57Cu, 0x7F23BDDBu, 0x9AD3F229u}},
    {"Strut", 1, {0x76C8CBCFu, 0x4D1187E7u, 0xD22761B5u, 0xEBEA3979u, 0x3833951Fu}},
    {"Strut", 0, {0x8E0EB385u, 0x8698DB55u, 0x57EB2FAAu, 0x72F75BF5u, 0xF28B10AAu}},
    {"Swagger", 1, {0xB0C4DDD6u, 0xEA30D512u, 0xC66B94EDu, 0x3FBAC16Eu, 0x1BFDB8DBu}},
    {"Swagger", 0, {0x8E0EB385u, 0x5EF547CCu, 0xA2CA45FDu, 0x9AFCEEA5u, 0x733F214Au}},
    {"Parade", 1, {0x36C53545u, 0x5B4A0D5Fu, 0x88D046CFu, 0xD9B36EA7u, 0xE8B20C28u}},
    {"Parade", 0, {0x8E0EB385u, 0x92BD641Du, 0x5CEC8E28u, 0x73D5187Au, 0x42FF2EC4u}},
};
// clang-format on

} // namespace

TEXTFX_GOLDEN_MOVING_FAMILY(Marching, kRows)
