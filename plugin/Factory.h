// Effect name to configured animator.
#pragma once

#include <cstdint>

#include "core/Animator.h"
#include "host/Records.h"

struct SampleText {
    float size;
    const char* text; // lines separated by a single carriage return; last line "-attribution"
};

constexpr int kSampleTexts = 27;
extern const SampleText kSampleText[kSampleTexts];

// Compares name exactly with the catalogue names in order and builds that
// row's class; null for no match or a failed allocation.
CAnimator* CreateAnimator(const char* name, AnimTarget* target, TextLayout* layout,
                          uint32_t directionFlag, uint32_t fadeFlag, float ignoredValue,
                          int32_t ignoredFlag, uint32_t nameDecidesFade);

// Sample text index of catalogue entry (0..52), or -1 for entry 0 which has none.
int SampleIndexOfEntry(int entry);
