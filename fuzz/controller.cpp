// Animator controller files, with a clip for every name they ask for.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = fuzz::as_file("controllers/fuzz.json", data, size);
  auto controller = engine::load_controller_file(file, fuzz::assets());
  if (!controller && controller.error().empty()) __builtin_trap();
  fuzz::assets().release_unused();
  return 0;
}
