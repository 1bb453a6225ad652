/*
 * Times each glyph by its distance from a focal point, so that nearer glyphs finish sooner.
 * Prepare, reached through PrepareOnce, stores the largest distance of a rest position from the
 * destination centre, and every Render divides it by the glyph's distance from the focus to get a
 * local progress, which is then eased. CSphereAnimator uses the eased value to move and scale
 * glyphs out of the focus; CSphere3Animator leaves them at rest and passes it through a wave that
 * sets only their size.
 */
#include "effects/SphereAnimator.h"

#include "core/ClampProgress.h"
#include "glyph/DImage.h"
#include "host/CMath.h"
#include "host/ErrorWord.h"
#include "motion/Interpolator.h"

namespace {

C2Vector DestCentre(const CSpoolGrid& dest) {
    return C2Vector(static_cast<float>(dest.width) / 2.0f, static_cast<float>(dest.height) / 2.0f);
}

// Largest distance of a rest position from the destination centre.
float LargestDistance(const CTxAnimator& anim, const CSpoolGrid& dest) {
    const C2Vector centre = DestCentre(dest);
    float largest = 0.0f;
    for (uint32_t i = 0; i < anim.GlyphCount(); ++i) {
        const C2Vector p = anim.origin + anim.restPositions[i];
        const float dx = p.x - centre.x;
        const float dy = p.y - centre.y;
        const float squared = dx * dx + dy * dy;
        // Squares are compared so that one root at the end is enough; without glyphs the result is
        // 0.
        if (squared > largest) {
            largest = squared;
        }
    }
    return CMath::sqrt_(largest);
}

// Progress of a glyph whose rest position is d away from the focal point:
// it arrives when t' reaches its share of the largest distance.
float RadialProgress(float maxDistance, const C2Vector& d, float tp) {
    const float dist = CMath::sqrt_(d.x * d.x + d.y * d.y);
    // With maxDistance 200, a glyph 100 away has progress 0.5 at tp 0.25 and is done from tp 0.5
    // on, while one 200 away needs tp 1.
    return ClampProgress(maxDistance / dist * tp);
}

} // namespace

CSphereAnimator::CSphereAnimator(const EffectArgs& args)
    : CTxAnimator(args) {}

int32_t CSphereAnimator::Prepare(CSpoolGrid* destGrid, float) {
    if (destGrid != nullptr) {
        maxDistance = LargestDistance(*this, *destGrid);
    }
    return 0;
}

int32_t CSphereAnimator::Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) {
    const CInterpHermiteSpline ease(2.0, 0.0);
    // This return must stay ahead of PrepareOnce: a frame with no destination or no glyphs would
    // otherwise use up the one preparation with nothing to measure.
    if (destGrid == nullptr || GlyphCount() == 0) {
        return 0;
    }
    const C2Vector centre = DestCentre(*destGrid);
    // Prepared once for the animator's life, even when preparing fails.
    const int32_t status = PrepareOnce(destGrid, t);
    if (status != 0) {
        return status;
    }
    const float tp = DirectedProgress(t);
    const float reach = HalfDiagonal(destGrid);
    // A zero direction puts the focus on the centre; with reach 250 and direction (0, -1) it lies
    // 250 above it.
    const C2Vector focus = centre + reach * direction;
    PlaceAndDraw(GlyphCount(), destGrid, dirtyRects, [&](uint32_t i) {
        CDImage* image = images[i];
        const C2Vector d = (origin + restPositions[i]) - focus;
        const float g = RadialProgress(maxDistance, d, tp);
        const float e = static_cast<float>(ease.Evaluate(g));
        // The position, set last, recomputes the bounds once for the whole transform.
        image->SetScale(e, false);
        // At e = 0 the glyph sits on the focus with no size, at 0.5 it is halfway out at half
        // size, at 1 it is at rest at full size.
        image->SetPosition(focus + e * d, 0);
        if (FadesOnOne()) {
            // The fade takes the uneased progress, unlike position and scale.
            image->SetOpacity(g, 0);
        }
    });
    return TakeDrawStatus();
}

CSphere3Animator::CSphere3Animator(const EffectArgs& args)
    : CTxAnimator(args) {}

int32_t CSphere3Animator::Prepare(CSpoolGrid* destGrid, float) {
    if (destGrid != nullptr) {
        maxDistance = LargestDistance(*this, *destGrid);
    }
    return 0;
}

int32_t CSphere3Animator::Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) {
    const CInterpHermiteSpline ease(2.0, 0.0);
    const CInterpWave wave;
    if (destGrid == nullptr || GlyphCount() == 0) {
        return 0;
    }
    const C2Vector centre = DestCentre(*destGrid);
    const int32_t status = PrepareOnce(destGrid, t);
    if (status != 0) {
        return status;
    }
    const float tp = DirectedProgress(t);
    const float reach = HalfDiagonal(destGrid);
    const C2Vector focus = centre + reach * direction;
    PlaceAndDraw(GlyphCount(), destGrid, dirtyRects, [&](uint32_t i) {
        CDImage* image = images[i];
        const C2Vector rest = origin + restPositions[i];
        // The focus serves only the timing here; the glyph is never moved towards it.
        const float g = RadialProgress(maxDistance, rest - focus, tp);
        const float e = static_cast<float>(ease.Evaluate(g));
        // The position, set last, recomputes the bounds once for the whole transform.
        image->SetScale(static_cast<float>(wave.Evaluate(e)), false);
        image->SetPosition(rest, 0);
        if (FadesOnOne()) {
            image->SetOpacity(g, 0);
        }
    });
    return TakeDrawStatus();
}
