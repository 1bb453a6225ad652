// Fault planning and live-block accounting behind HostFaults.
#include "host/EngineMemory.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/HostFaults.h"

namespace zelph {
namespace {

// Counters are 64-bit so that a plan set as "count + n" never wraps into a
// value an earlier operation could match.
struct Counter {
    std::atomic<uint64_t> attempts{0};
    std::atomic<uint64_t> failAt{0}; // attempt number that fails; 0 = none
};

Counter counters[3];
std::atomic<int32_t> liveObjects{0};
std::atomic<int32_t> liveStorage{0};
std::atomic<uint64_t> liveBytes{0};
std::atomic<uint64_t> peakBytes{0};

// Every block carries its size in front of it, so that Give can count the
// bytes it releases; the prefix keeps the heap's alignment.
constexpr std::size_t kPrefix = 16;
static_assert(kPrefix >= sizeof(std::size_t), "the size fits the prefix");

void CountTaken(std::size_t bytes) {
    const uint64_t live = liveBytes.fetch_add(bytes) + bytes;
    uint64_t peak = peakBytes.load();
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
    }
}

// Uninitialised object memory reads as this byte on every target.
constexpr unsigned char kObjectFill = 0xCD;

Counter& CounterOf(Operation op) { return counters[static_cast<int>(op)]; }

void Plan(Operation op, uint32_t n) {
    Counter& c = CounterOf(op);
    c.failAt.store(n == 0 ? 0 : c.attempts.load() + n);
}

} // namespace

bool Attempt(Operation op) {
    Counter& c = CounterOf(op);
    uint64_t number = c.attempts.fetch_add(1) + 1;
    uint64_t expected = number;
    // Clearing the plan as it fires makes each plan fire once.
    return !c.failAt.compare_exchange_strong(expected, 0);
}

void* Take(std::size_t bytes, Tally tally) {
    if (bytes == 0) {
        return nullptr;
    }
    if (bytes > SIZE_MAX - kPrefix) {
        return nullptr;
    }
    unsigned char* block = nullptr;
    if (tally == Tally::Storage) {
        block = static_cast<unsigned char*>(std::calloc(1, bytes + kPrefix));
    } else {
        block = static_cast<unsigned char*>(std::malloc(bytes + kPrefix));
        if (block != nullptr) {
            std::memset(block + kPrefix, kObjectFill, bytes);
        }
    }
    if (block == nullptr) {
        return nullptr;
    }
    std::memcpy(block, &bytes, sizeof bytes);
    (tally == Tally::Object ? liveObjects : liveStorage).fetch_add(1);
    CountTaken(bytes);
    return block + kPrefix;
}

void Give(void* p, Tally tally) {
    if (p == nullptr) {
        return;
    }
    unsigned char* block = static_cast<unsigned char*>(p) - kPrefix;
    std::size_t bytes = 0;
    std::memcpy(&bytes, block, sizeof bytes);
    std::free(block);
    (tally == Tally::Object ? liveObjects : liveStorage).fetch_sub(1);
    liveBytes.fetch_sub(bytes);
}

} // namespace zelph

using zelph::Operation;

void HostFaults::Reset() {
    for (auto& c : zelph::counters) {
        c.failAt.store(0);
        c.attempts.store(0);
    }
}

void HostFaults::FailAllocation(uint32_t n) { zelph::Plan(Operation::Allocation, n); }
void HostFaults::FailResize(uint32_t n) { zelph::Plan(Operation::Resize, n); }
void HostFaults::FailAddSymbol(uint32_t n) { zelph::Plan(Operation::AddSymbol, n); }

uint32_t HostFaults::Allocations() {
    return static_cast<uint32_t>(zelph::CounterOf(Operation::Allocation).attempts.load());
}
uint32_t HostFaults::Resizes() {
    return static_cast<uint32_t>(zelph::CounterOf(Operation::Resize).attempts.load());
}
uint32_t HostFaults::AddSymbols() {
    return static_cast<uint32_t>(zelph::CounterOf(Operation::AddSymbol).attempts.load());
}

int32_t HostFaults::LiveObjects() { return zelph::liveObjects.load(); }
int32_t HostFaults::LiveStorage() { return zelph::liveStorage.load(); }
uint64_t HostFaults::LiveBytes() { return zelph::liveBytes.load(); }
uint64_t HostFaults::PeakBytes() { return zelph::peakBytes.load(); }
void HostFaults::ResetPeakBytes() { zelph::peakBytes.store(zelph::liveBytes.load()); }
