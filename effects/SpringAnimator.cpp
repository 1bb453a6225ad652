// Spring: every glyph is pulled from a random far start point to its rest
// along a straight line by one damped spring curve shared by all glyphs.
#include "effects/SpringAnimator.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "glyph/DImage.h"
#include "host/CMath.h"
#include "motion/Interpolator.h"
#include "motion/RandomTable.h"

namespace {

// The spring's value to float; a progress far outside 0..1 can drive it
// beyond the float range, where the plain conversion has no defined result.
float ToFloat(double v) {
    if (v > static_cast<double>(FLT_MAX)) {
        return std::numeric_limits<float>::infinity();
    }
    if (v < -static_cast<double>(FLT_MAX)) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(v);
}

} // namespace

CSpringAnimator::CSpringAnimator(const EffectArgs& args)
    : CTxAnimator(args) {}

LayoutGlyph* CSpringAnimator::Record(uint32_t i) const {
    if (glyphs == nullptr || i >= glyphs->Count()) {
        return nullptr;
    }
    return (*glyphs)[i];
}

C2Vector CSpringAnimator::StartOffset(float w, float h, float diagonal, float u1, float u2) {
    const C2Vector centre(w / 2.0f, h / 2.0f);
    const C2Vector e(w * u1 - w / 2.0f, h * u2 - h / 2.0f);
    const float len = CMath::sqrt_(e.x * e.x + e.y * e.y);
    if (len > 0.0f) {
        const float k = diagonal / len + 1.0f;
        const C2Vector p(centre.x + k * e.x, centre.y + k * e.y);
        if (std::isfinite(p.x) && std::isfinite(p.y)) {
            return p;
        }
    }
    // An offset of no length has no direction: start straight above the
    // centre, at the distance len + diagonal that every other start has.
    return C2Vector(centre.x, centre.y - diagonal);
}

int32_t CSpringAnimator::Prepare(CSpoolGrid* destGrid, float) {
    const float w = destGrid != nullptr ? static_cast<float>(destGrid->width) : 0.0f;
    const float h = destGrid != nullptr ? static_cast<float>(destGrid->height) : 0.0f;
    const float diagonal = CMath::sqrt_(w * w + h * h);
    if (glyphs == nullptr || GlyphCount() == 0) {
        return 0;
    }
    for (uint32_t i = 0; i < GlyphCount(); ++i) {
        LayoutGlyph* g = Record(i);
        if (g == nullptr) {
            continue;
        }
        const float u1 = CRandomTable::ToUnit(springRandom.Next());
        const float u2 = CRandomTable::ToUnit(springRandom.Next());
        const C2Vector p = StartOffset(w, h, diagonal, u1, u2);
        g->motionScratch[0] = p.x;
        g->motionScratch[1] = p.y;
        g->motionScratch[2] = 0.0f;
    }
    return 0;
}

int32_t CSpringAnimator::Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) {
    // Read on every frame, so that moving the target moves the animation.
    C2Vector o = origin;
    if (textTarget != nullptr) {
        const C2iVector topLeft = textTarget->rect.TopLeft();
        o = C2Vector(static_cast<float>(topLeft.x), static_cast<float>(topLeft.y));
    }
    const CInterpHookeSpring spring(0.25, 0.4, 1.0, 0.0001);
    if (glyphs == nullptr || GlyphCount() == 0) {
        return 0;
    }
    const float tp = DirectedProgress(t);
    // Prepared once as the other families are, but its status (always 0) is
    // not written to the engine's error word.
    if (prepared == 0) {
        prepared = 1;
        Prepare(destGrid, tp);
    }
    const float v = ToFloat(spring.Evaluate(static_cast<double>(tp)));
    PlaceAndDraw(GlyphCount(), destGrid, dirtyRects, [&](uint32_t i) {
        LayoutGlyph* g = Record(i);
        if (g == nullptr) {
            return;
        }
        CDImage* image = images[i];
        const C2Vector& rest = restPositions[i];
        const C2Vector p(g->motionScratch[0], g->motionScratch[1]);
        image->SetPosition(
            C2Vector((o.x + p.x) + v * (rest.x - p.x), (o.y + p.y) + v * (rest.y - p.y)), 0);
        if (FadesOnNonZero()) {
            image->SetOpacity(tp, 0);
        }
    });
    return TakeDrawStatus();
}

int32_t CSpringAnimator::Invalidate() {
    prepared = 0;
    return 0;
}
