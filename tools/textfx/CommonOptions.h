// The options the render, sheet and gallery commands share, as rows of their
// option tables.
#pragma once

#include <cstdint>
#include <string>

#include "FrameRenderer.h"
#include "HostText.h"
#include "OptionTable.h"

namespace tool {

// Size value meaning: the largest size up to the effect's preview size at
// which the text fits the destination.
constexpr double kFitSize = -1.0;
// Size value meaning: the largest size at which the text, wrapped, fits the
// destination, however large.
constexpr double kFillSize = -2.0;
constexpr double kMinSize = 4, kMaxSize = 400;

struct CommonOptions {
    std::string modulePath; // empty: beside the executable
    bool textGiven = false;
    std::string text;
    std::string font = "DejaVu Sans";
    double size = 0;  // 0: the effect's preview size; kFitSize: fit; kFillSize: fill
    int maxWidth = 0; // > 0: lines wrap at this width
    int tabSize = 8;
    uint32_t colour = 0xFFFFFF;
    Align align = Align::kCenter;
    Backdrop backdrop;
    double fps = 30;
    double duration = 2;
    double hold = 0.5;
    Playback playback;
    bool showDamage = false;
};

// Which groups of options a command takes.
enum OptionGroups : unsigned {
    kTextOptions = 1,      // --text --font --size --color --align --max-width --tab-size
    kSceneOptions = 2,     // --width --height --background
    kTimeOptions = 4,      // --fps --duration --hold
    kDirectionOptions = 8, // --exit --entrance
    kFadeOptions = 32,     // --fade --no-fade --name-decides-fade
    kPlayOptions = kDirectionOptions | kFadeOptions,
    kDamageOption = 16, // --show-damage
};

// Adds the rows of the groups, and --module, to table; they write into *o,
// and their help gives the values *o holds now as the defaults.
void AddCommonOptions(COptionTable& table, CommonOptions* o, unsigned groups);
// --effort E, the WebP encoder's effort; its help gives *effort as the default.
void AddEffortOption(COptionTable& table, int* effort, const std::string& group = "");
// --module PATH alone.
void AddModuleOption(COptionTable& table, std::string* path);

} // namespace tool
