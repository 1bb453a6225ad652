// What the render, sheet and gallery commands share: their common options,
// the module and its catalogue, the text they show and playing a timeline.
#pragma once

#include "CommonOptions.h"
#include "ModuleLoading.h"
#include "TextFit.h"
#include "Timeline.h"
