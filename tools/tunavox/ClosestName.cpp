/*
 * Compares the typed word with each candidate and keeps the nearest one below a limit that grows
 * with the word's length. A candidate that begins with three or more typed characters counts as
 * distance 1 without being measured.
 */
#include "tools/tunavox/ClosestName.h"

#include <algorithm>
#include <numeric>

namespace tunavox::tool {
namespace {

// Levenshtein distance with one row of the table.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Keeps the previous row's value at j - 1, which the single row has already overwritten
        // when the inner loop needs it.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string ClosestName(std::string_view typed, const std::vector<std::string>& candidates) {
    std::string best;
    // One more than the largest distance accepted: six characters give 4, so three edits still
    // pass. On a tie the earlier candidate stays.
    std::size_t bestDistance = std::max<std::size_t>(2, typed.size() / 2) + 1;
    for (const std::string& candidate : candidates) {
        // A prefix is a plausible abbreviation whatever its length.
        const std::size_t distance =
            candidate.starts_with(typed) && typed.size() > 2 ? 1 : EditDistance(typed, candidate);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidate;
        }
    }
    return best;
}

}  // namespace tunavox::tool
