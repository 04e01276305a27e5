// The closest of a set of words to a misspelt one, for "did you mean"
// notes.
#pragma once

#include <string>
#include <vector>

#include "orvan/string_ref.h"

namespace vexil::text {

// The edit distance (insertions, deletions, substitutions) between a and b,
// or limit + 1 once it exceeds limit.
size_t editDistance(orvan::StringRef a, orvan::StringRef b, size_t limit);

// The candidate closest to word, if one is close enough to be a likely
// misspelling (at most a third of the word's length, at least one edit);
// empty otherwise.
std::string closestMatch(orvan::StringRef word, const std::vector<orvan::StringRef> &candidates);

}  // namespace vexil::text
