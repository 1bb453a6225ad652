// Nearest names for a misspelt one.
#pragma once

#include <string>
#include <vector>

namespace tool {

// Levenshtein distance of a and b, letters compared case-insensitively.
size_t EditDistance(const std::string& a, const std::string& b);

// Up to limit names nearest to wanted, nearest first (ties: the longer common
// start, then the order of names), leaving out names too far to be a plausible
// misspelling.
std::vector<std::string> NearestNames(const std::string& wanted,
                                      const std::vector<std::string>& names, size_t limit = 3);

} // namespace tool
