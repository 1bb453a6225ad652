// Golden frames of the pop-up, line-transform, marching, flip, scatter and
// spring entries: every catalogue row, as entrance and as exit, rendered on
// the standard scene. Set TEXTFX_PRINT_GOLDEN=1 to print the table again
// after an intended and reviewed change.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "motion/RandomTable.h"
#include "tests/fixture/Golden.h"

namespace {

struct GoldenRow {
    const char* name;
    uint32_t directionFlag;
    uint32_t crcs[5];
};

// clang-format off
const GoldenRow kGolden[] = {
    {"Pop-Up Center Fade", 1, {0x26BAC945u, 0x074AA615u, 0x560AF07Bu, 0xA39E41F4u, 0x9B2F9E1Cu}},
    {"Pop-Up Center Fade", 0, {0x0BEEF614u, 0x7B3EEAE7u, 0x560AF07Bu, 0x3C944836u, 0x93EE4611u}},
    {"Pop-Up Right Fade", 1, {0xD0D491F8u, 0x4194C2B3u, 0x85ECD79Eu, 0x3A86CC53u, 0xBD34A194u}},
    {"Pop-Up Right Fade", 0, {0x0BEEF614u, 0x6ADBE9DEu, 0x85ECD79Eu, 0x36B83237u, 0x2B0383BBu}},
    {"Pop-Up Right Fade 2", 1, {0x0F8C0B07u, 0x52E0BE19u, 0x4DA869CAu, 0xD69791D5u, 0xAAD1D5B2u}},
    {"Pop-Up Right Fade 2", 0, {0x0BEEF614u, 0x8AA9E4FAu, 0x4DA869CAu, 0x1A0D98E9u, 0x10535D43u}},
    {"Pop-Up Left Fade", 1, {0x89B2222Fu, 0x90B74CD3u, 0x77D16B1Cu, 0x228A4284u, 0x82D9D4E5u}},
    {"Pop-Up Left Fade", 0, {0x0BEEF614u, 0x13668719u, 0x77D16B1Cu, 0x7C41DD48u, 0x833C1866u}},
    {"Pop-Up Left Fade 2", 1, {0x56EAB8D0u, 0xB9E8F9D5u, 0xA554A9CFu, 0x66462CB9u, 0x953CA0C3u}},
    {"Pop-Up Left Fade 2", 0, {0x0BEEF614u, 0x2BC7EFCEu, 0xA554A9CFu, 0x50F47796u, 0xB86CC69Eu}},
    {"Pop-Up Center", 1, {0x26BAC945u, 0x4CADD622u, 0xC19B4252u, 0x19B8E167u, 0x9B2F9E1Cu}},
    {"Pop-Up Center", 0, {0x0BEEF614u, 0x844EBAB0u, 0xC19B4252u, 0xB838442Bu, 0x93EE4611u}},
    {"Pop-Up Right", 1, {0xD0D491F8u, 0x3D9C2F10u, 0x8CA77D5Eu, 0x536423BBu, 0xBD34A194u}},
    {"Pop-Up Right", 0, {0x0BEEF614u, 0x00CA3E0Fu, 0x8CA77D5Eu, 0xB2143E2Au, 0x2B0383BBu}},
    {"Pop-Up Right 2", 1, {0x0F8C0B07u, 0x2AE038D1u, 0x90BC1A66u, 0x56135CD3u, 0xAAD1D5B2u}},
    {"Pop-Up Right 2", 0, {0x0BEEF614u, 0x7DC85C48u, 0x90BC1A66u, 0x9EA194F4u, 0x10535D43u}},
    {"Pop-Up Left", 1, {0x89B2222Fu, 0xB98504D9u, 0x8AA966F4u, 0x726ACF17u, 0x82D9D4E5u}},
    {"Pop-Up Left", 0, {0x0BEEF614u, 0xD4FD3A5Du, 0x8AA966F4u, 0xF8EDD155u, 0x833C1866u}},
    {"Pop-Up Left 2", 1, {0x56EAB8D0u, 0x380FF9BBu, 0xB7893587u, 0x433E9BA4u, 0x953CA0C3u}},
    {"Pop-Up Left 2", 0, {0x0BEEF614u, 0x9033B970u, 0xB7893587u, 0xD4587B8Bu, 0xB86CC69Eu}},
    {"Sun and Moon Fade", 1, {0x6B805259u, 0xA8A33A66u, 0xF5ECBAFDu, 0xB0CD1E21u, 0x0BEEF614u}},
    {"Sun and Moon Fade", 0, {0x0BEEF614u, 0xBA9E825Eu, 0x228AB259u, 0xB33A7729u, 0x007238D5u}},
    {"Twist Left Fade", 1, {0x75071210u, 0x24508322u, 0xA4139154u, 0x5A181BCDu, 0x1485D421u}},
    {"Twist Left Fade", 0, {0x0BEEF614u, 0x25149224u, 0x56EACFCAu, 0x20147136u, 0xA4487647u}},
    {"Pinch Fade", 1, {0xA187A3FDu, 0xEDD46D46u, 0x0D3E9D87u, 0x39D25CD0u, 0xBBD2596Fu}},
    {"Pinch Fade", 0, {0x0BEEF614u, 0x5A5EDD41u, 0x321AFFF2u, 0x5428DE25u, 0x35434D9Au}},
    {"Twist Right Fade", 1, {0x1A4DA388u, 0xA419232Cu, 0x542F5D7Du, 0xCFAB2EC1u, 0x79D9A854u}},
    {"Twist Right Fade", 0, {0x0BEEF614u, 0x8EB29EBAu, 0x552A7634u, 0x68448B48u, 0x4F445C6Du}},
    {"Sun and Moon", 1, {0x6B805259u, 0x18CD85DEu, 0x9972234Au, 0xA5A393D1u, 0x0BEEF614u}},
    {"Sun and Moon", 0, {0x0BEEF614u, 0xCA88AEA4u, 0x4E142BEEu, 0x3D8DFCC4u, 0x007238D5u}},
    {"Twist Left", 1, {0x75071210u, 0x1B1E3547u, 0x535993BCu, 0xD8536E23u, 0x1485D421u}},
    {"Twist Left", 0, {0x0BEEF614u, 0xEEEE6D89u, 0xA1A0CD22u, 0xF0CD5FEFu, 0xA4487647u}},
    {"Pinch", 1, {0xA187A3FDu, 0x59ED7785u, 0x7844F9DDu, 0x11DD7D0Cu, 0xBBD2596Fu}},
    {"Pinch", 0, {0x0BEEF614u, 0xF9B498A8u, 0x47609BA8u, 0x5326F6D9u, 0x35434D9Au}},
    {"Twist Right", 1, {0x1A4DA388u, 0x090FBD49u, 0x61FA351Eu, 0xA9544DA6u, 0x79D9A854u}},
    {"Twist Right", 0, {0x0BEEF614u, 0x92A79D2Au, 0x60FF1E57u, 0x5C4E9DD2u, 0x4F445C6Du}},
    {"Stream Fade", 1, {0xF0C9235Cu, 0xCFC80F62u, 0x17315111u, 0x5813877Du, 0xB2577455u}},
    {"Stream Fade", 0, {0x8E0EB385u, 0x9D7121B9u, 0x4B8B7FC5u, 0x8C651600u, 0x261BD851u}},
    {"Strut Fade", 1, {0x76C8CBCFu, 0xFD5B7667u, 0xDF4E56A2u, 0xD60C2191u, 0x2E2C144Cu}},
    {"Strut Fade", 0, {0x8E0EB385u, 0x2777C9DFu, 0x5A8218BDu, 0xD4693388u, 0x3F111D6Du}},
    {"Swagger Fade", 1, {0xB0C4DDD6u, 0xFACA7524u, 0x3312F095u, 0x877672ACu, 0xE9A1E8D5u}},
    {"Swagger Fade", 0, {0x8E0EB385u, 0x09C10DA0u, 0x57B32185u, 0xFB6029B7u, 0x0C2CA8CDu}},
    {"Parade Fade", 1, {0x36C53545u, 0x04DCA3C1u, 0x62E22DE2u, 0xE37567AEu, 0xBE90BD06u}},
    {"Parade Fade", 0, {0x8E0EB385u, 0x25586B3Eu, 0xB6DEE505u, 0x1807AC57u, 0xC8C4715Du}},
    {"Stream", 1, {0xF0C9235Cu, 0xE840CFA3u, 0xE0D6EBA8u, 0x15D3B1BCu, 0xB2577455u}},
    {"Stream", 0, {0x8E0EB385u, 0x94B1A212u, 0xBC6CC57Cu, 0xE5F6899Bu, 0x261BD851u}},
    {"Strut", 1, {0x76C8CBCFu, 0x4D1187E7u, 0xD22761B5u, 0xEF9A1BF4u, 0x2E2C144Cu}},
    {"Strut", 0, {0x8E0EB385u, 0x8698DB55u, 0x57EB2FAAu, 0x09318E23u, 0x3F111D6Du}},
    {"Swagger", 1, {0xB0C4DDD6u, 0xEA30D512u, 0xC66B94EDu, 0xDBE2564Au, 0xE9A1E8D5u}},
    {"Swagger", 0, {0x8E0EB385u, 0x5EF547CCu, 0xA2CA45FDu, 0x23A4E692u, 0x0C2CA8CDu}},
    {"Parade", 1, {0x36C53545u, 0x5B4A0D5Fu, 0x88D046CFu, 0x8E695064u, 0xBE90BD06u}},
    {"Parade", 0, {0x8E0EB385u, 0x92BD641Du, 0x5CEC8E28u, 0xECE30265u, 0xC8C4715Du}},
    {"Blossom Fade", 1, {0x50CFB909u, 0x52F156C1u, 0x05BB230Du, 0x38C21D6Cu, 0xC803EDA1u}},
    {"Blossom Fade", 0, {0x0BEEF614u, 0xD0B44677u, 0xB1F55CC8u, 0xDCC8214Du, 0x53CDA3FCu}},
    {"Flower Fade", 1, {0x34A35BA7u, 0xC3624E53u, 0x2341AE0Du, 0x56340D99u, 0x0A32F1F6u}},
    {"Flower Fade", 0, {0x0BEEF614u, 0x28145FB2u, 0x26FAAC22u, 0xA807B428u, 0x7C582702u}},
    {"Grow Fade", 1, {0xA5A731DEu, 0x085575C4u, 0x55BB6D56u, 0x61A42665u, 0xCA2844FAu}},
    {"Grow Fade", 0, {0x0BEEF614u, 0xE4BB1AEDu, 0xD41E0AF4u, 0xF80AD8A0u, 0x81E000FCu}},
    {"Spread Fade", 1, {0xC1CBD370u, 0x152E4354u, 0xE6F72668u, 0x4B453A0Cu, 0x081958ADu}},
    {"Spread Fade", 0, {0x0BEEF614u, 0x06D081F2u, 0xD6A73C20u, 0xD06367BCu, 0xAE758402u}},
    {"Blossom", 1, {0x50CFB909u, 0xA72F4416u, 0x35AEBF68u, 0xBD67911Du, 0xC803EDA1u}},
    {"Blossom", 0, {0x0BEEF614u, 0x5E3086A1u, 0x81E0C0ADu, 0x0D1CD789u, 0x53CDA3FCu}},
    {"Flower", 1, {0x34A35BA7u, 0x5517D84Fu, 0xF302FBA0u, 0x16B5FA5Au, 0x0A32F1F6u}},
    {"Flower", 0, {0x0BEEF614u, 0x69A1989Cu, 0xF6B9F98Fu, 0xEBE7799Au, 0x7C582702u}},
    {"Grow", 1, {0xA5A731DEu, 0x53E10E7Au, 0x6692289Eu, 0x377011AAu, 0xCA2844FAu}},
    {"Grow", 0, {0x0BEEF614u, 0xF0EBEE90u, 0xE7374F3Cu, 0x5D023FC5u, 0x81E000FCu}},
    {"Spread", 1, {0xC1CBD370u, 0x39FB7BC2u, 0x2A56C26Cu, 0x86E31B18u, 0x081958ADu}},
    {"Spread", 0, {0x0BEEF614u, 0x2112E420u, 0x1A06D824u, 0x2DBAB0AAu, 0xAE758402u}},
    {"Scatter Fade", 1, {0x0BEEF614u, 0x99AE2E3Bu, 0xA472935Bu, 0xB2C94787u, 0x84DF8163u}},
    {"Scatter Fade", 0, {0x0BEEF614u, 0x99AE2E3Bu, 0xA472935Bu, 0xB2C94787u, 0x84DF8163u}},
    {"Scatter", 1, {0x0BEEF614u, 0x0F1B24F5u, 0x15EA74D7u, 0x619C3988u, 0x84DF8163u}},
    {"Scatter", 0, {0x0BEEF614u, 0x0F1B24F5u, 0x15EA74D7u, 0x619C3988u, 0x84DF8163u}},
    {"Spring Fade", 1, {0xAFEE796Au, 0x20FCEAC8u, 0x52E8ABDCu, 0xB5BE2976u, 0x135C4C11u}},
    {"Spring Fade", 0, {0x135C4C11u, 0x06823E24u, 0x0C8AF45Du, 0x3548444Cu, 0x6AC7D3F4u}},
    {"Spring", 1, {0xAFEE796Au, 0x046D917Fu, 0x5CBD2FEBu, 0xD922BC1Cu, 0x135C4C11u}},
    {"Spring", 0, {0x135C4C11u, 0x6A3E1D01u, 0x02DF706Au, 0x54559584u, 0x6AC7D3F4u}},
};
// clang-format on

const char* const kEntries[] = {
    "Pop-Up Center Fade",
    "Pop-Up Right Fade",
    "Pop-Up Right Fade 2",
    "Pop-Up Left Fade",
    "Pop-Up Left Fade 2",
    "Pop-Up Center",
    "Pop-Up Right",
    "Pop-Up Right 2",
    "Pop-Up Left",
    "Pop-Up Left 2",
    "Sun and Moon Fade",
    "Twist Left Fade",
    "Pinch Fade",
    "Twist Right Fade",
    "Sun and Moon",
    "Twist Left",
    "Pinch",
    "Twist Right",
    "Stream Fade",
    "Strut Fade",
    "Swagger Fade",
    "Parade Fade",
    "Stream",
    "Strut",
    "Swagger",
    "Parade",
    "Blossom Fade",
    "Flower Fade",
    "Grow Fade",
    "Spread Fade",
    "Blossom",
    "Flower",
    "Grow",
    "Spread",
    "Scatter Fade",
    "Scatter",
    "Spring Fade",
    "Spring",
};

const GoldenRow* FindRow(const char* name, uint32_t directionFlag) {
    for (const GoldenRow& row : kGolden) {
        if (std::strcmp(row.name, name) == 0 && row.directionFlag == directionFlag) {
            return &row;
        }
    }
    return nullptr;
}

// The scatter and spring frames depend on how far the shared generators have
// been drawn; each run starts from their state at module load (the same
// source fills scatter, then spring) and leaves them as it found them.
class LoadStateGenerators {
public:
    LoadStateGenerators() : scatter(scatterRandom), spring(springRandom) {
        CRunTimeRand source;
        scatterRandom = CRandomTable(source);
        springRandom = CRandomTable(source);
    }
    ~LoadStateGenerators() {
        scatterRandom = scatter;
        springRandom = spring;
    }
    LoadStateGenerators(const LoadStateGenerators&) = delete;
    LoadStateGenerators& operator=(const LoadStateGenerators&) = delete;

private:
    CRandomTable scatter;
    CRandomTable spring;
};

struct GoldenCase {
    const char* name;
    uint32_t directionFlag;
};

std::vector<GoldenCase> AllCases() {
    std::vector<GoldenCase> cases;
    for (const char* name : kEntries) {
        cases.push_back({name, 1});
        cases.push_back({name, 0});
    }
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<GoldenCase>& info) {
    std::string s;
    for (const char* p = info.param.name; *p != '\0'; ++p) {
        if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9')) {
            s += *p;
        }
    }
    return s + (info.param.directionFlag != 0 ? "_Entrance" : "_Exit");
}

class GoldenEffectsA : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenEffectsA, FramesMatchTheTable) {
    const GoldenCase& c = GetParam();
    LoadStateGenerators generators;
    const fixture::GoldenRun run = fixture::RunGolden(c.name, c.directionFlag);
    ASSERT_TRUE(run.constructed) << c.name;
    ASSERT_EQ(run.frameCrcs.size(), 5u);
    for (int32_t status : run.statuses) {
        EXPECT_EQ(status, 0);
    }
    if (fixture::PrintGoldenRow(c.name, c.directionFlag, run)) {
        return;
    }
    const GoldenRow* row = FindRow(c.name, c.directionFlag);
    ASSERT_NE(row, nullptr) << "no golden row for " << c.name << " " << c.directionFlag;
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(run.frameCrcs[k], row->crcs[k])
            << "frame " << k << " (t = " << fixture::kGoldenTimes[k] << ")";
    }
}

// Every frame of a run is a different picture: the effects move over the
// whole range of progress.
TEST_P(GoldenEffectsA, EveryFrameDiffers) {
    const GoldenCase& c = GetParam();
    LoadStateGenerators generators;
    const fixture::GoldenRun run = fixture::RunGolden(c.name, c.directionFlag);
    ASSERT_EQ(run.frameCrcs.size(), 5u);
    for (size_t a = 0; a < 5; ++a) {
        for (size_t b = a + 1; b < 5; ++b) {
            EXPECT_NE(run.frameCrcs[a], run.frameCrcs[b]) << "frames " << a << " and " << b;
        }
    }
}

// The runs are reproducible within one process, generators included.
TEST(GoldenEffectsARepeat, SameRunTwiceGivesTheSameFrames) {
    for (const char* name : {"Scatter", "Spring Fade", "Stream"}) {
        std::vector<uint32_t> first;
        {
            LoadStateGenerators generators;
            first = fixture::RunGolden(name, 1).frameCrcs;
        }
        LoadStateGenerators generators;
        EXPECT_EQ(fixture::RunGolden(name, 1).frameCrcs, first) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, GoldenEffectsA, ::testing::ValuesIn(AllCases()), CaseName);

} // namespace
