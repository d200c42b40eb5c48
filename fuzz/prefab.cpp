// Prefab files, expanded under a scene entry that overrides some of their keys.
#include "engine/json_file.h"
#include "engine/scene.h"
#include "fuzz_support.h"

// Stores the input as a prefab in the scratch folder, which is also the asset root, then loads it
// directly and through a scene naming it. Component types are registered first so both loads can
// resolve them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::register_engine_types();
  fuzz::as_file("prefabs/fuzz.json", data, size);
  // Parsed once per process. The second entry lays a position, tag, component and child over the
  // input's own.
  static const auto scene_json = *engine::parse_json(R"({"objects": [
      {"id": 1, "name": "Plain", "prefab": "prefabs/fuzz.json"},
      {"name": "Moved", "prefab": "prefabs/fuzz.json", "position": [1, 0, 2], "tag": "Dino",
       "components": [{"type": "BoxCollider", "size": [1, 1, 1]}], "children": [{"name": "Extra"}]}]})");
  auto alone = engine::SceneLoader::load_file(fuzz::scratch() / "prefabs/fuzz.json", fuzz::assets());
  if (!alone && alone.error().empty()) __builtin_trap();
  auto scene = engine::SceneLoader::load_json(scene_json, "scene.json", fuzz::assets());
  if (!scene && scene.error().empty()) __builtin_trap();
  fuzz::assets().release_unused();
  return 0;
}
