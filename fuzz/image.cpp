// Texture images (PNG, JPEG and the other formats stb_image decodes).
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = fuzz::as_file("textures/fuzz.png", data, size);
  auto texture = engine::load_texture_file(file);
  if (texture && (*texture)->rgba.size() != static_cast<size_t>((*texture)->width) * (*texture)->height * 4) __builtin_trap();
  if (!texture && texture.error().empty()) __builtin_trap();
  return 0;
}
