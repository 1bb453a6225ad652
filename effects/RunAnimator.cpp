// Scatter: a simulated flight; each frame steps every glyph's motion by the
// change of progress since the previous frame.
#include "effects/RunAnimator.h"

#include "glyph/DImage.h"
#include "host/CMath.h"
#include "host/ErrorWord.h"
#include "motion/RandomTable.h"

namespace {

// Offsets into a glyph record's motion scratch: three vectors of x, y, z.
constexpr int kPosition = 0;
constexpr int kVelocity = 3;
constexpr int kAcceleration = 6;

} // namespace

CRunAnimator::CRunAnimator(const EffectArgs& args)
    : CTxAnimator(args) {}

LayoutGlyph* CRunAnimator::Record(uint32_t i) const {
    if (glyphs == nullptr || i >= glyphs->Count()) {
        return nullptr;
    }
    return (*glyphs)[i];
}

int32_t CRunAnimator::Prepare(CSpoolGrid* destGrid, float) {
    // The width enters as a signed value, the height as an unsigned one.
    const float w =
        destGrid != nullptr ? static_cast<float>(static_cast<int32_t>(destGrid->width)) : 0.0f;
    const float h = destGrid != nullptr ? static_cast<float>(destGrid->height) : 0.0f;
    for (uint32_t i = 0; i < GlyphCount(); ++i) {
        LayoutGlyph* g = Record(i);
        if (g == nullptr) {
            continue;
        }
        const C2Vector& rest = restPositions[i];
        float* m = g->motionScratch;
        m[kPosition] = origin.x + rest.x;
        m[kPosition + 1] = origin.y + rest.y;
        m[kPosition + 2] = 1.0f;
        m[kVelocity] = 0.0f;
        m[kVelocity + 1] = 0.0f;
        m[kVelocity + 2] = 0.0f;
        // a first: it becomes the y component. Neither is ever 0, so the
        // direction always exists.
        const float a = CRandomTable::ToSignedUnit(scatterRandom.Next());
        const float b = CRandomTable::ToSignedUnit(scatterRandom.Next());
        const float k = CMath::sqrtinv_(a * a + b * b);
        m[kAcceleration] = w * b * k;
        m[kAcceleration + 1] = h * a * k;
        m[kAcceleration + 2] = 0.0f;
    }
    lastProgress = 0.0f;
    return 0;
}

void CRunAnimator::StepMotion(LayoutGlyph* g, float dt) {
    float* m = g->motionScratch;
    for (int c = 0; c < 3; ++c) {
        m[kVelocity + c] = m[kVelocity + c] + m[kAcceleration + c] * dt;
    }
    for (int c = 0; c < 3; ++c) {
        m[kPosition + c] = m[kPosition + c] + m[kVelocity + c] * dt;
    }
}

int32_t CRunAnimator::Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) {
    if (glyphs == nullptr || GlyphCount() == 0) {
        return 0;
    }
    // Every replay from the very start scatters anew.
    if (t == 0.0f) {
        prepared = 0;
    }
    const int32_t status = PrepareOnce(destGrid, t);
    if (status != 0) {
        return status;
    }
    const float dt = t - lastProgress;
    const float s = 1.0f - t;
    PlaceAndDraw(GlyphCount(), destGrid, dirtyRects, [&](uint32_t i) {
        LayoutGlyph* g = Record(i);
        if (g == nullptr) {
            return;
        }
        CDImage* image = images[i];
        // This frame shows where the previous steps left the glyph.
        const C2Vector shown(g->motionScratch[kPosition], g->motionScratch[kPosition + 1]);
        StepMotion(g, dt);
        // The position, set last, recomputes the bounds once for the whole transform.
        image->SetRotation(0.0f, false);
        image->SetScale(s, false);
        image->SetPosition(shown, 0);
        if (FadesOnOne()) {
            image->SetOpacity(s, 0);
        }
    });
    lastProgress = t;
    return TakeDrawStatus();
}

int32_t CRunAnimator::Invalidate() {
    prepared = 0;
    return 0;
}
