// Clip files (JSON curves of bones and component fields).
#include "fuzz_support.h"

// Loads the input as a clip file and, if accepted, samples its bone and float curves before zero,
// within the length and beyond it; a refusal must carry a message.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = fuzz::as_file("clips/fuzz.json", data, size);
  auto loaded = engine::load_clip_file(file);
  if (loaded) {
    auto clip = *loaded;
    clip->fit_length();
    for (float t : {-1.0f, 0.0f, 0.37f, clip->length, clip->length * 2}) {
      for (const auto& c : clip->bones) (void)c.sample(t);
      for (const auto& c : clip->floats) (void)c.sample(t);
    }
  } else if (loaded.error().empty()) {
    __builtin_trap();
  }
  return 0;
}
