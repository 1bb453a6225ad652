// R250: each draw is the exclusive-or of two state words 103 places apart.
#include "motion/RandomTable.h"

#include <cstring>

namespace {

constexpr int32_t kWords = 250;
constexpr int32_t kLag = 103;

// Bit pattern of a float in [1, 2) whose fraction is the low 23 bits of v.
float UnitMantissa(uint32_t v) {
    uint32_t bits = (v & 0x007FFFFFu) | 0x3F800000u;
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Indices come from the table's own successor links; reducing them keeps a
// copied or overwritten table from ever indexing outside its words.
int32_t InRange(int32_t i) {
    int32_t r = i % kWords;
    return r < 0 ? r + kWords : r;
}

} // namespace

int32_t CRunTimeRand::Next() {
    holdrand = holdrand * 214013u + 2531011u;
    return static_cast<int32_t>((holdrand >> 16) & 0x7FFFu);
}

CRandomTable::CRandomTable(CRunTimeRand& source) : index(0), lagIndex(kLag) {
    for (int32_t k = kWords - 1; k >= 0; --k) {
        uint32_t r1 = static_cast<uint32_t>(source.Next());
        uint32_t r2 = static_cast<uint32_t>(source.Next());
        uint32_t r3 = static_cast<uint32_t>(source.Next());
        words[k] = (((r1 << 12) ^ r2) << 12) ^ r3;
    }
    // A diagonal of 32 words with one leading bit each keeps the words
    // linearly independent, so the register never falls into a short cycle.
    for (int32_t m = 0; m < 32; ++m) {
        uint32_t& w = words[3 + 7 * m];
        w = (w & (0xFFFFFFFFu >> m)) | (0x80000000u >> m);
    }
    for (int32_t k = 0; k < kWords; ++k) {
        successor[k] = k + 1 < kWords ? k + 1 : 0;
    }
}

uint32_t CRandomTable::Next() {
    int32_t a = InRange(index);
    int32_t b = InRange(lagIndex);
    index = successor[a];
    lagIndex = successor[b];
    words[a] ^= words[b];
    return words[a];
}

float CRandomTable::ToSignedUnit(uint32_t v) {
    float f = UnitMantissa(v);
    return (v & 0x80000000u) != 0 ? 2.0f - f : f - 2.0f;
}

float CRandomTable::ToUnit(uint32_t v) { return UnitMantissa(v) - 1.0f; }

// One sequence for both, as at module load: scatter takes the first 750
// values, spring the next 750. Definition order is initialisation order.
namespace {
CRunTimeRand loadTimeRand;
} // namespace

CRandomTable scatterRandom(loadTimeRand);
CRandomTable springRandom(loadTimeRand);
