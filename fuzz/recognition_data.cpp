// Recognition data files: beside the generated page images, and in a user's target cache,
// where anything may have changed them. What reads back must be what training makes.
#include <cmath>
#include <cstring>

#include "../tracking/src/model.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = fuzz::as_file("target_cache/page.track", data, size);
  // The image the file says it was made from, so inputs pass that check and reach the rest.
  uint64_t hash = 0;
  int32_t w = 0, h = 0;
  if (size >= 28) std::memcpy(&hash, data + 12, 8), std::memcpy(&w, data + 20, 4), std::memcpy(&h, data + 24, 4);
  const auto d = tracking::read_recognition(file.string(), hash, w, h);
  if (!d) {
    if (d.error().empty()) __builtin_trap();
    return 0;
  }
  const size_t n = d->points.size();
  if (d->cluster.size() != n || static_cast<size_t>(d->descriptors.rows) != n || d->descriptors.cols != 32) __builtin_trap();
  for (size_t i = 0; i < n; ++i)
    if (!std::isfinite(d->points[i].x) || !std::isfinite(d->points[i].y) || d->cluster[i] < 0) __builtin_trap();
  if (d->rating.score < 0 || d->rating.score > 5 || !std::isfinite(d->rating.spread)) __builtin_trap();
  return 0;
}
