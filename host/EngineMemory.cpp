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
    void* p = nullptr;
    if (tally == Tally::Storage) {
        p = std::calloc(1, bytes);
    } else {
        p = std::malloc(bytes);
        if (p != nullptr) {
            std::memset(p, kObjectFill, bytes);
        }
    }
    if (p != nullptr) {
        (tally == Tally::Object ? liveObjects : liveStorage).fetch_add(1);
    }
    return p;
}

void Give(void* p, Tally tally) {
    if (p == nullptr) {
        return;
    }
    std::free(p);
    (tally == Tally::Object ? liveObjects : liveStorage).fetch_sub(1);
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
