/*
 * Finds a near miss by running a one-row edit-distance table per candidate, dropping a candidate
 * once it must exceed the limit.
 */
#include "suggest.h"

#include <algorithm>

namespace vexil::text {

size_t editDistance(orvan::StringRef a, orvan::StringRef b, size_t limit) {
  size_t diff = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  if (diff > limit) return limit + 1;
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // The previous row's value at j - 1, kept here because row[j - 1] is overwritten before row[j]
    // needs it.
    size_t diagonal = row[0];
    row[0] = i;
    size_t best = row[0];
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
      best = std::min(best, row[j]);
    }
    // No later row can fall below this row's minimum, so the final distance exceeds limit too.
    if (best > limit) return limit + 1;
  }
  return row[b.size()];
}

std::string closestMatch(orvan::StringRef word, const std::vector<orvan::StringRef> &candidates) {
  // Words longer than this are not compared: the cost stays bounded whatever
  // the input holds.
  constexpr size_t kMaxLength = 64;
  if (word.size() > kMaxLength) return {};
  // A 7-letter word allows 2 edits; a 2-letter word still allows 1.
  size_t limit = std::max<size_t>(1, word.size() / 3);
  std::string best;
  size_t bestDistance = limit + 1;
  for (orvan::StringRef candidate : candidates) {
    size_t d = editDistance(word, candidate, limit);
    // Strictly less, so ties keep the earlier candidate and limit + 1 never qualifies.
    if (d < bestDistance && d > 0) {
      bestDistance = d;
      best = std::string(candidate);
    }
  }
  return best;
}

}  // namespace vexil::text
