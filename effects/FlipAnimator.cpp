// Flip: every glyph flies from one far point through its place in the
// point-reflected text near the centre into its rest, all at the same pace.
#include "effects/FlipAnimator.h"

#include "core/ClampProgress.h"
#include "glyph/DImage.h"
#include "host/CMath.h"
#include "host/ErrorWord.h"

namespace {

int32_t AddPoint(CSplinePath& path, const C2Vector& point, const C2Vector& tangent) {
    int32_t status = path.AddPoint(&point, &tangent);
    err_ = status;
    return status;
}

} // namespace

CFlipAnimator::CFlipAnimator(const EffectArgs& args)
    : CTxAnimator(args) {}

int32_t CFlipAnimator::Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) {
    float len = CMath::sqrt_(direction.SquaredMag());
    if (glyphs == nullptr || GlyphCount() == 0) {
        return 0;
    }
    const float tp = DirectedProgress(t);
    if (len == 0.0f) {
        // Kept for later frames.
        direction = C2Vector(0.5f, 0.5f);
        len = static_cast<float>(CMath::sqrt_(0.5));
    }
    const C2Vector u(direction.x / len, direction.y / len);

    const float w = destGrid != nullptr ? static_cast<float>(destGrid->width) : 0.0f;
    const float h = destGrid != nullptr ? static_cast<float>(destGrid->height) : 0.0f;
    const C2Vector centre(w / 2.0f, h / 2.0f);
    const float reach = HalfDiagonal(destGrid);
    const float far = 1.5f * reach;
    const C2Vector start(centre.x - far * u.x, centre.y - far * u.y);
    const C2Vector turnCorner(centre.x + reach * direction.x, centre.y + reach * direction.y);
    const C2Vector down(0.0f, 0.8f * h);
    const C2Vector up(0.0f, -0.8f * h);
    const C2Vector still(0.0f, 0.0f);
    const C2Vector tangents[3] = {down, up, still};
    const double along = static_cast<double>(ClampProgress(tp));
    // Every glyph's path has its three points and is sampled at one t: one
    // segment and local parameter for the whole frame.
    const CSplinePath::Sample at = CSplinePath::SampleAt(along, 3);

    for (uint32_t i = 0; i < GlyphCount(); ++i) {
        CDImage* image = images[i];
        const C2Vector& rest = restPositions[i];
        // Every glyph its own path, built afresh in the animator's one path:
        // the turning points of all glyphs form the text turned by a half
        // turn about turnCorner.
        const C2Vector points[3] = {start,
                                    C2Vector(turnCorner.x - rest.x, turnCorner.y - rest.y),
                                    C2Vector(origin.x + rest.x, origin.y + rest.y)};
        // Once the path has held three points it is rewritten where it
        // stands, and leaves the error word as three successful points do;
        // until then it is built point by point, where a table that cannot
        // grow ends the frame.
        if (path.RefillInPlace(points, tangents, 3)) {
            err_ = 0;
        } else {
            path.Clear();
            int32_t status = 0;
            for (int k = 0; k < 3 && status == 0; ++k) {
                status = AddPoint(path, points[k], tangents[k]);
            }
            if (status != 0) {
                return TakeDrawStatus(status);
            }
        }
        // The position, set last, recomputes the bounds once for the whole transform.
        image->SetRotation(0.0f, false);
        image->SetScale(1.0f, false);
        image->SetPosition(path.PointAt(at), 0);
        if (FadesOnNonZero()) {
            image->SetOpacity(tp, 0);
        }
        DrawGlyph(i, destGrid, dirtyRects);
    }
    return TakeDrawStatus();
}
