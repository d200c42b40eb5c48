// The fade overlay's controller and clips, the rays' opacity clip, and the menu's small
// decorative models (lamp, bulbs, glow, sun, hill, egg).
#include <cmath>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/model/model.h"
#include "engine/render/render.h"
#include "files.h"
#include "model_out.h"
#include "shell_art.h"
#include "shell_assets.h"

namespace assetgen {

namespace fs = std::filesystem;
using nlohmann::json;
using engine::Vec3;

namespace {

// Shared by both fades. It sets the clip length, the last key and the time of the fade-out's
// event, so these stay in step when it changes.
constexpr float kFadeSeconds = 0.6f;
constexpr double kPi = 3.14159265358979323846;

// A curve of the alpha of the Image on the playing object.
json overlay_alpha(json keys) {
  // Element 3 is the alpha of the colour. `keys` is a list of [time, value] pairs; as they begin
  // with numbers, nlohmann keeps the nested braces as arrays, whereas pairs that all begin with a
  // string would become an object.
  return json::array({{{"path", ""}, {"component", "Image"}, {"field", "color"}, {"element", 3}, {"keys", std::move(keys)}}});
}

// ---- meshes ----

struct MeshBuilder {
  // The shapes append to this one mesh, so several calls on a builder make one combined model.
  // Each shape notes the current vertex count first and offsets its indices by it.
  std::shared_ptr<engine::Mesh> mesh = std::make_shared<engine::Mesh>();
  // Adds one entry to each of the three arrays, which must stay equally long because an index
  // addresses them together. Returns the new vertex's index.
  uint32_t vertex(Vec3 p, Vec3 n, engine::Vec2 uv = {0, 0}) {
    mesh->positions.push_back(p);
    mesh->normals.push_back(n);
    mesh->uvs.push_back(uv);
    return static_cast<uint32_t>(mesh->positions.size() - 1);
  }
  void triangle(uint32_t a, uint32_t b, uint32_t c) { mesh->indices.insert(mesh->indices.end(), {a, b, c}); }

  // A sphere of radius r around c, squashed by `scale` on each axis.
  void ellipsoid(Vec3 c, Vec3 scale, int rings = 16, int sides = 24) {
    const uint32_t first = static_cast<uint32_t>(mesh->positions.size());
    // Rings run from the top pole to the bottom one. Each holds sides + 1 vertices, the last at
    // the place of the first, so the defaults give 17 x 25 = 425. The unit vector serves as the
    // normal and, multiplied by `scale`, as the offset from the centre, so `scale` holds the half
    // axes.
    for (int i = 0; i <= rings; ++i) {
      const double t = kPi * i / rings;
      for (int j = 0; j <= sides; ++j) {
        const double a = 2 * kPi * j / sides;
        const Vec3 n{static_cast<float>(std::sin(t) * std::cos(a)), static_cast<float>(std::cos(t)),
                     static_cast<float>(std::sin(t) * std::sin(a))};
        vertex({c.x + n.x * scale.x, c.y + n.y * scale.y, c.z + n.z * scale.z}, n);
      }
    }
    for (int i = 0; i < rings; ++i)
      for (int j = 0; j < sides; ++j) {
        // a and b are neighbours on one ring, d and e lie below them on the next. With the
        // defaults and first = 0, i = 1 and j = 2 give 27, 28, 52 and 53. At the poles a ring
        // shrinks to a point, so one triangle of each pair there has no area.
        const uint32_t a = first + i * (sides + 1) + j, b = a + 1, d = a + sides + 1, e = d + 1;
        triangle(a, d, b);
        triangle(b, d, e);
      }
  }
  // An upright truncated cone from y0 (radius r0) to y1 (radius r1), with caps.
  void cylinder(Vec3 base, float y1, float r0, float r1, int sides = 24) {
    const uint32_t first = static_cast<uint32_t>(mesh->positions.size());
    // y1 is an absolute height, not a length, and must differ from base.y because of this
    // division. The slope tilts the side normals: the lamp's foot narrows from 0.45 to 0.4 over
    // 0.12, which gives about 0.42 upwards for each unit outwards.
    const float slope = (r0 - r1) / (y1 - base.y);
    for (int j = 0; j <= sides; ++j) {
      const float a = static_cast<float>(2 * kPi * j / sides), c = std::cos(a), s = std::sin(a);
      const Vec3 n = engine::normalize({c, slope, s});
      vertex({base.x + r0 * c, base.y, base.z + r0 * s}, n);
      vertex({base.x + r1 * c, y1, base.z + r1 * s}, n);
    }
    for (int j = 0; j < sides; ++j) {
      // Side vertices alternate bottom and top, so column j starts at first + 2j and the next
      // column two further on. The extra column at the end closes the side without wrapping the
      // index.
      const uint32_t a = first + 2 * j;
      triangle(a, a + 1, a + 2);
      triangle(a + 1, a + 3, a + 2);
    }
    // The caps get vertices of their own, since their normals point straight down or up; sharing
    // the side's vertices would blur the shading at the rim.
    for (auto [y, r, up] : {std::tuple{base.y, r0, -1.0f}, {y1, r1, 1.0f}}) {
      const uint32_t centre = vertex({base.x, y, base.z}, {0, up, 0});
      const uint32_t ring = static_cast<uint32_t>(mesh->positions.size());
      for (int j = 0; j <= sides; ++j) {
        const float a = static_cast<float>(2 * kPi * j / sides);
        vertex({base.x + r * std::cos(a), y, base.z + r * std::sin(a)}, {0, up, 0});
      }
      // The two caps are seen from opposite sides, so their triangles run in opposite order.
      for (int j = 0; j < sides; ++j)
        if (up > 0) triangle(centre, ring + j + 1, ring + j);
        else triangle(centre, ring + j, ring + j + 1);
    }
  }
  // A flat sun in the XY plane facing -Z: a disc with triangular rays.
  void sun(float radius, int rays) {
    const uint32_t centre = vertex({0, 0, 0}, {0, 0, -1});
    const int n = rays * 2;
    const uint32_t first = static_cast<uint32_t>(mesh->positions.size());
    for (int k = 0; k < n; ++k) {
      const double a = 2 * kPi * k / n;
      // Even points are ray tips and odd ones the notches between them, so 12 rays need 24 points.
      // The rim has no repeated point; the modulo below leads the last one back to the first.
      const float r = k % 2 ? radius * 0.72f : radius;
      vertex({static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)), 0}, {0, 0, -1});
    }
    for (int k = 0; k < n; ++k) {
      triangle(centre, first + k, first + (k + 1) % n);
      triangle(centre, first + (k + 1) % n, first + k);  // both faces
    }
  }
};

engine::ModelData one_mesh(const std::string& node, MeshBuilder& b, engine::Color color) {
  engine::ModelMaterial mat;
  mat.name = node;
  mat.base_color = color;
  return single_mesh_model(node, b.mesh, mat);
}

// Splits 0xRRGGBB into channels from 0 to 1 with full alpha: 0xFFB627 becomes 1.0, 0.714 and
// 0.153. There is no conversion between colour spaces.
engine::Color rgb(unsigned hex) { return {((hex >> 16) & 255) / 255.0f, ((hex >> 8) & 255) / 255.0f, (hex & 255) / 255.0f, 1}; }

}  // namespace

engine::Status write_shell_clips(const fs::path& root) {
  const json fade_in = {{"length", kFadeSeconds}, {"curves", overlay_alpha({{0, 1}, {kFadeSeconds, 0}})}};
  // Holds the overlay at alpha 0, the value fade_in ends with and fade_out starts from, so no step
  // shows where the clips meet.
  const json clear = {{"length", 1.0}, {"curves", overlay_alpha({{0, 0}, {1, 0}})}};
  // The fade-out ends with the event that loads the next scene.
  const json fade_out = {{"length", kFadeSeconds},
                         {"curves", overlay_alpha({{0, 0}, {kFadeSeconds, 1}})},
                         {"events", {{{"time", kFadeSeconds}, {"function", "OnFadeComplete"}, {"arg", ""}}}}};
  // Everything here is linked by name: clip paths must match those in the table of files below,
  // and transitions and conditions must use the state and parameter names given here.
  const json controller = {
      {"parameters", {{{"name", "FadeOut"}, {"type", "trigger"}}}},
      {"entry", "FadeIn"},
      {"states",
       {{{"name", "FadeIn"}, {"clip", "clips/shell/fade_in.json"}, {"loop", false}},
        {{"name", "Clear"}, {"clip", "clips/shell/fade_clear.json"}, {"loop", true}},
        {{"name", "FadeOut"}, {"clip", "clips/shell/fade_out.json"}, {"loop", false}}}},
      {"transitions",
       {{{"from", "*"}, {"to", "FadeOut"}, {"conditions", {{{"param", "FadeOut"}, {"op", "trigger"}}}}, {"duration", 0}},
        {{"from", "FadeIn"}, {"to", "Clear"}, {"exit_time", 1.0}, {"duration", 0}}}}};
  // A ray fades in, glows, fades out and draws a new offset for its next pass.
  const json ray = {{"name", "RayAlphaCurve"},
                    {"length", 2.4},
                    {"loop", true},
                    {"curves", {{{"path", ""}, {"component", "RayBehavior"}, {"field", "AlphaCurve"},
                                 {"keys", {{0, 0}, {0.7, 0.55}, {1.5, 0.4}, {2.4, 0}}}}}},
                    {"events", {{{"time", 2.4}, {"function", "ResetRay"}, {"arg", ""}}}}};
  // Stars in the splash sky twinkle: two clips out of step with each other.
  const json twinkle_a = {{"name", "Twinkle"}, {"length", 1.6}, {"loop", true},
                          {"curves", overlay_alpha({{0, 1}, {0.8, 0.25}, {1.6, 1}})}};
  // Both twinkles end on the value they began with, so the loop has no jump. One starts bright and
  // the other dim, and with lengths of 1.6 and 2.2 seconds they line up again only after 17.6.
  const json twinkle_b = {{"name", "Twinkle"}, {"length", 2.2}, {"loop", true},
                          {"curves", overlay_alpha({{0, 0.3}, {1.1, 1}, {2.2, 0.3}})}};
  // The table points at the values above instead of copying them, so it must not outlive this
  // function.
  const std::pair<const char*, const json*> files[] = {{"clips/shell/twinkle_a.json", &twinkle_a},
                                                       {"clips/shell/twinkle_b.json", &twinkle_b},
                                                       {"clips/shell/fade_in.json", &fade_in},
                                                       {"clips/shell/fade_clear.json", &clear},
                                                       {"clips/shell/fade_out.json", &fade_out},
                                                       {"controllers/shell/fade.json", &controller},
                                                       {"clips/shell/ray_alpha.json", &ray}};
  // Files are written in table order and the first failure is returned; those before it stay on
  // disk.
  for (const auto& [file, j] : files)
    if (auto written = write_json(root / file, *j); !written) return written;
  return {};
}

engine::Status write_shell_models(const fs::path& root) {
  std::error_code ec;
  // A folder that already exists is no error, and the error_code form does not throw.
  fs::create_directories(root / "models/shell", ec);
  struct Out {
    const char* file;
    engine::ModelData data;
  };
  std::vector<Out> models;
  {
    MeshBuilder b;  // a lamp post: a heavy foot, a thin post, an arm and a shade
    // The pieces are stacked by absolute height: foot 0 to 0.12, post up to 2.2, shade from 2.1 to
    // 2.75. The shade overlaps the post by 0.1, so no gap can open between them.
    b.cylinder({0, 0, 0}, 0.12f, 0.45f, 0.4f);
    b.cylinder({0, 0.12f, 0}, 2.2f, 0.07f, 0.07f);
    b.cylinder({0, 2.1f, 0}, 2.75f, 0.5f, 0.18f);
    models.push_back({"models/shell/lamp_stand.glb", one_mesh("LampStand", b, rgb(0x6C5CE7))});
  }
  for (auto [file, node, color] : {std::tuple{"models/shell/bulb_off.glb", "BulbOff", rgb(0xB8B8C8)},
                                    {"models/shell/bulb_on.glb", "BulbOn", rgb(0xFFE135)}}) {
    MeshBuilder b;
    // Both bulbs use the same shape and place, so one can replace the other without a shift. It
    // spans y = 1.56 to 2.24 and its top reaches into the shade, which begins at 2.1.
    b.ellipsoid({0, 1.9f, 0}, {0.3f, 0.34f, 0.3f});
    models.push_back({file, one_mesh(node, b, color)});
  }
  {
    MeshBuilder b;  // the light cone under the lamp
    // The cone widens from 0.32 at the bulb's height to 1.3 near the ground. Its base lies at
    // 0.02, so the bottom cap does not share a plane with y = 0.
    b.cylinder({0, 0.02f, 0}, 1.9f, 1.3f, 0.32f);
    engine::Color light = rgb(0xFFF1A8);
    light.a = 0.35f;
    models.push_back({"models/shell/glow.glb", one_mesh("Glow", b, light)});
  }
  {
    MeshBuilder b;
    b.sun(1.0f, 12);
    // The ball's radius of 0.62 stays inside the notches at 0.72, so the rays show all around it.
    // In depth it spans z = -0.3 to 0.2 and bulges out of the flat disc on both sides.
    b.ellipsoid({0, 0, -0.05f}, {0.62f, 0.62f, 0.25f});
    models.push_back({"models/shell/sun.glb", one_mesh("Sun", b, rgb(0xFFB627))});
  }
  {
    MeshBuilder b;  // a low green hill
    // Most of this ellipsoid lies below y = 0: the top is at -3.0 + 3.4 = 0.4, and at y = 0 it
    // reaches about 7.5 to each side in x and 4.2 in z. The finer mesh keeps its long outline
    // smooth.
    b.ellipsoid({0, -3.0f, 0}, {16.0f, 3.4f, 9.0f}, 20, 48);
    models.push_back({"models/shell/hill.glb", one_mesh("Hill", b, rgb(0x7BC950))});
  }
  {
    MeshBuilder b;
    // The centre height equals the vertical half axis, so the egg stands on y = 0 and is 1.24
    // tall.
    b.ellipsoid({0, 0.62f, 0}, {0.48f, 0.62f, 0.48f});
    models.push_back({"models/shell/egg.glb", one_mesh("Egg", b, rgb(0xC8F5D2))});
  }
  {
    MeshBuilder b;  // a puffy cloud of four balls
    // The balls overlap and are simply added to one mesh; the surfaces hidden inside are kept.
    // When moving one, keep it in touch with the middle ball or the cloud falls apart.
    b.ellipsoid({0, 0, 0}, {1.3f, 0.9f, 0.8f});
    b.ellipsoid({1.2f, -0.2f, 0}, {0.9f, 0.65f, 0.6f});
    b.ellipsoid({-1.2f, -0.25f, 0}, {0.85f, 0.6f, 0.6f});
    b.ellipsoid({0.4f, 0.55f, 0}, {0.8f, 0.6f, 0.55f});
    models.push_back({"models/shell/cloud.glb", one_mesh("Cloud", b, rgb(0xFFFFFF))});
  }
  // Writing starts once all the models are built in memory; the first failure ends it.
  for (const Out& m : models)
    if (auto written = engine::write_gltf(m.data, root / m.file); !written) return written;
  return {};
}

engine::Status generate_shell(const fs::path& root) {
  // The four writers share one signature, which lets them stand in this list. They run in this
  // order, and a failure keeps the later ones from running.
  for (auto write : {write_shell_art, write_shell_clips, write_shell_models, write_shell_speech})
    if (auto written = write(root); !written) return written;
  return {};
}

}  // namespace assetgen
