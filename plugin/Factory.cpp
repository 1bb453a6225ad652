// The one table of effects: each catalogue entry's name and engine flags
// beside the class, fade rule, direction and sample text that build it, so
// the catalogue the engine reads and the factory cannot drift apart.
#include "plugin/Factory.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "core/TxAnimator.h"
#include "effects/BlurInAnimator.h"
#include "effects/BraskAnimator.h"
#include "effects/FlipAnimator.h"
#include "effects/LineAnimator.h"
#include "effects/PerspectiveAnimator.h"
#include "effects/PopAnimator.h"
#include "effects/PopupAnimator.h"
#include "effects/RunAnimator.h"
#include "effects/SphereAnimator.h"
#include "effects/SpreadEnter.h"
#include "effects/SpringAnimator.h"
#include "effects/WaveAnimator.h"
#include "effects/WipeAndCurtains.h"
#include "plugin/Catalog.h"

// Two to four lines joined by a single carriage return, the attribution last.
extern const SampleText kSampleText[kSampleTexts] = {
    {35.0f, "Slow rivers still reach the sea.\r-A saying"},
    {35.0f, "Light a lamp\rbefore dusk.\r-An old proverb"},
    {35.0f, "A kind word warms three winters.\r-Folk saying"},
    {35.0f, "Plant the tree today;\rits shade is for next summer.\r-Old lore"},
    {35.0f, "Begun is half done.\r-Old adage"},
    {35.0f, "Every loaf starts with a seed.\r-Baker's lore"},
    {35.0f, "Measure the wind before you raise the sail.\r-Sea lore"},
    {35.0f, "Stars do not hurry,\ryet they never miss\rtheir rising.\r-The astronomer's notes"},
    {35.0f, "The mountain waits for no one,\rbut it is kind to all.\r-Hiker's saw"},
    {35.0f, "Small steps on a long road\rstill carry the traveller home.\r-A wayfarer's saying"},
    {35.0f, "Still water runs the deepest.\r-Old saw"},
    {35.0f, "Sing while\rthe kettle boils.\r-Kitchen lore"},
    {35.0f, "Sharp tools make light work.\r-A carpenter"},
    {35.0f, "When the bell rings at noon,\rthe whole valley stops to hear.\r-Village lore"},
    {35.0f, "A bridge is built one stone at a time.\r-Masons' saw"},
    {35.0f, "Leap when the ice\rcracks, not before.\r-Skater's tip"},
    {35.0f, "Wind turns the mill, not the miller.\r-Old saw"},
    {35.0f, "Round\rand round\rthe carousel goes.\r-A fairground jingle"},
    {35.0f, "Clean the window\rand the whole room grows brighter.\r-A housekeeper's note"},
    {35.0f, "When the curtain rises,\revery actor forgets\rthe rehearsals.\r-Old theatre saying"},
    {35.0f, "Waves come in sets;\rwait for the seventh one.\r-Surfer lore"},
    {35.0f, "Throw seeds to the wind\rand the fields will answer.\r-A farmer's saw"},
    {35.0f, "Far hills look\rgreener at dawn.\r-Herder's saw"},
    {35.0f, "Day and night share one sky.\r-Saying"},
    {35.0f, "Turn left at the oak,\rthen follow it.\r-A guide's tip"},
    {35.0f, "A knot tied with care\rcomes undone by choice.\r-Sailors' lore"},
    {35.0f, "Turn right at the mill,\rthe inn is near.\r-An old map"},
};

namespace {

// How a row turns the caller's flags into its fade value once the engine lets
// the catalogue name decide (nameDecidesFade non-zero).
enum FadeRule {
    // Replaces whatever fade the caller passed with 0.
    kPlainRule, // the name decides "no fade"
    // Replaces it with 1. The rule is stored per row and not read from the name's text: "Wipe",
    // "Curtains", "Blur" and "Core" carry it although their names lack the word "Fade".
    kFadeRule,  // the name decides "fade"
};

// A constructor has no address to store, so each class gets this plain function, and the table can
// hold them all under one pointer type. args is a local of CreateAnimator and ends with that call,
// so a constructor must copy what it wants to keep and not hold the reference.
template <class Effect> CAnimator* Make(const EffectArgs& args) { return new Effect(args); }

// A row's position is also its catalogue index and the index SampleIndexOfEntry takes, so moving a
// row reorders all three together. kCatalogEffects must equal the number of rows: one too many
// does not compile, while one too few leaves a zeroed row whose null name EntryOf and
// CreateAnimator would read.
struct EffectRow {
    // Must be unique, because the lookup stops at the first match, and at most 63 characters long:
    // the catalogue would hold a cut name, but the lookup compares the full one.
    const char* name;
    uint8_t flags[5]; // the engine's; the module never reads them
    // Rows may share a class and differ only in their data: "Stream" and "Strut" both build
    // CBraskAnimator, with dirY 0.25 and -0.25.
    CAnimator* (*make)(const EffectArgs& args);
    // Consulted only when the low byte of nameDecidesFade is non-zero; otherwise the caller's fade
    // flag stands.
    FadeRule rule;
    // Handed to the constructor unchanged, together with dirY.
    float dirX;
    float dirY;
    // 0 is a valid index, hence -1 for none, which only "No Animation" uses. Any other value must
    // be below kSampleTexts, since the lookup tests only for a negative one.
    int sample; // index into kSampleText; -1 for none
};

// clang-format off
constexpr EffectRow kEffects[kCatalogEffects] = {
    {"No Animation", {0, 1, 1, 1, 0}, Make<CTxAnimator>, kPlainRule, 0.0f, 0.0f, -1},
    {"Stream Fade", {1, 1, 1, 1, 1}, Make<CBraskAnimator>, kFadeRule, 0.25f, 0.25f, 0},
    {"Strut Fade", {1, 1, 1, 1, 1}, Make<CBraskAnimator>, kFadeRule, 0.25f, -0.25f, 0},
    {"Swagger Fade", {1, 1, 1, 1, 1}, Make<CBraskAnimator>, kFadeRule, -0.25f, 0.25f, 0},
    {"Parade Fade", {1, 1, 1, 1, 1}, Make<CBraskAnimator>, kFadeRule, -0.25f, -0.25f, 0},
    {"Stream", {1, 1, 1, 1, 0}, Make<CBraskAnimator>, kPlainRule, 0.25f, 0.25f, 1},
    {"Strut", {1, 1, 1, 1, 0}, Make<CBraskAnimator>, kPlainRule, 0.25f, -0.25f, 2},
    {"Swagger", {1, 1, 1, 1, 0}, Make<CBraskAnimator>, kPlainRule, -0.25f, 0.25f, 3},
    {"Parade", {1, 1, 1, 1, 0}, Make<CBraskAnimator>, kPlainRule, -0.25f, -0.25f, 4},
    {"Pop-Up Center Fade", {1, 1, 1, 1, 1}, Make<CPopAnimator>, kFadeRule, 0.0f, 0.0f, 8},
    {"Pop-Up Right Fade", {1, 1, 1, 1, 1}, Make<CPopAnimator>, kFadeRule, 0.1f, 0.1f, 9},
    {"Pop-Up Right Fade 2", {1, 1, 1, 1, 1}, Make<CPopAnimator>, kFadeRule, 0.1f, -0.1f, 10},
    {"Pop-Up Left Fade", {1, 1, 1, 1, 1}, Make<CPopAnimator>, kFadeRule, -0.1f, 0.1f, 11},
    {"Pop-Up Left Fade 2", {1, 1, 1, 1, 1}, Make<CPopAnimator>, kFadeRule, -0.1f, -0.1f, 12},
    {"Pop-Up Center", {1, 1, 1, 1, 0}, Make<CPopAnimator>, kPlainRule, 0.0f, 0.0f, 5},
    {"Pop-Up Right", {1, 1, 1, 1, 0}, Make<CPopAnimator>, kPlainRule, 0.1f, 0.1f, 6},
    {"Pop-Up Right 2", {1, 1, 1, 1, 0}, Make<CPopAnimator>, kPlainRule, 0.1f, -0.1f, 7},
    {"Pop-Up Left", {1, 1, 1, 1, 0}, Make<CPopAnimator>, kPlainRule, -0.1f, 0.1f, 8},
    {"Pop-Up Left 2", {1, 1, 1, 1, 0}, Make<CPopAnimator>, kPlainRule, -0.1f, -0.1f, 9},
    {"Blossom Fade", {1, 1, 1, 1, 1}, Make<CFlipAnimator>, kFadeRule, 0.25f, 0.25f, 0},
    {"Flower Fade", {1, 1, 1, 1, 1}, Make<CFlipAnimator>, kFadeRule, 0.25f, -0.25f, 0},
    {"Grow Fade", {1, 1, 1, 1, 1}, Make<CFlipAnimator>, kFadeRule, -0.25f, 0.25f, 0},
    {"Spread Fade", {1, 1, 1, 1, 1}, Make<CFlipAnimator>, kFadeRule, -0.25f, -0.25f, 0},
    {"Blossom", {1, 1, 1, 1, 0}, Make<CFlipAnimator>, kPlainRule, 0.25f, 0.25f, 10},
    {"Flower", {1, 1, 1, 1, 0}, Make<CFlipAnimator>, kPlainRule, 0.25f, -0.25f, 11},
    {"Grow", {1, 1, 1, 1, 0}, Make<CFlipAnimator>, kPlainRule, -0.25f, 0.25f, 12},
    {"Spread", {1, 1, 1, 1, 0}, Make<CFlipAnimator>, kPlainRule, -0.25f, -0.25f, 13},
    {"Spring Fade", {1, 1, 1, 1, 1}, Make<CSpringAnimator>, kFadeRule, 0.0f, 0.0f, 14},
    {"Spring", {1, 1, 1, 1, 0}, Make<CSpringAnimator>, kPlainRule, 0.0f, 0.0f, 15},
    {"Twirl Fade", {1, 1, 1, 1, 1}, Make<CPopupAnimator>, kFadeRule, 0.0f, 0.0f, 16},
    {"Twirl", {1, 1, 1, 1, 0}, Make<CPopupAnimator>, kPlainRule, 0.0f, 0.0f, 17},
    {"Wipe", {1, 0, 1, 1, 0}, Make<CFadeUpAnimator>, kFadeRule, 0.0f, 0.0f, 18},
    {"Curtains", {1, 0, 1, 1, 0}, Make<CFadeInAnimator>, kFadeRule, 0.0f, 0.0f, 19},
    {"Wave Fade", {1, 0, 1, 1, 0}, Make<CFadeWaveAnimator>, kFadeRule, 0.0f, 0.0f, 0},
    {"Wave", {1, 1, 1, 1, 0}, Make<CWaveAnimator>, kPlainRule, 0.0f, 0.0f, 20},
    {"Scatter Fade", {1, 1, 0, 1, 1}, Make<CRunAnimator>, kFadeRule, 0.0f, 0.0f, 0},
    {"Scatter", {1, 1, 0, 1, 0}, Make<CRunAnimator>, kPlainRule, 0.0f, 0.0f, 21},
    {"Perspective Fade", {1, 1, 1, 1, 1}, Make<CPerspectiveAnimator>, kFadeRule, 0.0f, 0.0f, 0},
    {"Perspective", {1, 1, 1, 1, 0}, Make<CPerspectiveAnimator>, kPlainRule, 0.0f, 0.0f, 22},
    {"Sun and Moon Fade", {1, 1, 1, 1, 1}, Make<CLineAnimator>, kFadeRule, 0.0f, 1.0f, 0},
    {"Twist Left Fade", {1, 1, 1, 1, 1}, Make<CLineAnimator>, kFadeRule, 0.5f, -0.5f, 0},
    {"Pinch Fade", {1, 1, 1, 1, 1}, Make<CLineAnimator>, kFadeRule, 1.0f, 0.0f, 0},
    {"Twist Right Fade", {1, 1, 1, 1, 1}, Make<CLineAnimator>, kFadeRule, 0.5f, 0.5f, 0},
    {"Sun and Moon", {1, 1, 1, 1, 0}, Make<CLineAnimator>, kPlainRule, 0.0f, 1.0f, 23},
    {"Twist Left", {1, 1, 1, 1, 0}, Make<CLineAnimator>, kPlainRule, 0.5f, -0.5f, 24},
    {"Pinch", {1, 1, 1, 1, 0}, Make<CLineAnimator>, kPlainRule, 1.0f, 0.0f, 25},
    {"Twist Right", {1, 1, 1, 1, 0}, Make<CLineAnimator>, kPlainRule, 0.5f, 0.5f, 26},
    {"Sphere Fade", {1, 1, 1, 1, 1}, Make<CSphereAnimator>, kFadeRule, 0.0f, 0.0f, 0},
    {"Sphere", {1, 1, 1, 1, 0}, Make<CSphereAnimator>, kPlainRule, 0.0f, 0.0f, 1},
    {"Sphere Wave Fade", {1, 1, 1, 1, 1}, Make<CSphere3Animator>, kFadeRule, 0.0f, 0.0f, 0},
    {"Sphere Wave", {1, 1, 1, 1, 0}, Make<CSphere3Animator>, kPlainRule, 0.0f, 0.0f, 2},
    {"Blur", {0, 0, 1, 1, 0}, Make<CBlurInAnimator>, kFadeRule, 0.0f, 0.0f, 3},
    {"Core", {1, 1, 1, 1, 0}, Make<CSpreadEnter>, kFadeRule, 0.0f, 0.0f, 3},
};
// clang-format on

constexpr AnimCatalogEntry EntryOf(const EffectRow& row) {
    // Zeroes all 69 bytes first; the name's terminator and padding come from here, as the loop
    // below never writes them.
    AnimCatalogEntry entry{};
    // The second condition ends the copy after 63 characters, so the last byte of name stays 0
    // whatever the row holds. "Wipe" fills bytes 0 to 3 and leaves 4 to 63 zero.
    for (size_t i = 0; row.name[i] != '\0' && i + 1 < sizeof entry.name; ++i) {
        entry.name[i] = row.name[i];
    }
    for (size_t i = 0; i < sizeof entry.flags; ++i) {
        entry.flags[i] = row.flags[i];
    }
    return entry;
}

// The index pack 0 to 52 expands to one EntryOf call per row, in table order, which lets the whole
// array be built in a single constant expression.
template <size_t... I>
constexpr std::array<AnimCatalogEntry, kCatalogEffects + 1> CatalogOf(std::index_sequence<I...>) {
    // The extra record lands at index 53, directly after the last effect, so a reader can walk the
    // list without knowing its length.
    return {{EntryOf(kEffects[I])..., AnimCatalogEntry{}}};
}

} // namespace

// Constant-initialised from the table, so it lives in read-only storage; every
// name is zero-filled to its 64 bytes, and an all-zero record ends it.
extern const std::array<AnimCatalogEntry, kCatalogEffects + 1> kAnimCatalog =
    CatalogOf(std::make_index_sequence<kCatalogEffects>{});

// Looks the name up row by row and builds the class of the first match. Null can mean a null name,
// an unknown name or a failed allocation, and the caller cannot tell which. The two unnamed
// parameters have no influence; target and layout go to the constructor unchecked.
CAnimator* CreateAnimator(const char* name, AnimTarget* target, TextLayout* layout,
                          uint32_t directionFlag, uint32_t fadeFlag, float, int32_t,
                          uint32_t nameDecidesFade) {
    // strcmp must not be given a null pointer. Constructor filters this case already, but the
    // function does not depend on that.
    if (name == nullptr) {
        return nullptr;
    }
    for (const EffectRow& row : kEffects) {
        // Equal up to and including the NUL: nothing trimmed, case counts.
        if (std::strcmp(name, row.name) != 0) {
            continue;
        }
        // Only the low byte counts: 0x100 becomes 0. The value is not reduced to 0 or 1, so 2
        // stays 2.
        uint32_t fade = fadeFlag & 0xFF;
        // Masked the same way, so 0x100 leaves the decision with the caller's flag.
        if ((nameDecidesFade & 0xFF) != 0) {
            // With the name deciding, "Wipe" gets 1 even if fadeFlag was 0, and "Stream" gets 0
            // even if it was 1.
            fade = row.rule == kFadeRule ? 1 : 0;
        }
        // Points into the static table, so the text handed on stays valid after this call.
        const SampleText* sample = row.sample >= 0 ? &kSampleText[row.sample] : nullptr;
        // Filled by position, so the order here must follow EffectArgs. A row without a sample
        // passes size 0 and a null text.
        const EffectArgs args{target,
                              layout,
                              directionFlag,
                              fade,
                              row.dirX,
                              row.dirY,
                              sample != nullptr ? sample->size : 0.0f,
                              sample != nullptr ? sample->text : nullptr};
        // new yields null when the engine's allocator fails; the constructor
        // is then skipped.
        return row.make(args);
    }
    // Near misses end here too, such as "wipe" or "Stream " with a trailing space.
    return nullptr;
}

// Takes the same index as the catalogue record. -1 stands both for an entry out of range and for
// an effect without a sample.
int SampleIndexOfEntry(int entry) {
    // Also turns away 53, the terminator's index, which has a catalogue record but no row in
    // kEffects.
    if (entry < 0 || entry >= kCatalogEffects) {
        return -1;
    }
    // Entry 1, "Stream Fade", gives 0; entry 5, "Stream", gives 1.
    return kEffects[entry].sample;
}
