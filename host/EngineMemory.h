// Engine-internal: the one road by which the engine takes raw memory, so that
// the test controls of HostFaults see every operation and every live block.
// Not part of the engine's interface; nothing outside host/ includes it.
#pragma once

#include <cstddef>

namespace zelph {

enum class Operation { Allocation, Resize, AddSymbol };

// Counts one attempted operation of that kind. False when a planned failure
// fires for it: the caller then fails the operation without taking memory.
bool Attempt(Operation op);

enum class Tally { Object, Storage };

// Raw memory from the C heap, counted as live until Give. Storage comes
// zeroed; objects come filled with a fixed pattern, so that a member left
// unset reads the same garbage on every target. Null when bytes is 0 or the
// heap has none.
void* Take(std::size_t bytes, Tally tally);
void Give(void* p, Tally tally);

} // namespace zelph
