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

// Each catalogue name is paired with both direction flags, giving one test case per pair. A case
// resets the shared random tables, renders five frames through the fixture and then either prints
// the checksums as a table row or compares them one by one with the stored row. A second test
// renders the same case again and requires its five frames to differ from each other, and a third
// repeats a few entries within one process. The random tables are global state, so a guard must be
// in place before rendering starts and must outlive it.
struct GoldenRow {
    const char* name;
    // Row lookup compares this exactly, so it has to be the same 1 (entrance) or 0 (exit) that the
    // case list passes on.
    uint32_t directionFlag;
    // Position k belongs to the frame rendered at fixture::kGoldenTimes[k], so the order is part
    // of the data. An exit row cannot be had by reversing the entrance row: for "Pop-Up Center"
    // the two share only the checksum at index 2, 0xC19B4252, and differ at the other four.
    uint32_t crcs[5];
};

// clang-format off
const GoldenRow kGolden[] = {
    {"Pop-Up Center Fade", 1, {0x26BAC945u, 0x074AA615u, 0x560AF07Bu, 0x031DFC27u, 0xC01B52EBu}},
    {"Pop-Up Center Fade", 0, {0x0BEEF614u, 0x7B3EEAE7u, 0x560AF07Bu, 0x245D7C22u, 0x032F2E19u}},
    {"Pop-Up Right Fade", 1, {0xD0D491F8u, 0x4194C2B3u, 0x85ECD79Eu, 0x97668360u, 0x97CB0359u}},
    {"Pop-Up Right Fade", 0, {0x0BEEF614u, 0x6ADBE9DEu, 0x85ECD79Eu, 0xA040CADFu, 0x13A2D18Eu}},
    {"Pop-Up Right Fade 2", 1, {0x0F8C0B07u, 0x52E0BE19u, 0x4DA869CAu, 0x0A622B60u, 0x8BDCCD6Cu}},
    {"Pop-Up Right Fade 2", 0, {0x0BEEF614u, 0x8AA9E4FAu, 0x4DA869CAu, 0xFEE077BAu, 0x3F177B50u}},
    {"Pop-Up Left Fade", 1, {0x89B2222Fu, 0x90B74CD3u, 0x77D16B1Cu, 0x67E02F84u, 0x1C60DC4Au}},
    {"Pop-Up Left Fade", 0, {0x0BEEF614u, 0x13668719u, 0x77D16B1Cu, 0x6A5AB296u, 0x0A0B3A97u}},
    {"Pop-Up Left Fade 2", 1, {0x56EAB8D0u, 0xB9E8F9D5u, 0xA554A9CFu, 0x2237E277u, 0x0077127Fu}},
    {"Pop-Up Left Fade 2", 0, {0x0BEEF614u, 0x2BC7EFCEu, 0xA554A9CFu, 0x0ED1C65Fu, 0x26BE9049u}},
    {"Pop-Up Center", 1, {0x26BAC945u, 0x4CADD622u, 0xC19B4252u, 0xFC6DAC70u, 0xC01B52EBu}},
    {"Pop-Up Center", 0, {0x0BEEF614u, 0x844EBAB0u, 0xC19B4252u, 0x6FBA0C15u, 0x032F2E19u}},
    {"Pop-Up Right", 1, {0xD0D491F8u, 0x3D9C2F10u, 0x8CA77D5Eu, 0xFD7754B1u, 0x97CB0359u}},
    {"Pop-Up Right", 0, {0x0BEEF614u, 0x00CA3E0Fu, 0x8CA77D5Eu, 0xDC48277Cu, 0x13A2D18Eu}},
    {"Pop-Up Right 2", 1, {0x0F8C0B07u, 0x2AE038D1u, 0x90BC1A66u, 0xFD0393D2u, 0x8BDCCD6Cu}},
    {"Pop-Up Right 2", 0, {0x0BEEF614u, 0x7DC85C48u, 0x90BC1A66u, 0x86E0F172u, 0x3F177B50u}},
    {"Pop-Up Left", 1, {0x89B2222Fu, 0xB98504D9u, 0x8AA966F4u, 0xA07B92C0u, 0x1C60DC4Au}},
    {"Pop-Up Left", 0, {0x0BEEF614u, 0xD4FD3A5Du, 0x8AA966F4u, 0x4368FA9Cu, 0x0A0B3A97u}},
    {"Pop-Up Left 2", 1, {0x56EAB8D0u, 0x380FF9BBu, 0xB7893587u, 0x99C3B4C9u, 0x0077127Fu}},
    {"Pop-Up Left 2", 0, {0x0BEEF614u, 0x9033B970u, 0xB7893587u, 0x8F36C631u, 0x26BE9049u}},
    {"Sun and Moon Fade", 1, {0x6B805259u, 0xA8A33A66u, 0xF5ECBAFDu, 0xCB258F4Cu, 0xF7087DE8u}},
    {"Sun and Moon Fade", 0, {0x0BEEF614u, 0xBA9E825Eu, 0x228AB259u, 0xBCB5FE16u, 0x26AF096Du}},
    {"Twist Left Fade", 1, {0x75071210u, 0x24508322u, 0xA4139154u, 0xD7813F78u, 0x469B1305u}},
    {"Twist Left Fade", 0, {0x0BEEF614u, 0x25149224u, 0x56EACFCAu, 0x3E1B0E60u, 0x9040ADA7u}},
    {"Pinch Fade", 1, {0xA187A3FDu, 0xEDD46D46u, 0x0D3E9D87u, 0x3C0B6090u, 0x0BF742ECu}},
    {"Pinch Fade", 0, {0x0BEEF614u, 0x5A5EDD41u, 0x321AFFF2u, 0x71A39B43u, 0x56F1DB48u}},
    {"Twist Right Fade", 1, {0x1A4DA388u, 0xA419232Cu, 0x542F5D7Du, 0x84E20541u, 0xCFC352F2u}},
    {"Twist Right Fade", 0, {0x0BEEF614u, 0x8EB29EBAu, 0x552A7634u, 0x38696184u, 0x8FCB0000u}},
    {"Sun and Moon", 1, {0x6B805259u, 0x18CD85DEu, 0x9972234Au, 0xBB33A3B6u, 0xF7087DE8u}},
    {"Sun and Moon", 0, {0x0BEEF614u, 0xCA88AEA4u, 0x4E142BEEu, 0x0CDB41AEu, 0x26AF096Du}},
    {"Twist Left", 1, {0x75071210u, 0x1B1E3547u, 0x535993BCu, 0x1C7BC0D5u, 0x469B1305u}},
    {"Twist Left", 0, {0x0BEEF614u, 0xEEEE6D89u, 0xA1A0CD22u, 0x0155B805u, 0x9040ADA7u}},
    {"Pinch", 1, {0xA187A3FDu, 0x59ED7785u, 0x7844F9DDu, 0x9FE12579u, 0x0BF742ECu}},
    {"Pinch", 0, {0x0BEEF614u, 0xF9B498A8u, 0x47609BA8u, 0xC59A8180u, 0x56F1DB48u}},
    {"Twist Right", 1, {0x1A4DA388u, 0x090FBD49u, 0x61FA351Eu, 0x98F706D1u, 0xCFC352F2u}},
    {"Twist Right", 0, {0x0BEEF614u, 0x92A79D2Au, 0x60FF1E57u, 0x957FFFE1u, 0x8FCB0000u}},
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
    {"Scatter Fade", 1, {0x0BEEF614u, 0x99AE2E3Bu, 0xA472935Bu, 0xD9C2C085u, 0xCCF3A303u}},
    {"Scatter Fade", 0, {0x0BEEF614u, 0x99AE2E3Bu, 0xA472935Bu, 0xD9C2C085u, 0xCCF3A303u}},
    {"Scatter", 1, {0x0BEEF614u, 0x0F1B24F5u, 0x15EA74D7u, 0xBDA23436u, 0xCCF3A303u}},
    {"Scatter", 0, {0x0BEEF614u, 0x0F1B24F5u, 0x15EA74D7u, 0xBDA23436u, 0xCCF3A303u}},
    {"Spring Fade", 1, {0xAFEE796Au, 0x20FCEAC8u, 0x52E8ABDCu, 0x4033054Au, 0x135C4C11u}},
    {"Spring Fade", 0, {0x135C4C11u, 0x06823E24u, 0x0C8AF45Du, 0x1E016E70u, 0xB5C0A646u}},
    {"Spring", 1, {0xAFEE796Au, 0x046D917Fu, 0x5CBD2FEBu, 0x2C8F266Fu, 0x135C4C11u}},
    {"Spring", 0, {0x135C4C11u, 0x6A3E1D01u, 0x02DF706Au, 0x3A9015C7u, 0xB5C0A646u}},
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

// A linear scan that needs both the exact name and the exact flag to match. Names are compared by
// content, since the pointers come from two separate tables. "Pop-Up Right" does not match "Pop-Up
// Right 2", because strcmp looks at the whole string.
const GoldenRow* FindRow(const char* name, uint32_t directionFlag) {
    for (const GoldenRow& row : kGolden) {
        if (std::strcmp(row.name, name) == 0 && row.directionFlag == directionFlag) {
            return &row;
        }
    }
    // Reached when a name is listed in kEntries but has no row for that direction; the caller
    // turns the null into a test failure that names the entry.
    return nullptr;
}

// The scatter and spring frames depend on how far the shared generators have
// been drawn; each run starts from their state at module load (the same
// source fills scatter, then spring) and leaves them as it found them.
class LoadStateGenerators {
public:
    // The initializer list copies both global tables before the body overwrites them. Saving them
    // any later would store the reset state, and the destructor could no longer bring back what
    // was there before.
    LoadStateGenerators() : scatter(scatterRandom), spring(springRandom) {
        CRunTimeRand source;
        // The order of these two assignments matters, because the second table is filled after the
        // first from the same source. Swapping them, or giving each table a source of its own,
        // could change the random values behind the scatter and spring checksums.
        scatterRandom = CRandomTable(source);
        springRandom = CRandomTable(source);
    }
    // Runs on every way out of the owning scope, including the early return of a failed ASSERT, so
    // one failing case does not pass its drawn-down tables on to the next.
    ~LoadStateGenerators() {
        scatterRandom = scatter;
        springRandom = spring;
    }
    // A copy would write its saved tables back to the globals when it died, possibly in the middle
    // of another run, so only one object may own a given save.
    LoadStateGenerators(const LoadStateGenerators&) = delete;
    LoadStateGenerators& operator=(const LoadStateGenerators&) = delete;

private:
    // The state found at construction, held untouched until the destructor writes it back;
    // rendering draws from the globals and not from these copies.
    CRandomTable scatter;
    CRandomTable spring;
};

// The test parameter. The name is a bare pointer to a string literal in kEntries, so it stays
// valid for as long as the test program runs.
struct GoldenCase {
    const char* name;
    uint32_t directionFlag;
};

// Yields two cases for each name, entrance first: 38 names give 76 cases. The names come from
// kEntries and not from kGolden, so a new entry is run even before it has a row, while a row whose
// name is not in kEntries is never compared.
std::vector<GoldenCase> AllCases() {
    std::vector<GoldenCase> cases;
    for (const char* name : kEntries) {
        cases.push_back({name, 1});
        cases.push_back({name, 0});
    }
    return cases;
}

// Builds the readable suffix of the test name. GoogleTest accepts only letters, digits and
// underscores there and requires each name to be unique, so "Pop-Up Right Fade 2" with flag 1
// becomes "PopUpRightFade2_Entrance". Two entries that differ only in spaces or hyphens would
// collide.
std::string CaseName(const ::testing::TestParamInfo<GoldenCase>& info) {
    std::string s;
    for (const char* p = info.param.name; *p != '\0'; ++p) {
        if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9')) {
            s += *p;
        }
    }
    // The direction has to be part of the name, because both cases of an entry reduce to the same
    // letters and digits.
    return s + (info.param.directionFlag != 0 ? "_Entrance" : "_Exit");
}

// Holds no state of its own; each test body creates its generator guard as a local, before it
// renders.
class GoldenEffectsA : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenEffectsA, FramesMatchTheTable) {
    const GoldenCase& c = GetParam();
    // Must come before RunGolden, so that construction and rendering both start from the reset
    // tables, whichever tests ran earlier.
    LoadStateGenerators generators;
    const fixture::GoldenRun run = fixture::RunGolden(c.name, c.directionFlag);
    ASSERT_TRUE(run.constructed) << c.name;
    // Fatal on purpose: the loop below indexes five checksums, and a shorter vector would be read
    // past its end.
    ASSERT_EQ(run.frameCrcs.size(), 5u);
    for (int32_t status : run.statuses) {
        EXPECT_EQ(status, 0);
    }
    // Comes before the row lookup, so the checksums of an entry without a row can still be
    // printed. A true result ends the test without any comparison.
    if (fixture::PrintGoldenRow(c.name, c.directionFlag, run)) {
        return;
    }
    const GoldenRow* row = FindRow(c.name, c.directionFlag);
    ASSERT_NE(row, nullptr) << "no golden row for " << c.name << " " << c.directionFlag;
    // Mismatches are not fatal, so one run reports every frame that changed, which helps to tell a
    // shifted end point from a change along the whole path.
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(run.frameCrcs[k], row->crcs[k])
            << "frame " << k << " (t = " << fixture::kGoldenTimes[k] << ")";
    }
}

// Every frame of a run is a different picture: the effects move over the
// whole range of progress.
TEST_P(GoldenEffectsA, EveryFrameDiffers) {
    // Needs no golden row: the run is compared only with itself, so this check holds even while
    // the table is being renewed.
    const GoldenCase& c = GetParam();
    LoadStateGenerators generators;
    const fixture::GoldenRun run = fixture::RunGolden(c.name, c.directionFlag);
    ASSERT_EQ(run.frameCrcs.size(), 5u);
    for (size_t a = 0; a < 5; ++a) {
        // Starting b at a + 1 visits each unordered pair once, ten in all for five frames.
        // Different checksums prove different pictures, so a pass is conclusive.
        for (size_t b = a + 1; b < 5; ++b) {
            EXPECT_NE(run.frameCrcs[a], run.frameCrcs[b]) << "frames " << a << " and " << b;
        }
    }
}

// The runs are reproducible within one process, generators included.
TEST(GoldenEffectsARepeat, SameRunTwiceGivesTheSameFrames) {
    // "Scatter" and "Spring Fade" cover the two shared random tables, one each.
    for (const char* name : {"Scatter", "Spring Fade", "Stream"}) {
        std::vector<uint32_t> first;
        {
            // The inner block ends this guard before the next one is created, so the tables are
            // restored and then reset again. Under a single guard the second run would go on from
            // wherever the first had left the tables.
            LoadStateGenerators generators;
            first = fixture::RunGolden(name, 1).frameCrcs;
        }
        LoadStateGenerators generators;
        EXPECT_EQ(fixture::RunGolden(name, 1).frameCrcs, first) << name;
    }
}

// AllCases supplies the parameters for both parameterized tests, so each of the 76 cases is
// rendered twice, once per test.
INSTANTIATE_TEST_SUITE_P(Catalogue, GoldenEffectsA, ::testing::ValuesIn(AllCases()), CaseName);

} // namespace
