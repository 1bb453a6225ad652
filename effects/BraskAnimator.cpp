// Marching: one path for all glyphs, staggered by rest x, each line riding
// its own parallel track at its offset from the mean line.
#include "effects/BraskAnimator.h"

#include "core/ClampProgress.h"
#include <cmath>

#include "base/SafeConvert.h"
#include "base/Trig.h"
#include "glyph/DImage.h"
#include "host/CMath.h"
#include "host/ErrorWord.h"

namespace {

// A unit normal: finite and not the zero vector a path gives where it has
// no direction of travel.
bool HasDirection(const C2Vector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && (v.x != 0.0f || v.y != 0.0f);
}

// Where the path stands still (a zero tangent at a point of a zero-size
// destination, or the zero-length last segment of glyphs sharing one x) its
// normal has no direction. The glyph then stands upright, as at rest: the
// normal of a leftward run, with the signed zero that makes the angle 0.
const C2Vector kRestNormal(-0.0f, -1.0f);

} // namespace

CBraskAnimator::CBraskAnimator(const EffectArgs& args)
    : CTxAnimator(args) {}

int32_t CBraskAnimator::AddPoint(CSplinePath& path, const C2Vector& point,
                                 const C2Vector& tangent) {
    int32_t status = path.AddPoint(&point, &tangent);
    err_ = status;
    return status;
}

int32_t CBraskAnimator::Prepare(CSpoolGrid* destGrid, float) {
    // The paths are built once for the animator's life; a second call (the
    // engine may call Prepare itself) must not append to them.
    if (built) {
        return buildStatus;
    }
    built = true;
    buildStatus = BuildPaths(destGrid);
    return buildStatus;
}

int32_t CBraskAnimator::BuildPaths(CSpoolGrid* destGrid) {
    float len = CMath::sqrt_(direction.SquaredMag());
    if (len == 0.0f) {
        direction = C2Vector(0.5f, 0.5f);
        len = static_cast<float>(CMath::sqrt_(0.5));
    }
    direction = C2Vector(direction.x / len, direction.y / len);
    const C2Vector u = direction;

    const uint32_t n = GlyphCount();
    float xmin = 0.0f;
    float xmax = 0.0f;
    float lineSum = 0.0f;
    int32_t lineStarts = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const C2Vector& rest = restPositions[i];
        if (i == 0 || rest.x < xmin) {
            xmin = rest.x;
        }
        if (i == 0 || rest.x > xmax) {
            xmax = rest.x;
        }
        if (i == 0 || lineIndices[i] != lineIndices[i - 1]) {
            lineSum += rest.y;
            ++lineStarts;
        }
    }
    // The engine gives at least one line whenever there are glyphs; a count
    // that says otherwise is replaced by the line starts actually found.
    int32_t lines = layout != nullptr ? layout->lineCount : 0;
    if (lines < 1) {
        lines = lineStarts > 0 ? lineStarts : 1;
    }
    const float meanY = lineSum / static_cast<float>(lines);
    textMin = C2Vector(xmin, meanY);
    textMax = C2Vector(xmax, meanY);

    const float w = destGrid != nullptr ? static_cast<float>(destGrid->width) : 0.0f;
    const float h = destGrid != nullptr ? static_cast<float>(destGrid->height) : 0.0f;
    const C2Vector centre(w / 2.0f, h / 2.0f);
    const float reach = HalfDiagonal(destGrid);

    const float far = 1.5f * reach;
    const float near = reach * len;
    int32_t status = AddPoint(motionPath, C2Vector(centre.x - far * u.x, centre.y - far * u.y),
                              C2Vector(0.0f, 0.8f * h));
    if (status != 0) {
        return status;
    }
    status = AddPoint(motionPath, C2Vector(centre.x + near * u.x, centre.y + near * u.y),
                      C2Vector(-0.3f * w, 0.8f * h));
    if (status != 0) {
        return status;
    }
    const C2Vector rightEnd(xmax + origin.x, meanY + origin.y);
    if (n >= 2) {
        // The last segment's end tangents equal its chord: a straight run at
        // constant speed from the right end of the text to its left end.
        const C2Vector run(xmin - xmax, 0.0f);
        status = AddPoint(motionPath, rightEnd, run);
        if (status != 0) {
            return status;
        }
        status = AddPoint(motionPath, C2Vector(xmin + origin.x, meanY + origin.y), run);
    } else {
        status = AddPoint(motionPath, rightEnd, C2Vector(-10.0f, 0.0f));
    }
    if (status != 0) {
        return status;
    }

    // x is the scale: 1 down to 0.2 over the first third, back to 1 over the
    // second, 1 over the last.
    const C2Vector still(0.0f, 0.0f);
    status = AddPoint(scalePath, C2Vector(1.0f, 0.0f), still);
    if (status == 0) {
        status = AddPoint(scalePath, C2Vector(0.2f, 0.0f), C2Vector(-1.0f, 0.0f));
    }
    if (status == 0) {
        status = AddPoint(scalePath, C2Vector(1.0f, 0.0f), still);
    }
    if (status == 0) {
        status = AddPoint(scalePath, C2Vector(1.0f, 0.0f), still);
    }
    return status;
}

int32_t CBraskAnimator::Render(CSpoolGrid* destGrid, float t, DirtyRectList* dirtyRects) {
    if (glyphs == nullptr || GlyphCount() == 0) {
        return 0;
    }
    const int32_t status = PrepareOnce(destGrid, t);
    if (status != 0) {
        return status;
    }
    // A preparation that failed is not tried again, and half-built paths are
    // never sampled: every later frame reports the failure and draws nothing.
    if (!built || buildStatus != 0) {
        return buildStatus;
    }

    const float tp = DirectedProgress(t);
    const uint32_t n = GlyphCount();
    const float xmin = textMin.x;
    const float width = textMax.x - textMin.x;
    const float meanY = textMin.y;
    // Glyphs that all share one x (one glyph, or one per line at the same
    // indent) have no extent to stagger over and march together.
    const bool stagger = n > 1 && width != 0.0f;

    // The glyphs still waiting at the start, and those arrived, share one
    // progress (0 or 1): the paths are sampled once for each run of them.
    float sampledAt = 0.0f;
    bool sampled = false;
    C2Vector q(0.0f, 0.0f);
    C2Vector normal(0.0f, 0.0f);
    float s = 0.0f;
    float angle = 0.0f;
    // The poses of a run of glyphs are found before any of them is drawn:
    // each is a long chain of dependent divisions and roots (progress,
    // path normal, arctangent) that the processor overlaps with the next
    // glyph's only when no draw stands between them. Drawing changes
    // nothing the poses read.
    struct Pose {
        C2Vector position;
        float angle;
        float scale;
    };
    constexpr uint32_t kRun = 16;
    Pose poses[kRun];
    for (uint32_t first = 0; first < n; first += kRun) {
        const uint32_t count = n - first < kRun ? n - first : kRun;
        for (uint32_t k = 0; k < count; ++k) {
            const C2Vector& rest = restPositions[first + k];
            const float dy = rest.y - meanY;
            float p = tp;
            if (stagger) {
                p = tp - (rest.x - xmin) / (3.0f * width);
            }
            p = ClampProgress(p);

            if (!sampled || BitsOf(p) != BitsOf(sampledAt)) {
                q = motionPath.PointAt(static_cast<double>(p));
                normal = motionPath.NormalAt(static_cast<double>(p));
                if (!HasDirection(normal)) {
                    normal = kRestNormal;
                }
                s = scalePath.PointAt(static_cast<double>(p)).x;
                angle = static_cast<float>(trig::Atan2(normal.x, normal.y) + CMath::pi_);
                sampledAt = p;
                sampled = true;
            }
            poses[k] = Pose{C2Vector(q.x - dy * normal.x * s, q.y - dy * normal.y * s), angle, s};
        }
        // Likewise the bounds, each after a cosine and sine of its own, are
        // found for the whole run before the draws.
        for (uint32_t k = 0; k < count; ++k) {
            CDImage* image = images[first + k];
            const Pose& pose = poses[k];
            // The position, set last, recomputes the bounds once for the whole transform.
            image->SetRotation(pose.angle, false);
            image->SetScale(pose.scale, false);
            image->SetPosition(pose.position, 0);
            if (FadesOnOne()) {
                image->SetOpacity(tp, 0);
            }
        }
        for (uint32_t k = 0; k < count; ++k) {
            DrawGlyph(first + k, destGrid, dirtyRects);
        }
    }
    return TakeDrawStatus();
}
