// Horizontal box blur: a running sum of per-value weights slides along each
// row, so a pixel costs the same for a window of 1 or of 4096.
#include "glyph/BlurKernel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "glyph/RasterKernels.h"
#include "host/CNavigator.h"

namespace {

constexpr int32_t kMaxWidth = 4096;
constexpr uint32_t kWeightOne = 1u << raster::kBlurFractionBits;

// Four pixels as one value of the compiler's vector extension: vector
// loads and ORs where the target has them, plain words elsewhere. Scanning
// the empty rows word by word took a tenth of a text band's blur.
typedef uint32_t FourPixels __attribute__((vector_size(16)));

// Whether the n pixels from p are all zero.
template <int n> bool AllZero(const uint32_t* p) {
    static_assert(n % 4 == 0, "pixels in fours");
    FourPixels any;
    std::memcpy(&any, p, sizeof any);
    for (int i = 4; i < n; i += 4) {
        FourPixels v;
        std::memcpy(&v, p + i, sizeof v);
        any |= v;
    }
    uint64_t halves[2];
    std::memcpy(halves, &any, sizeof halves);
    return (halves[0] | halves[1]) == 0;
}

// The first and last non-zero pixels of a row; false when it has none.
// Thirty-two, then eight at a time: a text row is mostly empty, and the
// empty rows between lines are read whole.
bool NonZeroSpan(const uint32_t* row, uint32_t count, uint32_t* first, uint32_t* last) {
    const uint32_t* const end = row + count;
    const uint32_t* p = row;
    while (end - p >= 32 && AllZero<32>(p)) {
        p += 32;
    }
    while (end - p >= 8 && AllZero<8>(p)) {
        p += 8;
    }
    while (p < end && *p == 0) {
        ++p;
    }
    if (p == end) {
        return false;
    }
    const uint32_t* q = end;
    while (q - p >= 33 && AllZero<32>(q - 32)) {
        q -= 32;
    }
    while (q - p >= 9 && AllZero<8>(q - 8)) {
        q -= 8;
    }
    while (q[-1] == 0) {
        --q;
    }
    *first = static_cast<uint32_t>(p - row);
    *last = static_cast<uint32_t>(q - 1 - row);
    return true;
}

// Filters a row, leaving out the outputs only zeros reach. A zero pixel
// weighs 0 in every channel, so an output whose window holds nothing else
// is 0, and 0 is never composited: only the outputs from the first whose
// window reaches the first non-zero pixel to the last whose window reaches
// the last one can change the destination. The shortened row starts on a
// zero pixel (or at the row's own start), so the copies of its first pixel
// that pad the window on the left are zeros as before; its right end is
// the row's own.
void BlurSpan(raster::BlurRowFn blurRow, const raster::BlurRowParams& k, uint32_t* dest,
              const uint32_t* source, uint32_t count, uint32_t outCount) {
    uint32_t first, last;
    if (outCount == 0 || !NonZeroSpan(source, count, &first, &last)) {
        return;
    }
    // Output i sees source pixels i - halfWidth .. i + ahead - 1.
    const uint32_t ahead = k.width - k.halfWidth;
    uint32_t start = first + 1 > ahead ? first + 1 - ahead : 0;
    if (first > 0 && start > first - 1) {
        start = first - 1;
    }
    const uint64_t reach = static_cast<uint64_t>(last) + k.halfWidth + 1;
    const uint32_t end = reach < outCount ? static_cast<uint32_t>(reach) : outCount;
    if (end > start) {
        blurRow(k, dest + start, source + start, count - start, end - start);
    }
}

// The quotients v * 4096 / width as (v * multiplier) >> shift, for the
// vector rows: with 2^shift >= 255 * width the rounded-up multiplier errs
// by less than 1 / width over v in 0..255, too little to cross the next
// integer, and it stays below 2^21, so v * multiplier fits 32 bits. Checked
// against the quotients all the same; a multiplier of 0 leaves the rows
// to the table.
void QuotientsAsProduct(uint32_t width, const uint32_t (&quotients)[256], uint32_t* multiplier,
                        uint32_t* shift) {
    uint32_t s = 0;
    while ((1u << s) < 255u * width) {
        ++s;
    }
    const uint64_t m = ((static_cast<uint64_t>(kWeightOne) << s) + width - 1) / width;
    bool exact = m * 255u <= UINT32_MAX;
    for (uint32_t v = 0; exact && v < 256; ++v) {
        exact = ((v * m) >> s) == quotients[v];
    }
    *multiplier = exact ? static_cast<uint32_t>(m) : 0;
    *shift = exact ? s : 0;
}

} // namespace

raster::BlurRowParams BlurKernel::RowParams() const {
    return raster::BlurRowParams{weights,           width,        halfWidth,
                                 productMultiplier, productShift, productScale};
}

void BlurKernel::Configure(int32_t windowWidth, uint32_t opacity) {
    int32_t n = windowWidth;
    if (n <= 0) {
        n = 1;
    } else if (n > kMaxWidth) {
        n = kMaxWidth;
    }
    width = static_cast<uint32_t>(n);
    halfWidth = (width - 1) >> 1;
    uint32_t quotients[256];
    for (uint32_t v = 0; v < 256; ++v) {
        quotients[v] = v * kWeightOne / width;
        weights[v] = (quotients[v] * opacity) >> 8;
    }
    productScale = opacity;
    QuotientsAsProduct(width, quotients, &productMultiplier, &productShift);
}

void BlurKernel::BlurRow(uint32_t* dest, const uint32_t* source, uint32_t count) const {
    BlurSpan(raster::Kernels().blurRow, RowParams(), dest, source, count, count);
}

void BlurKernel::BlurImage(CSpoolGrid* dest, CImage* source) const {
    if (dest == nullptr || source == nullptr) {
        return;
    }
    CImNavigator destNav(dest, nullptr, 1, 0, nullptr);
    CImNavigator sourceNav(source, nullptr, 0, 0, nullptr);
    if (!destNav.IsValid() || !sourceNav.IsValid()) {
        return;
    }
    const uint32_t rows = std::min(sourceNav.height, destNav.height);
    // A destination narrower than the source is never written past its end,
    // while the filter still sees the whole source row.
    const uint32_t outCount = std::min(sourceNav.width, destNav.width);
    const raster::BlurRowParams params = RowParams();
    const raster::BlurRowFn blurRow = raster::Kernels().blurRow;
    for (uint32_t i = 0; i < rows; ++i) {
        const auto r = static_cast<int32_t>(i);
        BlurSpan(blurRow, params, reinterpret_cast<uint32_t*>(destNav.Row(r)),
                 reinterpret_cast<const uint32_t*>(sourceNav.Row(r)), sourceNav.width, outCount);
    }
}

void BlurKernel::BlendOver(uint32_t* dest, uint32_t source) {
    if (source > raster::kBlurNotComposited) {
        *dest = raster::BlurOver(*dest, source);
    }
}
