// Status codes shared by the module's operations.
#pragma once

#include <cstdint>

constexpr int32_t kStatusOk = 0;
// A host image could not be created, resized or navigated, or a host table
// (the damage list) could not grow.
constexpr int32_t kStatusImageFailure = 9;
