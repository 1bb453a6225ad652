#include "Progress.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "ToolError.h"

namespace tool {

namespace {

volatile std::sig_atomic_t interrupted = 0;

void OnSignal(int) { interrupted = 1; }

// Work shorter than this shows no bar at all.
constexpr auto kQuietFor = std::chrono::milliseconds(400);
constexpr auto kRedrawEvery = std::chrono::milliseconds(80);
constexpr int kBarWidth = 30;

} // namespace

CProgress::CProgress(size_t totalIn)
    : total(totalIn), enabled(isatty(STDERR_FILENO) == 1), start(std::chrono::steady_clock::now()),
      lastDraw(start) {}

CProgress::~CProgress() { Finish(); }

void CProgress::Update(size_t done, const std::string& label) {
    if (!enabled || total == 0) {
        return;
    }
    auto now = std::chrono::steady_clock::now();
    if (now - start < kQuietFor || (drawn && now - lastDraw < kRedrawEvery && done < total)) {
        return;
    }
    lastDraw = now;
    drawn = true;
    int filled = static_cast<int>(kBarWidth * done / total);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kBarWidth - filled), '.');
    std::string shown = label.size() > 40 ? label.substr(0, 39) + "~" : label;
    fprintf(stderr, "\r\033[K[%s] %zu/%zu %s", bar.c_str(), done, total, shown.c_str());
    fflush(stderr);
}

void CProgress::Finish() {
    if (drawn) {
        fprintf(stderr, "\r\033[K");
        fflush(stderr);
        drawn = false;
    }
}

void InstallInterruptHandler() {
    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

void ThrowIfInterrupted() {
    if (interrupted) {
        throw ToolError(130, "interrupted; nothing was written");
    }
}

} // namespace tool
