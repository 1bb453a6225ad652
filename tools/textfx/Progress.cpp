/*
 * Draws one self-erasing status line on stderr and turns signals into an exception. Update decides
 * whether a redraw is due and prints what ProgressLine builds; Finish wipes the line and also runs
 * from the destructor, so an exception leaving the loop clears it too. The signal handler only
 * sets a flag, and work stops when a loop next calls ThrowIfInterrupted.
 */
#include "Progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <utility>

#include "ToolError.h"

namespace tool {

namespace {

// volatile sig_atomic_t is a type a handler may write to portably; throwing from the handler
// itself would not be allowed.
volatile std::sig_atomic_t interrupted = 0;

void OnSignal(int) { interrupted = 1; }

// Work shorter than this shows no bar at all.
constexpr auto kQuietFor = std::chrono::milliseconds(400);
constexpr auto kRedrawEvery = std::chrono::milliseconds(80);
constexpr int kBarWidth = 30;

} // namespace

std::string ProgressLine(size_t done, size_t total, const std::string& unit, double elapsedSeconds,
                         const std::string& label) {
    const size_t shownDone = std::min(done, total);
    // 120 of 300 gives 30 * 120 / 300 = 12 marks. An empty job shows a full bar, which also avoids
    // dividing by zero.
    const int filled = total == 0 ? kBarWidth : static_cast<int>(kBarWidth * shownDone / total);
    std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                       std::string(static_cast<size_t>(kBarWidth - filled), '.') + "] " +
                       std::to_string(shownDone) + "/" + std::to_string(total);
    if (!unit.empty()) {
        line += " " + unit;
    }
    if (shownDone > 0 && shownDone < total && elapsedSeconds >= 0) {
        // 120 of 300 after 10 s leaves 10 * 180 / 120 = 15 s, shown as 0:15.
        const double left = elapsedSeconds * static_cast<double>(total - shownDone) /
                            static_cast<double>(shownDone);
        const long seconds = std::lround(std::ceil(left));
        char buf[48];
        if (seconds >= 3600) {
            snprintf(buf, sizeof(buf), ", %ld:%02ld:%02ld left", seconds / 3600, seconds / 60 % 60,
                     seconds % 60);
        } else {
            snprintf(buf, sizeof(buf), ", %ld:%02ld left", seconds / 60, seconds % 60);
        }
        line += buf;
    }
    if (!label.empty()) {
        line += "  " + (label.size() > 40 ? label.substr(0, 39) + "~" : label);
    }
    return line;
}

CProgress::CProgress(size_t totalIn, std::string unitIn)
    : total(totalIn), unit(std::move(unitIn)), enabled(isatty(STDERR_FILENO) == 1),
      start(std::chrono::steady_clock::now()), lastDraw(start) {}

CProgress::~CProgress() { Finish(); }

void CProgress::Update(size_t done, const std::string& label) {
    if (!enabled || total == 0) {
        return;
    }
    auto now = std::chrono::steady_clock::now();
    // The final update skips the redraw interval but not the quiet period.
    if (now - start < kQuietFor || (drawn && now - lastDraw < kRedrawEvery && done < total)) {
        return;
    }
    lastDraw = now;
    drawn = true;
    const double elapsed = std::chrono::duration<double>(now - start).count();
    fprintf(stderr, "\r\033[K%s", ProgressLine(done, total, unit, elapsed, label).c_str());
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
        // 130 is the shell convention of 128 plus SIGINT's 2; SIGTERM ends with it too.
        throw ToolError(130, "interrupted; nothing was written");
    }
}

} // namespace tool
