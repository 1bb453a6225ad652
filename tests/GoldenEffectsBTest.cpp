// Golden frames of the sphere, wave, twirl, perspective, core, wipe, curtains
// and blur entries: any change that moves a pixel or a damage rectangle shows
// here. Regenerate with TEXTFX_PRINT_GOLDEN=1 only for a reviewed change.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/fixture/Golden.h"

namespace {

// Replays named text effects in both directions and compares five frames of each run with stored
// checksums. Each table row becomes one parameterised test: its name and direction flag go to the
// fixture, which returns whether the effect was built, a status per frame and a CRC per frame.
// Build and status checks come first, then the optional printing of a row, and the comparison
// last.
struct GoldenRow {
    const char* name;
    uint32_t directionFlag;
    // Position matters: entry i is compared with the frame at fixture::kGoldenTimes[i]. A row with
    // fewer than five values still compiles, with zeros filling the rest.
    uint32_t crcs[5];
};

// The sphere, wave, twirl, perspective, wipe and curtains rows are repeated with equal values in
// the per-family golden tests, so an intended change must update both places. For "Wipe", "Blur"
// and "Wave Fade" the exit row is the entrance row read backwards; for "Curtains" only the two end
// frames swap.
const GoldenRow kRows[] = {
    {"Sphere", 1, {0xECBD38E1u, 0x59E30642u, 0x59AC57C6u, 0x2C0112BDu, 0x0DF235A1u}},
    {"Sphere", 0, {0x0BEEF614u, 0x4E2C1ADCu, 0xE5F0E3CEu, 0xB481E070u, 0xB7D7D8C8u}},
    {"Sphere Fade", 1, {0xECBD38E1u, 0xEA428E25u, 0x590439C6u, 0x7A26C436u, 0x0DF235A1u}},
    {"Sphere Fade", 0, {0x0BEEF614u, 0x180BCC57u, 0xE5588DCEu, 0x07206817u, 0xB7D7D8C8u}},
    {"Sphere Wave", 1, {0x26BAC945u, 0x9F1FCC83u, 0x555B0ED5u, 0xE0A08B9Cu, 0x0BEEF614u}},
    {"Sphere Wave", 0, {0x0BEEF614u, 0x715A9C00u, 0x86C7BD06u, 0x05FD63DBu, 0x4B6A4D06u}},
    {"Sphere Wave Fade", 1, {0x26BAC945u, 0xE104284Eu, 0x2D83063Eu, 0x02C0129Fu, 0x0BEEF614u}},
    {"Sphere Wave Fade", 0, {0x0BEEF614u, 0x933A0503u, 0xFE1FB5EDu, 0x7BE68716u, 0x4B6A4D06u}},
    {"Wave", 1, {0x26BAC945u, 0x4C78B160u, 0xD9B453CEu, 0x0CC0BB51u, 0x9E712310u}},
    {"Wave", 0, {0x0BEEF614u, 0xB72A116Eu, 0x13F3B9CBu, 0xC2BF987Eu, 0xF91BFA31u}},
    {"Wave Fade", 1, {0x93EE4611u, 0x21164A71u, 0x77BAFFC7u, 0xF504E4EBu, 0x0BEEF614u}},
    {"Wave Fade", 0, {0x0BEEF614u, 0xF504E4EBu, 0x77BAFFC7u, 0x21164A71u, 0x93EE4611u}},
    {"Twirl", 1, {0x26BAC945u, 0x9AB76D12u, 0xAC4E2BC8u, 0x9BDDD8BFu, 0x0650216Bu}},
    {"Twirl", 0, {0x788CBB64u, 0xBCA0DF70u, 0xA20C9D6Bu, 0x0437F6A7u, 0x5A8DF6C7u}},
    {"Twirl Fade", 1, {0x26BAC945u, 0x74D2A2BBu, 0xA63487A7u, 0x68C270D0u, 0x0650216Bu}},
    {"Twirl Fade", 0, {0x788CBB64u, 0x4FBF771Fu, 0xA8763104u, 0xEA52390Eu, 0x5A8DF6C7u}},
    {"Perspective", 1, {0xECBD38E1u, 0x90F0752Au, 0xD808E9BAu, 0x468B18F1u, 0xF711C910u}},
    {"Perspective", 0, {0x0BEEF614u, 0xD7695117u, 0xBAAE3264u, 0x8FDF1723u, 0x3CB8DBB5u}},
    {"Perspective Fade", 1, {0xECBD38E1u, 0x38564008u, 0x7B19D622u, 0xE98C3AEEu, 0xF711C910u}},
    {"Perspective Fade", 0, {0x0BEEF614u, 0x786E7308u, 0x19BF0DFCu, 0x27792201u, 0x3CB8DBB5u}},
    {"Core", 1, {0x2AFC1E8Du, 0x9704CA55u, 0xA72B299Cu, 0x0C56E977u, 0x30DF4803u}},
    {"Core", 0, {0x0BEEF614u, 0xE5BF263Eu, 0x28BA766Au, 0x747570C8u, 0x2DD6D224u}},
    {"Wipe", 1, {0x93EE4611u, 0x42C9EE87u, 0x764A4458u, 0x51D8FDABu, 0x0BEEF614u}},
    {"Wipe", 0, {0x0BEEF614u, 0x51D8FDABu, 0x764A4458u, 0x42C9EE87u, 0x93EE4611u}},
    {"Curtains", 1, {0x93EE4611u, 0xE66F27A2u, 0x7AA64B7Bu, 0x9FE98D34u, 0x0BEEF614u}},
    {"Curtains", 0, {0x0BEEF614u, 0xB11FBC16u, 0xD9AD2495u, 0x0EFADB48u, 0x93EE4611u}},
    {"Blur", 1, {0xFF5F5B0Du, 0xB70B299Au, 0x0231EFE8u, 0x12AFDD3Du, 0x58F9E55Au}},
    {"Blur", 0, {0x58F9E55Au, 0x12AFDD3Du, 0x0231EFE8u, 0xB70B299Au, 0xFF5F5B0Du}},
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
    // When the row is printed the test stops here, so outdated CRCs cannot fail a regeneration
    // run, while a failed build or a nonzero status still does.
    if (fixture::PrintGoldenRow(row.name, row.directionFlag, run)) {
        return;
    }
    // Must be an ASSERT: the loop below indexes five entries and would read past the end of a
    // shorter vector.
    ASSERT_EQ(run.frameCrcs.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(run.frameCrcs[i], row.crcs[i]) << "t = " << fixture::kGoldenTimes[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, GoldenEffectsB, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<GoldenRow>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p) {
                                 // GoogleTest accepts no spaces in test names, so only letters are
                                 // kept: "Sphere Wave Fade" with flag 1 becomes
                                 // SphereWaveFadeEntrance. Digits are dropped too, so two entries
                                 // differing only by a number would get the same name, which
                                 // GoogleTest rejects.
                                 if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) {
                                     name += *p;
                                 }
                             }
                             return name + (info.param.directionFlag != 0 ? "Entrance" : "Exit");
                         });

} // namespace
