// Scene files: JSON reading, then the scene loader with every engine component type.
#include "engine/json_file.h"
#include "engine/scene.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::register_engine_types();
  auto j = engine::parse_json(fuzz::text(data, size));
  if (!j) return 0;
  auto scene = engine::SceneLoader::load_json(*j, "fuzz.json", fuzz::assets());
  if (!scene && scene.error().empty()) __builtin_trap();  // a refusal always says why
  fuzz::assets().release_unused();
  return 0;
}
