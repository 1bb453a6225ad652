// A one-line progress bar on stderr, drawn only when stderr is a terminal and
// only once the work has lasted a moment, so quick commands and pipes stay quiet.
#pragma once

#include <chrono>
#include <string>

namespace tool {

class CProgress {
public:
    explicit CProgress(size_t total);
    ~CProgress(); // clears the line if it drew one
    CProgress(const CProgress&) = delete;
    CProgress& operator=(const CProgress&) = delete;

    void Update(size_t done, const std::string& label);
    void Finish();

private:
    size_t total;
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
