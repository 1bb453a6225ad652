#include "effects/SpreadEnter.h"

#include "glyph/DImage.h"

CSpreadEnter::CSpreadEnter(const EffectArgs& args)
    : CTxAnimator(args) {}

int32_t CSpreadEnter::Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) {
    if (GlyphCount() == 0) {
        return 0;
    }
    // Only the value 1 is an entrance; the text is at rest when the spread is 0.
    const float spread = EntranceIsOne() ? 1.0f - t : t;
    const float factor = 1.0f + spread;
    const float opacity = 1.0f - spread;
    const C2Vector centre = origin + meanRest;
    PlaceAndDraw(GlyphCount(), destGrid, dirtyRects, [&](uint32_t i) {
        CDImage* image = images[i];
        const C2Vector offset = factor * (restPositions[i] - meanRest);
        image->SetPosition(centre + offset, 0);
        image->SetOpacity(opacity, 0);
    });
    return TakeDrawStatus();
}
