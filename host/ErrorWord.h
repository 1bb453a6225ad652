// The engine's global error word: the status of the last failing or
// reporting operation. Modules only write it.
#pragma once

#include <cstdint>

#include "host/ZelphApi.h"

extern "C" ZELPH_API int32_t err_;
