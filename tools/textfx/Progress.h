// A one-line progress bar on stderr, drawn only when stderr is a terminal and
// only once the work has lasted a moment, so quick commands and pipes stay quiet.
#pragma once

#include <chrono>
#include <string>

namespace tool {

// "[#####.....] 120/300 frames, 0:04 left  label": the bar, the count done
// (with its unit, if any), and once something is done the time left at the
// pace so far.
std::string ProgressLine(size_t done, size_t total, const std::string& unit, double elapsedSeconds,
                         const std::string& label);

class CProgress {
public:
    explicit CProgress(size_t total, std::string unit = "");
    ~CProgress(); // clears the line if it drew one
    CProgress(const CProgress&) = delete;
    CProgress& operator=(const CProgress&) = delete;

    void Update(size_t done, const std::string& label);
    void Finish();

private:
    size_t total;
    std::string unit;
    bool enabled;
    bool drawn = false;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastDraw;
};

// Set by SIGINT or SIGTERM; long loops call ThrowIfInterrupted, so temporary
// files are removed on the way out.
void InstallInterruptHandler();
void ThrowIfInterrupted();

} // namespace tool
