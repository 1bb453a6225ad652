// Golden frames of the sphere, wave, twirl, perspective, core, wipe, curtains
// and blur entries: any change that moves a pixel or a damage rectangle shows
// here. Regenerate with TEXTFX_PRINT_GOLDEN=1 only for a reviewed change.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/fixture/Golden.h"

namespace {

struct GoldenRow {
    const char* name;
    uint32_t directionFlag;
    uint32_t crcs[5];
};

const GoldenRow kRows[] = {
    {"Sphere", 1, {0xECBD38E1u, 0x59E30642u, 0x59AC57C6u, 0x3E06AD03u, 0x20707CD7u}},
    {"Sphere", 0, {0x0BEEF614u, 0x4E2C1ADCu, 0xE5F0E3CEu, 0x8A64ACEAu, 0xF5B6CF22u}},
    {"Sphere Fade", 1, {0xECBD38E1u, 0xEA428E25u, 0x590439C6u, 0xED61BB1Bu, 0x20707CD7u}},
    {"Sphere Fade", 0, {0x0BEEF614u, 0x180BCC57u, 0xE5588DCEu, 0x1A4615E7u, 0xF5B6CF22u}},
    {"Sphere Wave", 1, {0x26BAC945u, 0x9F1FCC83u, 0x555B0ED5u, 0x9B2107ECu, 0x0BEEF614u}},
    {"Sphere Wave", 0, {0x0BEEF614u, 0x715A9C00u, 0x86C7BD06u, 0x009BB608u, 0x9D16D1A0u}},
    {"Sphere Wave Fade", 1, {0x26BAC945u, 0xE104284Eu, 0x2D83063Eu, 0x12D74052u, 0x0BEEF614u}},
    {"Sphere Wave Fade", 0, {0x0BEEF614u, 0x933A0503u, 0xFE1FB5EDu, 0x675AB8E7u, 0x9D16D1A0u}},
    {"Wave", 1, {0x26BAC945u, 0xD1E8F5E2u, 0x0666AAE9u, 0x382FF8A5u, 0x83FBFA9Du}},
    {"Wave", 0, {0x7BFBFF2Bu, 0x7FB75764u, 0xC6757123u, 0x056C3DCCu, 0x89FD20B8u}},
    {"Wave Fade", 1, {0x93EE4611u, 0xCDDA0389u, 0x287F9D33u, 0xBE94D8A6u, 0x732F46A4u}},
    {"Wave Fade", 0, {0x732F46A4u, 0x49B0DAB4u, 0x287F9D33u, 0x81E70E42u, 0x93EE4611u}},
    {"Twirl", 1, {0x26BAC945u, 0xD8C3A9BFu, 0xA684BAD1u, 0x015E70F7u, 0xE5D0029Bu}},
    {"Twirl", 0, {0x4E44968Eu, 0x11568BE6u, 0xB0C0BEA4u, 0x40BEF560u, 0x61A36D25u}},
    {"Twirl Fade", 1, {0x26BAC945u, 0xDE4C47BCu, 0xFF85D308u, 0xCA0CF29Bu, 0xE5D0029Bu}},
    {"Twirl Fade", 0, {0x4E44968Eu, 0xBB33EA97u, 0xE9C1D77Du, 0x88A2CF8Au, 0x61A36D25u}},
    {"Perspective", 1, {0xECBD38E1u, 0x90F0752Au, 0xD808E9BAu, 0x7F68C059u, 0xBBD2596Fu}},
    {"Perspective", 0, {0x0BEEF614u, 0xD7695117u, 0xBAAE3264u, 0x3341D652u, 0x61B299B2u}},
    {"Perspective Fade", 1, {0xECBD38E1u, 0x38564008u, 0x7B19D622u, 0xC759F72Au, 0xBBD2596Fu}},
    {"Perspective Fade", 0, {0x0BEEF614u, 0x786E7308u, 0x19BF0DFCu, 0x37F6BA38u, 0x61B299B2u}},
    {"Core", 1, {0x2AFC1E8Du, 0x9704CA55u, 0xA72B299Cu, 0xB43C9EAFu, 0x8D12D2A8u}},
    {"Core", 0, {0x0BEEF614u, 0xE5BF263Eu, 0x28BA766Au, 0xB25F613Bu, 0xC75903CCu}},
    {"Wipe", 1, {0x93EE4611u, 0x07DA87B0u, 0x4DADCA49u, 0x1C944655u, 0x2CD3C391u}},
    {"Wipe", 0, {0x2CD3C391u, 0x7978C563u, 0x4DADCA49u, 0x045D5988u, 0x93EE4611u}},
    {"Curtains", 1, {0x93EE4611u, 0xE66F27A2u, 0x7AA64B7Bu, 0x2323C8F9u, 0x0BEEF614u}},
    {"Curtains", 0, {0x0BEEF614u, 0xB11FBC16u, 0xD9AD2495u, 0x357A5691u, 0x93EE4611u}},
    {"Blur", 1, {0xFF5F5B0Du, 0xB70B299Au, 0x0231EFE8u, 0xEE589332u, 0x58F9E55Au}},
    {"Blur", 0, {0x58F9E55Au, 0x12AFDD3Du, 0x0231EFE8u, 0xA4448106u, 0xFF5F5B0Du}},
};

class GoldenEffectsB : public ::testing::TestWithParam<GoldenRow> {};

TEST_P(GoldenEffectsB, FramesMatch) {
    const GoldenRow& row = GetParam();
    const fixture::GoldenRun run = fixture::RunGolden(row.name, row.directionFlag);
    ASSERT_TRUE(run.constructed);
    ASSERT_EQ(run.statuses.size(), 5u);
    for (int32_t status : run.statuses) {
        EXPECT_EQ(status, 0);
    }
    if (fixture::PrintGoldenRow(row.name, row.directionFlag, run)) {
        return;
    }
    ASSERT_EQ(run.frameCrcs.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(run.frameCrcs[i], row.crcs[i]) << "t = " << fixture::kGoldenTimes[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, GoldenEffectsB, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<GoldenRow>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p) {
                                 if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) {
                                     name += *p;
                                 }
                             }
                             return name + (info.param.directionFlag != 0 ? "Entrance" : "Exit");
                         });

} // namespace
