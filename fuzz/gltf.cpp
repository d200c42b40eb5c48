// glTF models, binary (.glb, the input begins "glTF") or JSON (.gltf), read and validated.
#include <cstring>

#include "engine/model/model.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
  const auto file = fuzz::as_file(binary ? "models/fuzz.glb" : "models/fuzz.gltf", data, size);
  auto model = engine::read_gltf(file);
  if (model) {
    for (size_t i = 0; i < model->nodes.size(); ++i) (void)model->node_path(static_cast<int>(i));
  } else if (model.error().empty()) {
    __builtin_trap();
  }
  return 0;
}
