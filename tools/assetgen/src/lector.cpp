#include "lector.h"

#include <fstream>

#include "engine/math.h"
#include "files.h"

namespace assetgen {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// In the page's frame the page lies on XY, +X to its right edge, +Y to its top edge, and the
// camera looks at its front from -Z. The stage turns that into level ground for the creature:
// its up (+Y) out of the paper, its forward (+Z) to the page's right edge, as the drawing shows
// the creature facing right; its drawn flank (+X) then faces the page's bottom edge, the edge
// nearest to whoever holds the page.
json stage_rotation() {
  const engine::Quat q = engine::Quat::look_rotation({1, 0, 0}, {0, 0, -1});
  return {q.x, q.y, q.z, q.w};
}

engine::Result<json> read_object(const fs::path& file) {
  std::ifstream in(file);
  json j = json::parse(in, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return engine::Error{file.string() + ": not a JSON object"};
  return j;
}

}  // namespace

json lector_page(const AssetPaths& p, const json& prefab, const json& page) {
  const float half_height = 0.5f / page["aspect"].get<float>();  // the page along the stage's X
  json creature = prefab;
  json components = json::array();
  for (json c : prefab["components"]) {
    const std::string type = c.value("type", "");
    // The creature walks on the page by its transform alone: no rigid body that gravity pulls
    // along the world's down while the page is tilted, no collider for it.
    if (type == "Rigidbody" || type == "CapsuleCollider") continue;
    if (type == p.class_name) {
      c["AI"] = true;
      c["scale"] = page["model_scale"].get<float>() * kCreatureOnPage;
      c["skin"] = json::array();  // the body's texture is the camera image, not a skin
    }
    components.push_back(c);
  }
  components.push_back({{"type", "ColoredModel"},
                        {"CameraRenderer", {{"ref", kLectorCameraId}}},
                        {"ButtonChange", {{"ref", kLectorFreezeButtonId}}},
                        {"material", p.coloring_material()}});
  components.push_back({{"type", "StayOnPage"}, {"extent", {half_height, 0.5f}}});
  creature["components"] = components;
  const std::string target = lower(p.prefix);
  return {{"name", "Page " + target},
          {"components", {{{"type", "ImageTargetController"}, {"target", target}}}},
          {"children",
           {{{"name", "Stage"},
             {"layer", 8},
             {"rotation", stage_rotation()},
             {"components",
              {{{"type", "BoxCollider"}, {"center", {0, -0.01f, 0}}, {"size", {2 * half_height + 0.6f, 0.02f, 1.6f}}},
               {{"type", "ShowWithPage"}}}},
             {"children", {creature}}}}}};
}

engine::Status write_lector_pages(const fs::path& root, const std::vector<AssetPaths>& species) {
  json pages = json::array();
  for (const AssetPaths& p : species) {
    auto prefab = read_object(root / p.prefab());
    if (!prefab) return engine::Error{prefab.error()};
    auto page = read_object(root / p.page_info());
    if (!page) return engine::Error{page.error()};
    pages.push_back(lector_page(p, *prefab, *page));
  }
  const json fragment = {{"name", "Pages"}, {"children", pages}};
  return write_json(root / kLectorPages, fragment, 1);
}

}  // namespace assetgen
