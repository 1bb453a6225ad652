// Golden frames of the flip entries, as entrance and as exit, on the
// standard scene. Regenerate a row with TEXTFX_PRINT_GOLDEN=1 only for a
// reviewed change of behaviour.
#include "tests/fixture/GoldenFrames.h"

namespace {

// clang-format off
const fixture::GoldenRow kRows[] = {
    {"Blossom Fade", 1, {0x50CFB909u, 0x52F156C1u, 0x05BB230Du, 0xE6C1CD9Bu, 0x60C180B7u}},
    {"Blossom Fade", 0, {0x0BEEF614u, 0xD0B44677u, 0xB1F55CC8u, 0x1F5D91E5u, 0x375603BFu}},
    {"Flower Fade", 1, {0x34A35BA7u, 0xC3624E53u, 0x2341AE0Du, 0x69C3C678u, 0x3EA2D58Du}},
    {"Flower Fade", 0, {0x0BEEF614u, 0x28145FB2u, 0x26FAAC22u, 0x342ECFDDu, 0x15827FE3u}},
    {"Grow Fade", 1, {0xA5A731DEu, 0x085575C4u, 0x55BB6D56u, 0x08B7608Du, 0xAECE6603u}},
    {"Grow Fade", 0, {0x0BEEF614u, 0xE4BB1AEDu, 0xD41E0AF4u, 0xFB3AA431u, 0xA8081A31u}},
    {"Spread Fade", 1, {0xC1CBD370u, 0x152E4354u, 0xE6F72668u, 0x9D7EE9B4u, 0xF0AD3339u}},
    {"Spread Fade", 0, {0x0BEEF614u, 0x06D081F2u, 0xD6A73C20u, 0x5CA1D40Bu, 0x8ADC666Du}},
    {"Blossom", 1, {0x50CFB909u, 0xA72F4416u, 0x35AEBF68u, 0x68450D4Du, 0x60C180B7u}},
    {"Blossom", 0, {0x0BEEF614u, 0x5E3086A1u, 0x81E0C0ADu, 0xEA838332u, 0x375603BFu}},
    {"Flower", 1, {0x34A35BA7u, 0x5517D84Fu, 0xF302FBA0u, 0x28760156u, 0x3EA2D58Du}},
    {"Flower", 0, {0x0BEEF614u, 0x69A1989Cu, 0xF6B9F98Fu, 0xA25B59C1u, 0x15827FE3u}},
    {"Grow", 1, {0xA5A731DEu, 0x53E10E7Au, 0x6692289Eu, 0x1CE794F0u, 0xAECE6603u}},
    {"Grow", 0, {0x0BEEF614u, 0xF0EBEE90u, 0xE7374F3Cu, 0xA08EDF8Fu, 0xA8081A31u}},
    {"Spread", 1, {0xC1CBD370u, 0x39FB7BC2u, 0x2A56C26Cu, 0xBABC8C66u, 0xF0AD3339u}},
    {"Spread", 0, {0x0BEEF614u, 0x2112E420u, 0x1A06D824u, 0x7074EC9Du, 0x8ADC666Du}},
};
// clang-format on

} // namespace

TEXTFX_GOLDEN_MOVING_FAMILY(Flip, kRows)
