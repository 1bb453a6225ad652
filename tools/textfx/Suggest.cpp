/*
 * Ranks candidate names by closeness to a misspelt one. NearestNames measures each with
 * EditDistance, drops those beyond a limit that grows with length, and sorts the rest by distance,
 * then shared start.
 */
#include "Suggest.h"

#include <algorithm>
#include <cctype>

namespace tool {

size_t EditDistance(const std::string& a, const std::string& b) {
    // Two rows replace the full table: prev[j] is the distance from the first i - 1 letters of a
    // to the first j of b.
    std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) {
        prev[j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
            // The cheapest of a deletion, an insertion and a substitution, which is free when the
            // letters match.
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (same ? 0 : 1)});
        }
        std::swap(prev, cur);
    }
    // The swap left the finished row in prev; with a empty it still holds the starting row, b's
    // length.
    return prev[b.size()];
}

std::vector<std::string> NearestNames(const std::string& wanted,
                                      const std::vector<std::string>& names, size_t limit) {
    // A third of the longer name, at least 2: "Streem" finds "Stream", "Pop"
    // does not list every name.
    struct Scored {
        size_t distance;
        size_t prefix; // letters in common at the start: ties go to the longer
        size_t index;
    };
    std::vector<Scored> scored;
    for (size_t i = 0; i < names.size(); ++i) {
        size_t d = EditDistance(wanted, names[i]);
        // Twelve letters allow 4 edits.
        size_t allowed = std::max<size_t>(2, std::max(wanted.size(), names[i].size()) / 3);
        if (d > allowed) {
            continue;
        }
        size_t p = 0;
        while (p < wanted.size() && p < names[i].size() &&
               std::tolower(static_cast<unsigned char>(wanted[p])) ==
                   std::tolower(static_cast<unsigned char>(names[i][p]))) {
            ++p;
        }
        scored.push_back({d, p, i});
    }
    // Stability keeps full ties in the order of names.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& x, const Scored& y) {
        return x.distance != y.distance ? x.distance < y.distance : x.prefix > y.prefix;
    });
    std::vector<std::string> out;
    for (size_t k = 0; k < scored.size() && out.size() < limit; ++k) {
        out.push_back(names[scored[k].index]);
    }
    return out;
}

} // namespace tool
