#include "core/Animator.h"

#include <cstring>

namespace {

// Mode tags whose target rectangle the engine wants reported back. Five bytes
// are compared, the NUL included, so "Nonee" or "Faded" do not match.
constexpr char kModeNone[5] = {'N', 'o', 'n', 'e', '\0'};
constexpr char kModeFade[5] = {'F', 'a', 'd', 'e', '\0'};

int32_t Min0(int32_t v) { return v < 0 ? v : 0; }
int32_t Max0(int32_t v) { return v > 0 ? v : 0; }

} // namespace

CAnimator::CAnimator(AnimTarget* t) : target(t) {
    if (t != nullptr && (std::memcmp(t->modeTag, kModeNone, sizeof kModeNone) == 0 ||
                         std::memcmp(t->modeTag, kModeFade, sizeof kModeFade) == 0)) {
        const CiRect& r = t->rect;
        targetBounds = CiRect(Min0(r.top), Min0(r.left), Max0(r.bottom), Max0(r.right));
    }
    constructed = 1;
}

CAnimator::~CAnimator() { constructed = 0; }

void CAnimator::SetSample(float size, const char* text) {
    // Every sample text is far shorter than the buffer; the bound only keeps a
    // wrong caller from writing past it.
    if (text != nullptr) {
        size_t n = std::strlen(text);
        if (n > sizeof sampleText - 1) {
            n = sizeof sampleText - 1;
        }
        std::memcpy(sampleText, text, n);
        sampleText[n] = '\0';
    }
    preview[0] = 0.5f;
    preview[1] = 0.5f;
    preview[2] = size;
    preview[3] = 1.0f;
    preview[4] = 1.0f;
}
