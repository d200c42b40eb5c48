// How often a point of a clip's timeline is crossed when its clock moves.
#pragma once

#include <algorithm>
#include <cmath>

namespace engine {

// Crossings of normalized time `at` (and, when looping, of at + 1, at + 2, ...) while the
// clock moves from `from` (excluded unless `include_start`) to `to` (included).
// Bounded so that a huge frame cannot flood the receivers.
inline int event_crossings(float at, float from, float to, bool include_start, bool loop) {
  constexpr int kMaxPerFrame = 64;
  if (to < from) return 0;
  if (!loop) return ((include_start ? at >= from : at > from) && at <= to) ? 1 : 0;
  // k counts passes: at + k for k >= 0 inside the interval.
  const double lo = static_cast<double>(from) - at, hi = static_cast<double>(to) - at;
  double first = include_start ? std::ceil(lo) : std::floor(lo) + 1;
  first = std::max(first, 0.0);
  const double last = std::floor(hi);
  if (last < first) return 0;
  return static_cast<int>(std::min(last - first + 1, static_cast<double>(kMaxPerFrame)));
}

}  // namespace engine
