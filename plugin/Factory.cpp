#include "plugin/Factory.h"

#include <cstring>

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

enum EffectClass {
    kText,
    kBrask,
    kPop,
    kFlip,
    kSpring,
    kPopup,
    kFadeUp,
    kFadeIn,
    kFadeWave,
    kWave,
    kRun,
    kPerspective,
    kLine,
    kSphere,
    kSphere3,
    kBlurIn,
    kSpreadEnter,
};

// How a row turns the caller's flags into its fade value once the engine lets
// the catalogue name decide (nameDecidesFade non-zero).
enum FadeRule {
    kPlainRule, // the name decides "no fade"
    kFadeRule,  // the name decides "fade"
};

struct FactoryRow {
    EffectClass effect;
    FadeRule rule;
    float dirX;
    float dirY;
    int sample; // index into kSampleText; -1 for none
};

// One row per catalogue entry, in catalogue order; the names are the
// catalogue's own.
constexpr FactoryRow kRows[kCatalogEffects] = {
    {kText, kPlainRule, 0.0f, 0.0f, -1},        // No Animation
    {kBrask, kFadeRule, 0.25f, 0.25f, 0},       // Stream Fade
    {kBrask, kFadeRule, 0.25f, -0.25f, 0},      // Strut Fade
    {kBrask, kFadeRule, -0.25f, 0.25f, 0},      // Swagger Fade
    {kBrask, kFadeRule, -0.25f, -0.25f, 0},     // Parade Fade
    {kBrask, kPlainRule, 0.25f, 0.25f, 1},      // Stream
    {kBrask, kPlainRule, 0.25f, -0.25f, 2},     // Strut
    {kBrask, kPlainRule, -0.25f, 0.25f, 3},     // Swagger
    {kBrask, kPlainRule, -0.25f, -0.25f, 4},    // Parade
    {kPop, kFadeRule, 0.0f, 0.0f, 8},           // Pop-Up Center Fade
    {kPop, kFadeRule, 0.1f, 0.1f, 9},           // Pop-Up Right Fade
    {kPop, kFadeRule, 0.1f, -0.1f, 10},         // Pop-Up Right Fade 2
    {kPop, kFadeRule, -0.1f, 0.1f, 11},         // Pop-Up Left Fade
    {kPop, kFadeRule, -0.1f, -0.1f, 12},        // Pop-Up Left Fade 2
    {kPop, kPlainRule, 0.0f, 0.0f, 5},          // Pop-Up Center
    {kPop, kPlainRule, 0.1f, 0.1f, 6},          // Pop-Up Right
    {kPop, kPlainRule, 0.1f, -0.1f, 7},         // Pop-Up Right 2
    {kPop, kPlainRule, -0.1f, 0.1f, 8},         // Pop-Up Left
    {kPop, kPlainRule, -0.1f, -0.1f, 9},        // Pop-Up Left 2
    {kFlip, kFadeRule, 0.25f, 0.25f, 0},        // Blossom Fade
    {kFlip, kFadeRule, 0.25f, -0.25f, 0},       // Flower Fade
    {kFlip, kFadeRule, -0.25f, 0.25f, 0},       // Grow Fade
    {kFlip, kFadeRule, -0.25f, -0.25f, 0},      // Spread Fade
    {kFlip, kPlainRule, 0.25f, 0.25f, 10},      // Blossom
    {kFlip, kPlainRule, 0.25f, -0.25f, 11},     // Flower
    {kFlip, kPlainRule, -0.25f, 0.25f, 12},     // Grow
    {kFlip, kPlainRule, -0.25f, -0.25f, 13},    // Spread
    {kSpring, kFadeRule, 0.0f, 0.0f, 14},       // Spring Fade
    {kSpring, kPlainRule, 0.0f, 0.0f, 15},      // Spring
    {kPopup, kFadeRule, 0.0f, 0.0f, 16},        // Twirl Fade
    {kPopup, kPlainRule, 0.0f, 0.0f, 17},       // Twirl
    {kFadeUp, kFadeRule, 0.0f, 0.0f, 18},       // Wipe
    {kFadeIn, kFadeRule, 0.0f, 0.0f, 19},       // Curtains
    {kFadeWave, kFadeRule, 0.0f, 0.0f, 0},      // Wave Fade
    {kWave, kPlainRule, 0.0f, 0.0f, 20},        // Wave
    {kRun, kFadeRule, 0.0f, 0.0f, 0},           // Scatter Fade
    {kRun, kPlainRule, 0.0f, 0.0f, 21},         // Scatter
    {kPerspective, kFadeRule, 0.0f, 0.0f, 0},   // Perspective Fade
    {kPerspective, kPlainRule, 0.0f, 0.0f, 22}, // Perspective
    {kLine, kFadeRule, 0.0f, 1.0f, 0},          // Sun and Moon Fade
    {kLine, kFadeRule, 0.5f, -0.5f, 0},         // Twist Left Fade
    {kLine, kFadeRule, 1.0f, 0.0f, 0},          // Pinch Fade
    {kLine, kFadeRule, 0.5f, 0.5f, 0},          // Twist Right Fade
    {kLine, kPlainRule, 0.0f, 1.0f, 23},        // Sun and Moon
    {kLine, kPlainRule, 0.5f, -0.5f, 24},       // Twist Left
    {kLine, kPlainRule, 1.0f, 0.0f, 25},        // Pinch
    {kLine, kPlainRule, 0.5f, 0.5f, 26},        // Twist Right
    {kSphere, kFadeRule, 0.0f, 0.0f, 0},        // Sphere Fade
    {kSphere, kPlainRule, 0.0f, 0.0f, 1},       // Sphere
    {kSphere3, kFadeRule, 0.0f, 0.0f, 0},       // Sphere Wave Fade
    {kSphere3, kPlainRule, 0.0f, 0.0f, 2},      // Sphere Wave
    {kBlurIn, kFadeRule, 0.0f, 0.0f, 3},        // Blur
    {kSpreadEnter, kFadeRule, 0.0f, 0.0f, 3},   // Core
};

CAnimator* Build(const FactoryRow& row, AnimTarget* target, TextLayout* layout,
                 uint32_t directionFlag, uint32_t fade) {
    if (row.effect == kText) {
        return new CTxAnimator(target, layout, directionFlag, fade, row.dirX, row.dirY);
    }
    const SampleText& s = kSampleText[row.sample];
    switch (row.effect) {
    case kBrask:
        return new CBraskAnimator(target, layout, directionFlag, fade, row.dirX, row.dirY, s.size,
                                  s.text);
    case kPop:
        return new CPopAnimator(target, layout, directionFlag, fade, row.dirX, row.dirY, s.size,
                                s.text);
    case kFlip:
        return new CFlipAnimator(target, layout, directionFlag, fade, row.dirX, row.dirY, s.size,
                                 s.text);
    case kSpring:
        return new CSpringAnimator(target, layout, directionFlag, fade, row.dirX, row.dirY, s.size,
                                   s.text);
    case kPopup:
        return new CPopupAnimator(target, layout, directionFlag, fade, row.dirX, row.dirY, s.size,
                                  s.text);
    case kFadeUp:
        return new CFadeUpAnimator(target, layout, directionFlag, fade, row.dirX, row.dirY, s.size,
                                   s.text);
    case kFadeIn:
        return new CFadeInAnimator(target, layout, directionFlag, fade, row.dirX, row.dirY, s.size,
                                   s.text);
    case kFadeWave:
        return new CFadeWaveAnimator(target, layout, directionFlag, fade, row.dirX, row.dirY,
                                     s.size, s.text);
    case kWave:
        return new CWaveAnimator(target, layout, directionFlag, fade, row.dirX, row.dirY, s.size,
                                 s.text);
    case kRun:
        return new CRunAnimator(target, layout, directionFlag, fade, row.dirX, row.dirY, s.size,
                                s.text);
    case kPerspective:
        return new CPerspectiveAnimator(target, layout, directionFlag, fade, row.dirX, row.dirY,
                                        s.size, s.text);
    case kLine:
        return new CLineAnimator(target, layout, directionFlag, fade, row.dirX, row.dirY, s.size,
                                 s.text);
    case kSphere:
        return new CSphereAnimator(target, layout, directionFlag, fade, row.dirX, row.dirY, s.size,
                                   s.text);
    case kSphere3:
        return new CSphere3Animator(target, layout, directionFlag, fade, row.dirX, row.dirY, s.size,
                                    s.text);
    case kBlurIn:
        return new CBlurInAnimator(target, layout, directionFlag, fade, row.dirX, row.dirY, s.size,
                                   s.text);
    case kSpreadEnter:
        return new CSpreadEnter(target, layout, directionFlag, fade, row.dirX, row.dirY, s.size,
                                s.text);
    case kText:
        break;
    }
    return nullptr;
}

} // namespace

CAnimator* CreateAnimator(const char* name, AnimTarget* target, TextLayout* layout,
                          uint32_t directionFlag, uint32_t fadeFlag, float, int32_t,
                          uint32_t nameDecidesFade) {
    if (name == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < kCatalogEffects; ++i) {
        // Equal up to and including the NUL: nothing trimmed, case counts.
        if (std::strcmp(name, kAnimCatalog[i].name) != 0) {
            continue;
        }
        const FactoryRow& row = kRows[i];
        uint32_t fade = fadeFlag & 0xFF;
        if ((nameDecidesFade & 0xFF) != 0) {
            fade = row.rule == kFadeRule ? 1 : 0;
        }
        // new yields null when the engine's allocator fails; the constructor
        // is then skipped.
        return Build(row, target, layout, directionFlag, fade);
    }
    return nullptr;
}

int SampleIndexOfEntry(int entry) {
    if (entry < 0 || entry >= kCatalogEffects) {
        return -1;
    }
    return kRows[entry].sample;
}
