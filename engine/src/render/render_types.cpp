// Scene fields of the rendering components.
#include <array>
#include <fstream>

#include "engine/reflect.h"
#include "engine/render/render.h"

namespace engine {

namespace {

// The position of each name is the numeric value of its Camera::Clear entry, because the code
// below casts between index and enum in both directions. Reordering one side alone would load
// names as other modes.
constexpr std::array<const char*, 4> kClearNames{"Skybox", "SolidColor", "Depth", "Nothing"};

Json clear_to_json(const Camera& c) { return kClearNames[static_cast<size_t>(c.clear)]; }

// Takes a name or its index, so "Depth" and 2 give the same mode. Returns an empty string on
// success and a message otherwise; c is written on success only.
std::string clear_from_json(Camera& c, const Json& j, const LoadContext&) {
  if (j.is_string()) {
    for (size_t i = 0; i < kClearNames.size(); ++i)
      if (j.get<std::string>() == kClearNames[i]) {
        c.clear = static_cast<Camera::Clear>(i);
        return {};
      }
    return "unknown clear mode \"" + j.get<std::string>() + "\" (Skybox, SolidColor, Depth, Nothing)";
  }
  long long n = 0;
  // An empty result from integer_from_json means the number was accepted, and the bounds 0 to 3
  // keep the cast inside the name table.
  if (integer_from_json(n, j, 0, static_cast<long long>(kClearNames.size()) - 1).empty()) {
    c.clear = static_cast<Camera::Clear>(n);
    return {};
  }
  return "expected a clear mode name";
}

// Compares the JSON value directly, so a value of another kind, such as a list or null, matches
// neither form and ends in the error with l unchanged.
std::string light_type_from_json(Light& l, const Json& j, const LoadContext&) {
  if (j == "Directional" || j == 0) l.type = Light::Type::Directional;
  else if (j == "Point" || j == 1) l.type = Light::Type::Point;
  else return "expected \"Directional\" or \"Point\"";
  return {};
}

// [{"screen_height": 0.6, "renderers": [{"ref": 12}, ...]}, ...]
std::string lod_levels_from_json(LODGroup& g, const Json& j, const LoadContext& ctx) {
  if (!j.is_array()) return "expected a list of levels";
  // Levels are gathered in a local list and moved into the group at the end, so an error in a
  // later entry leaves the group's earlier levels as they were.
  std::vector<LODGroup::Level> levels;
  for (size_t i = 0; i < j.size(); ++i) {
    const Json& lj = j[i];
    std::string where = list_index_label(i);
    if (!lj.is_object()) return where + ": expected a level object";
    LODGroup::Level level;
    if (lj.contains("screen_height")) {
      std::string err = Codec<float>::from_json(level.screen_height, lj["screen_height"], ctx);
      if (!err.empty()) return where + ".screen_height: " + err;
    }
    if (lj.contains("renderers")) {
      std::vector<Renderer*> rs;
      std::string err = Codec<std::vector<Renderer*>>::from_json(rs, lj["renderers"], ctx);
      if (!err.empty()) return where + ".renderers" + err;
      level.renderers = std::move(rs);
    }
    levels.push_back(std::move(level));
  }
  g.levels = std::move(levels);
  return {};
}

// Writes each renderer as the path of its object. An empty slot becomes null instead of being
// skipped, so the written list keeps the length and positions of the level's own.
Json lod_levels_to_json(const LODGroup& g) {
  Json out = Json::array();
  for (const auto& l : g.levels) {
    Json rs = Json::array();
    for (const Renderer* r : l.renderers) rs.push_back(r ? Json(r->game_object().path()) : Json(nullptr));
    out.push_back({{"screen_height", l.screen_height}, {"renderers", rs}});
  }
  return out;
}

Json triangles_json(const Renderer& r) { return r.triangle_count(); }
Json visible_json(const Renderer& r) { return r.is_visible(); }

}  // namespace

// The strings given here are the keys the scene loader looks up when it sets component fields, so
// renaming one breaks scene files that use the old key.
void register_render_types(TypeRegistry& reg) {
  // The field of view excludes both ends: LODGroup takes the tangent of half the angle, which is 0
  // at 0 degrees and has no finite value at 180.
  TypeBuilder<Camera>("Camera")
      .field("field_of_view", &Camera::field_of_view, ValueRange::open(0, 180))
      .field("near_clip", &Camera::near_clip, ValueRange::above(0))
      .field("far_clip", &Camera::far_clip, ValueRange::above(0))
      .property("clear", clear_to_json, clear_from_json)
      .field("background", &Camera::background)
      .field("depth", &Camera::depth)
      .field("viewport", &Camera::viewport)
      .add(reg);
  TypeBuilder<Light>("Light")
      .property("type", [](const Light& l) { return Json(l.type == Light::Type::Directional ? "Directional" : "Point"); },
                light_type_from_json)
      .field("color", &Light::color)
      .field("intensity", &Light::intensity)
      .field("ambient", &Light::ambient)
      .add(reg);
  // visible and triangles have a getter but no setter, so they can be read through the registry
  // while the scene loader refuses them in scene data.
  TypeBuilder<MeshRenderer>("MeshRenderer")
      .field("mesh", &MeshRenderer::mesh)
      .field("materials", &MeshRenderer::materials)
      .field("cast_shadows", &MeshRenderer::cast_shadows)
      .property("visible", visible_json)
      .property("triangles", triangles_json)
      .add(reg);
  TypeBuilder<SkinnedMeshRenderer>("SkinnedMeshRenderer")
      .field("mesh", &SkinnedMeshRenderer::mesh)
      .field("materials", &SkinnedMeshRenderer::materials)
      .field("bones", &SkinnedMeshRenderer::bones)
      .field("root_bone", &SkinnedMeshRenderer::root_bone)
      .property("visible", visible_json)
      .property("triangles", triangles_json)
      .add(reg);
  TypeBuilder<LineRenderer>("LineRenderer")
      .field("points", &LineRenderer::points)
      .field("start_width", &LineRenderer::start_width)
      .field("end_width", &LineRenderer::end_width)
      .field("start_color", &LineRenderer::start_color)
      .field("end_color", &LineRenderer::end_color)
      .field("use_world_space", &LineRenderer::use_world_space)
      .field("material", &LineRenderer::material)
      .add(reg);
  TypeBuilder<LODGroup>("LODGroup")
      .property("levels", lod_levels_to_json, lod_levels_from_json)
      .property("forced_lod", [](const LODGroup& g) { return Json(g.forced_lod()); },
                [](LODGroup& g, const Json& j, const LoadContext&) -> std::string {
                  // Testing for an integer first refuses 1.0 as well as text. The upper bound is
                  // independent of how many levels the group holds.
                  long long level = 0;
                  if (!j.is_number_integer() || !integer_from_json(level, j, -1, 64).empty())
                    return "expected an integer level (-1 for automatic)";
                  g.force_lod(static_cast<int>(level));
                  return {};
                })
      .property("current_lod", [](const LODGroup& g) { return Json(g.current_lod()); })
      .add(reg);
}

}  // namespace engine
