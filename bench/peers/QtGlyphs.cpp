// Glyph frames with Qt's raster QPainter: SmoothPixmapTransform, one
// premultiplied QImage per glyph drawn with the glyph's transform. The
// painter is opened once per frame, as a host painting a frame would.
#include <QImage>
#include <QPainter>
#include <QTransform>

#include <map>
#include <memory>
#include <vector>

#include "bench/Workloads.h"

namespace bench {
namespace {

class QtScene {
public:
    explicit QtScene(const GlyphWorkload& w)
        : dest(static_cast<int>(kDestWidth), static_cast<int>(kDestHeight),
               QImage::Format_ARGB32_Premultiplied) {
        for (uint32_t y = 0; y < kDestHeight; ++y) {
            // Rows are addressed through scanLine because QImage, not this class, owns the buffer
            // and its stride.
            QRgb* row = reinterpret_cast<QRgb*>(dest.scanLine(static_cast<int>(y)));
            for (uint32_t x = 0; x < kDestWidth; ++x) {
                row[x] = DestinationPixel(x, y);
            }
        }
        const std::vector<ReferenceGlyph>& shapes = ShapesOf(w);
        const std::vector<GlyphPlacement>& placements = PlacementsOf(w);
        for (size_t i = 0; i < shapes.size(); ++i) {
            const ReferenceGlyph& g = shapes[i];
            // This wraps the reference pixels without copying them; the conversion below allocates
            // its own, so the stored image does not depend on them.
            QImage straight(reinterpret_cast<const uchar*>(g.pixels.data()),
                            static_cast<int>(g.width), static_cast<int>(g.height),
                            static_cast<int>(g.width * 4), QImage::Format_ARGB32);
            Glyph out;
            out.image = straight.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const Affine f = ForwardAffine(g, placements[i]);
            // QTransform takes its terms column by column, x' = m11 * x + m21 * y + dx, so yx
            // comes before xy. Swapping them would turn rotations the wrong way.
            out.transform = QTransform(f.xx, f.yx, f.xy, f.yy, f.x0, f.y0);
            glyphs.push_back(std::move(out));
        }
    }

    // Glyphs are blended onto what earlier frames left in dest. The painter ends when it leaves
    // scope, which completes the frame.
    void DrawFrame() {
        QPainter painter(&dest);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        for (const Glyph& g : glyphs) {
            // Replaces the previous glyph's transform instead of combining with it, so the image
            // can be drawn at the origin and the matrix alone places it.
            painter.setTransform(g.transform);
            painter.drawImage(QPointF(0.0, 0.0), g.image);
        }
    }

private:
    struct Glyph {
        QImage image;
        QTransform transform;
    };
    QImage dest;
    std::vector<Glyph> glyphs;
};

void DrawQt(const GlyphWorkload* w) {
    // One scene per workload address, built on the first call and kept, so that converting the
    // glyphs is not repeated for each frame.
    static std::map<const GlyphWorkload*, std::unique_ptr<QtScene>> scenes;
    std::unique_ptr<QtScene>& scene = scenes[w];
    if (!scene) {
        scene.reset(new QtScene(*w));
    }
    scene->DrawFrame();
}

// Registration runs during static initialisation, before main; the bool exists only to trigger it.
const bool kRegistered = [] {
    RegisterGlyphEngine("qt", DrawQt);
    return true;
}();

} // namespace
} // namespace bench
