// Material files: a shader name and named colors, floats, vectors, matrices and textures.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = fuzz::as_file("materials/fuzz.json", data, size);
  auto material = engine::load_material_file(file, fuzz::assets());
  if (!material && material.error().empty()) __builtin_trap();
  fuzz::assets().release_unused();
  return 0;
}
