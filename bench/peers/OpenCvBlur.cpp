// The blur band with OpenCV's box filter: cv::blur with a one-row kernel and
// replicated borders over the same premultiplied band, on one thread; with a
// fade the result is scaled by the factor afterwards (convertTo). OpenCV does
// not composite, so its figures leave out the blend over the destination
// that ours includes.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

#include "bench/Workloads.h"

namespace bench {
namespace {

void BM_OpenCvBlur(benchmark::State& state, const BlurWorkload* w) {
    static const bool singleThread = [] {
        cv::setNumThreads(1);
        return true;
    }();
    (void)singleThread;
    std::vector<uint32_t>& source = const_cast<std::vector<uint32_t>&>(BlurBandSource());
    const cv::Mat src(static_cast<int>(kBandHeight), static_cast<int>(kBandWidth), CV_8UC4,
                      source.data());
    static cv::Mat dst(static_cast<int>(kBandHeight), static_cast<int>(kBandWidth), CV_8UC4);
    const double scale = static_cast<double>(w->factor) / 256.0;
    for (auto _ : state) {
        cv::blur(src, dst, cv::Size(w->window, 1), cv::Point(-1, -1), cv::BORDER_REPLICATE);
        if (w->factor != 256u) {
            dst.convertTo(dst, -1, scale);
        }
        benchmark::ClobberMemory();
    }
    ReportPixels(state, static_cast<double>(kBandWidth) * kBandHeight);
}

const bool kRegistered = [] {
    RegisterBlurEngine("opencv", BM_OpenCvBlur);
    return true;
}();

} // namespace
} // namespace bench
