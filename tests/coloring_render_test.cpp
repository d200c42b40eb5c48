// A generated creature on its tracked page, colored live from the camera image, drawn by the
// GL renderer offscreen: the coverage of a page colored in one crayon color from eight
// directions, the demo colorings at their page points, the white balance under a warm dim
// lamp, and freeze and thaw. The camera image is the page as a camera on the table sees it,
// drawn on the CPU from the camera's own lens and pose (the tracking layer's camera-image
// renderer takes it like any camera frame); the page's pose is the exact one, so what is
// measured is the coloring, not the tracking.
//
// Figures are printed as "[coloring] ..." lines. DINOAR_COLORING_ALL_SPECIES=1 measures every
// species (slow); by default a biped, a quadruped with armour and a flyer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <queue>

#include "coloring/coloring3d.h"
#include "coloring/tests/render_support.h"
#include "engine/gui/ui.h"
#include "engine/render/render.h"
#include "engine_gl/gl.h"
#include "runtime.h"
#include "tracking/ar.h"

namespace {

using coloring::testing::delta_e;
using coloring::testing::Lighting;
using engine::Quat;
using engine::Vec3;

constexpr int kW = 400, kH = 300;
constexpr float kFov = 55;  // vertical; about 70 degrees across, as a phone camera
constexpr uint8_t kBackground[3] = {0, 0, 255};  // the clear color: never a crayon color here
constexpr uint8_t kEyes[3] = {255, 0, 255};      // the eyes drawn flat, to leave them out
constexpr float kCreatureScale = 0.7f;           // of the drawing's size, as the AR scene has it

const char* const kUvProbe = R"(
in vec2 v_uv;
out vec4 o_color;
void main() {
  vec2 q = floor(clamp(v_uv, 0.0, 1.0) * 4095.0 + 0.5);
  o_color = vec4(floor(q.x / 16.0), mod(q.x, 16.0) * 16.0 + floor(q.y / 256.0), mod(q.y, 256.0), 255.0) / 255.0;
}
)";

std::vector<std::string> species_under_test() {
  const char* all = std::getenv("DINOAR_COLORING_ALL_SPECIES");
  if (all && std::string(all) == "1")
    return {"anky", "arge", "bary", "brach", "carn", "comp", "dilo", "dime", "dimo", "galli", "igua", "kent", "oura",
            "ovi", "pachy", "para", "proto", "ptera", "quet", "rap", "rex", "spino", "steg", "styra", "tric", "troo"};
  return {"rap", "anky", "ptera"};
}

std::string prefix_of(const std::string& lower) {
  std::string p = lower;
  p[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
  return p;
}

bool is_key(const uint8_t* p, const uint8_t* key) { return p[0] == key[0] && p[1] == key[1] && p[2] == key[2]; }

struct Shot {
  std::vector<uint8_t> px;
  size_t model_pixels = 0, eye_pixels = 0;
};

// One page with its creature, the main camera with the camera-image renderer, a freeze button.
class ColoredPage {
 public:
  explicit ColoredPage(const std::string& species) : species_(species) {
    app::RuntimeOptions o;
    o.display = app::Display::Offscreen;
    o.width = kW;
    o.height = kH;
    engine_ = app::make_engine(o);
    gl_ = engine_->system<engine::gl::GlRenderSystem>();
    if (!gl_) return;
    auto info_file = engine_->assets().resolve("pages/" + species + ".json");
    EXPECT_TRUE(info_file) << info_file.error();
    if (!info_file) return;
    std::ifstream in(*info_file);
    info_ = nlohmann::json::parse(in);
    EXPECT_TRUE(gl_->register_shader("uv_probe", engine::gl::mesh_vertex_shader(), kUvProbe));
    build();
  }

  bool drawing() const { return gl_ != nullptr && scene_ != nullptr; }
  // Meshes and textures the renderer holds on the device.
  size_t device_copies() const { return gl_->device_copies(); }
  engine::Engine& engine() { return *engine_; }

  // The blank page, the demo colorings and the page record.
  std::shared_ptr<engine::Texture> page_image(const std::string& asset) {
    auto t = engine_->assets().load<engine::Texture>(asset);
    EXPECT_TRUE(t) << t.error();
    return t.value_or(nullptr);
  }
  const nlohmann::json& info() const { return info_; }
  std::string blank() const { return info_["image"]; }
  std::string demo(int i) const { return info_["demos"][i]; }
  std::string lookup() const { return info_["lookup"]; }

  // The camera on a sphere round the creature, looking at it.
  void view(float azimuth, float elevation, float distance) {
    const Vec3 centre = creature_centre();
    const Quat turn = Quat::euler(elevation, azimuth, 0);
    engine::GameObject& c = camera_->game_object();
    c.set_position(centre - turn * Vec3::forward() * distance);
    c.set_rotation(turn);
  }

  // The camera sees `page` on the table (under `light`): its frame goes to the camera-image
  // renderer as the tracking layer would hand it over, then one frame is drawn.
  // The camera sees `page` on the table (under `light`): its frame goes to the camera-image
  // renderer as the tracking layer would hand it over. `misplaced` moves the page the camera
  // sees away from where the tracked page lies (page widths, along the page's right edge and
  // top edge): a pose a few pixels off.
  // `ss` x `ss` samples per camera pixel.
  void see(const engine::Texture& page, Lighting light = {}, engine::Vec2 misplaced = {}, int ss = 3) {
    const tracking::Intrinsics k = tracking::Intrinsics::from_vertical_fov(kW, kH, kFov);
    camera_->lens = engine::PinholeLens{kW, kH, static_cast<float>(k.fx), static_cast<float>(k.fy),
                                        static_cast<float>(k.cx), static_cast<float>(k.cy)};
    const Vec3 tracked = page_->local_position;
    page_->translate({misplaced.x, misplaced.y, 0});
    auto view = coloring::testing::camera_view_of_page(*engine_, *camera_, *page_, page, light, {0.45, 0.36, 0.28}, ss);
    page_->local_position = tracked;
    tracking::CameraFrame frame;
    frame.image.width = kW;
    frame.image.height = kH;
    frame.image.rgba = view->rgba;
    frame.intrinsics = k;
    camera_renderer_->show(&frame);
    camera_->background_texture = nullptr;  // the model alone, on the clear color
  }
  // Sees the page, then draws one frame.
  Shot shoot(const engine::Texture& page, Lighting light = {}, engine::Vec2 misplaced = {}) {
    see(page, light, misplaced);
    return draw();
  }

  // Draws the creature with its materials as they are.
  Shot draw() {
    engine_->frame(1.0f / 30);
    Shot s;
    int w = 0, h = 0;
    EXPECT_TRUE(gl_->read_pixels(s.px, w, h));
    for (size_t i = 0; i < s.px.size(); i += 4) {
      if (is_key(&s.px[i], kBackground)) continue;
      if (is_key(&s.px[i], kEyes)) ++s.eye_pixels;
      else ++s.model_pixels;
    }
    return s;
  }

  // The texture coordinate drawn at each pixel (or none off the model), from the same view.
  std::vector<std::optional<engine::Vec2>> texture_coordinates() {
    for (engine::Renderer* r : levels_) r->material(0)->shader = "uv_probe";
    const Shot s = draw();
    for (engine::Renderer* r : levels_) r->material(0)->shader = "coloring";
    std::vector<std::optional<engine::Vec2>> out(static_cast<size_t>(kW) * kH);
    for (size_t i = 0; i < out.size(); ++i) {
      const uint8_t* p = &s.px[i * 4];
      if (is_key(p, kBackground) || is_key(p, kEyes)) continue;
      const int u = p[0] * 16 + p[1] / 16, v = (p[1] % 16) * 256 + p[2];
      out[i] = engine::Vec2{u / 4095.0f, v / 4095.0f};
    }
    return out;
  }

  void show_level(int level) { lods_->force_lod(level); }
  void use_lookup_map(bool on) {
    for (engine::Renderer* r : levels_) {
      engine::Material* m = r->material(0);
      if (!on) lookup_ = m->textures["_LookupMap"], m->textures.erase("_LookupMap");
      else if (lookup_) m->textures["_LookupMap"] = lookup_;
    }
  }
  void set_white_balance(bool on) {
    for (engine::Renderer* r : levels_) r->material(0)->set_float("_WhiteBalance", on ? 1.0f : 0.0f);
  }
  engine::Button& button() { return *button_; }
  std::vector<coloring::Coloring3D*> colorings() {
    std::vector<coloring::Coloring3D*> out;
    for (engine::Renderer* r : levels_) out.push_back(r->game_object().get_component<coloring::Coloring3D>());
    return out;
  }
  engine::Camera& camera() { return *camera_; }
  // The drawing's rectangle on screen, in front of the camera: every page point the model
  // samples is then in the camera image.
  bool drawing_in_view() {
    const nlohmann::json& d = info_["drawing_uv"];
    const float h = 0.5f / info_["aspect"].get<float>();
    for (int i = 0; i < 4; ++i) {
      const float u = d[(i & 1) ? 2 : 0].get<float>(), v = d[(i & 2) ? 3 : 1].get<float>();
      const Vec3 world = page_->transform_point({u - 0.5f, (2 * v - 1) * h, 0});
      const Vec3 s = camera_->world_to_screen_point(*engine_, world);
      if (s.z <= 0 || s.x < 0 || s.y < 0 || s.x > kW || s.y > kH) return false;
    }
    return true;
  }
  engine::GameObject& page() { return *page_; }

 private:
  void build() {
    std::string text = R"({"name": "Colored page", "objects": [
      {"id": 1, "name": "Main Camera", "tag": "MainCamera",
       "components": [{"type": "Camera", "near_clip": 0.02, "far_clip": 50}, {"type": "CameraImageRenderer"}]},
      {"id": 2, "name": "Light", "components": [{"type": "Light", "intensity": 0, "ambient": [1, 1, 1, 1]}]},
      {"id": 3, "name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"id": 4, "name": "Freeze", "components": [{"type": "RectTransform"}, {"type": "Button"}],
         "children": [{"name": "Text", "components": [{"type": "Text", "text": "Freeze"}]}]}]},
      {"id": 10, "name": "Page", "components": [{"type": "ImageTargetController", "target": "@SPECIES@", "hide_when_lost": false}],
       "children": [{"name": "Stage", "children": [
         {"name": "Creature", "model": "@MODEL@", "components": [
           {"type": "LODGroup", "levels": [{"screen_height": 0.4, "renderers": ["@PREFIX@_LOD0"]},
                                           {"screen_height": 0.2, "renderers": ["@PREFIX@_LOD1"]},
                                           {"screen_height": 0.0, "renderers": ["@PREFIX@_LOD2"]}]},
           {"type": "ColoredModel", "CameraRenderer": {"ref": 1}, "ButtonChange": {"ref": 4}, "material": "@MATERIAL@"}]}]}]}]})";
    auto put = [&](const std::string& token, const std::string& value) {
      for (size_t at = text.find(token); at != std::string::npos; at = text.find(token)) text.replace(at, token.size(), value);
    };
    put("@SPECIES@", species_);
    put("@PREFIX@", prefix_of(species_));
    put("@MODEL@", info_["model"].get<std::string>());
    put("@MATERIAL@", info_["coloring_material"].get<std::string>());
    const nlohmann::json scene = nlohmann::json::parse(text);
    auto s = engine::SceneLoader::load_json(scene, "colored page", engine_->assets());
    ASSERT_TRUE(s) << s.error();
    scene_ = engine_->set_scene(std::move(*s));
    camera_ = scene_->find("Main Camera")->get_component<engine::Camera>();
    camera_->clear = engine::Camera::Clear::SolidColor;
    camera_->background = {kBackground[0] / 255.0f, kBackground[1] / 255.0f, kBackground[2] / 255.0f, 1};
    camera_renderer_ = camera_->game_object().get_component<tracking::CameraImageRenderer>();
    button_ = scene_->find("Canvas/Freeze")->get_component<engine::Button>();
    page_ = scene_->find("Page");
    // The page flat on the table, its top edge away from the viewer; the creature stands on it
    // with its drawn flank towards the page's bottom edge, facing the page's right edge.
    page_->local_rotation = Quat::euler(90, 0, 0);
    engine::GameObject* stage = scene_->find("Page/Stage");
    stage->local_rotation = Quat::look_rotation({1, 0, 0}, {0, 0, -1});
    engine::GameObject* creature = scene_->find("Page/Stage/Creature");
    const float s_model = info_["model_scale"].get<float>() * kCreatureScale;
    creature->local_scale = {s_model, s_model, s_model};
    lods_ = creature->get_component<engine::LODGroup>();
    for (engine::Renderer* r : creature->get_components_in_children<engine::Renderer>()) {
      levels_.push_back(r);
      if (engine::Material* eyes = r->material(1)) {
        eyes->shader = "unlit";
        eyes->textures.clear();
        eyes->set_color("_Color", {kEyes[0] / 255.0f, kEyes[1] / 255.0f, kEyes[2] / 255.0f, 1});
      }
    }
    auto* target = page_->get_component<tracking::ImageTargetController>();
    target->set_loaded({species_, info_["width"].get<int>(), info_["height"].get<int>()});
    target->set_tracked(true);
  }

  Vec3 creature_centre() const {
    Vec3 mn{1e9f, 1e9f, 1e9f}, mx{-1e9f, -1e9f, -1e9f};
    for (engine::Renderer* r : levels_) {
      Vec3 a, b;
      r->world_bounds(a, b);
      for (int k = 0; k < 3; ++k) mn[k] = std::min(mn[k], a[k]), mx[k] = std::max(mx[k], b[k]);
    }
    return (mn + mx) * 0.5f;
  }

  std::string species_;
  std::unique_ptr<engine::Engine> engine_;
  engine::gl::GlRenderSystem* gl_ = nullptr;
  nlohmann::json info_;
  engine::Scene* scene_ = nullptr;
  engine::Camera* camera_ = nullptr;
  tracking::CameraImageRenderer* camera_renderer_ = nullptr;
  engine::Button* button_ = nullptr;
  engine::GameObject* page_ = nullptr;
  engine::LODGroup* lods_ = nullptr;
  std::vector<engine::Renderer*> levels_;
  std::shared_ptr<engine::Texture> lookup_;
};

// The page as a child colors it with one crayon: every pixel inside the outline (not a line)
// in `color`; the paper around the drawing stays white. The inside is what the paper at the
// drawing rectangle's corners cannot reach without crossing a line.
std::shared_ptr<engine::Texture> colored_in_one_color(const engine::Texture& blank, const nlohmann::json& drawing,
                                                      std::array<uint8_t, 3> color) {
  auto out = std::make_shared<engine::Texture>(blank);
  const int w = blank.width, h = blank.height;
  const int x0 = static_cast<int>(drawing[0].get<float>()), y0 = static_cast<int>(drawing[1].get<float>());
  const int x1 = x0 + static_cast<int>(drawing[2].get<float>()), y1 = y0 + static_cast<int>(drawing[3].get<float>());
  auto ink = [&](int x, int y) { return blank.rgba[(static_cast<size_t>(y) * w + x) * 4] < 128; };
  std::vector<uint8_t> paper(static_cast<size_t>(w) * h, 0);
  std::queue<std::pair<int, int>> todo;
  for (auto [x, y] : {std::pair{x0 + 2, y0 + 2}, {x1 - 3, y0 + 2}, {x0 + 2, y1 - 3}, {x1 - 3, y1 - 3}}) todo.push({x, y});
  while (!todo.empty()) {
    auto [x, y] = todo.front();
    todo.pop();
    if (x < x0 || y < y0 || x >= x1 || y >= y1 || ink(x, y) || paper[static_cast<size_t>(y) * w + x]) continue;
    paper[static_cast<size_t>(y) * w + x] = 1;
    todo.push({x + 1, y}), todo.push({x - 1, y}), todo.push({x, y + 1}), todo.push({x, y - 1});
  }
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (!ink(x, y) && !paper[static_cast<size_t>(y) * w + x]) {
        uint8_t* p = &out->rgba[(static_cast<size_t>(y) * w + x) * 4];
        p[0] = color[0], p[1] = color[1], p[2] = color[2];
      }
  out->version++;
  return out;
}

// With DINOAR_COLORING_SHOTS=DIR the shots are written there as PNGs, to look at.
void keep(const Shot& s, const std::string& name) {
  const char* dir = std::getenv("DINOAR_COLORING_SHOTS");
  if (!dir || !*dir) return;
  if (auto written = engine::write_png(std::string(dir) + "/" + name + ".png", kW, kH, s.px.data()); !written)
    ADD_FAILURE() << written.error();
}

// Pixels of the creature (eyes left out) within `limit` of `color`, as a share.
double share_within(const Shot& s, std::array<uint8_t, 3> color, double limit) {
  size_t near = 0, all = 0;
  for (size_t i = 0; i < s.px.size(); i += 4) {
    if (is_key(&s.px[i], kBackground) || is_key(&s.px[i], kEyes)) continue;
    ++all;
    near += delta_e(&s.px[i], color.data()) <= limit;
  }
  return all ? static_cast<double>(near) / all : 0;
}

// Per-pixel differences between two shots of the same view, over the creature in both.
struct Difference {
  double mean = 0, share_within = 0;
  size_t pixels = 0;
};
Difference difference(const Shot& a, const Shot& b, double limit) {
  Difference d;
  double sum = 0;
  size_t near = 0;
  for (size_t i = 0; i < a.px.size(); i += 4) {
    const uint8_t* p = &a.px[i];
    const uint8_t* q = &b.px[i];
    if (is_key(p, kBackground) || is_key(p, kEyes) || is_key(q, kBackground) || is_key(q, kEyes)) continue;
    const double e = delta_e(p, q);
    sum += e;
    near += e <= limit;
    ++d.pixels;
  }
  if (d.pixels) d.mean = sum / d.pixels, d.share_within = static_cast<double>(near) / d.pixels;
  return d;
}

struct Direction {
  float azimuth, elevation;
};
const Direction kAround[8] = {{0, 35}, {45, 35}, {90, 35}, {135, 35}, {180, 35}, {225, 35}, {270, 35}, {315, 35}};

std::string percent(double share) {
  char buf[16];
  std::snprintf(buf, sizeof buf, " %.1f%%", 100 * share);
  return buf;
}

// The share of the creature's pixels within dE2000 10 of the crayon at each level of detail,
// worst of the eight directions from which the whole drawing is in view (all of them, at the
// distances used here).
std::array<double, 3> coverage(ColoredPage& page, const engine::Texture& colored, std::array<uint8_t, 3> crayon,
                               float distance, engine::Vec2 misplaced, const std::string& label, int levels = 3,
                               bool whole_drawing = true) {
  std::array<std::string, 3> lines;
  std::array<double, 3> worst{1, 1, 1};
  std::array<size_t, 3> eyes{}, pixels{};
  for (const Direction& d : kAround) {
    page.view(d.azimuth, d.elevation, distance);
    if (whole_drawing) {
      EXPECT_TRUE(page.drawing_in_view()) << label << " from " << d.azimuth;
    }
    page.see(colored, {}, misplaced, 2);
    for (int level = 0; level < levels; ++level) {
      page.show_level(level);
      const Shot s = page.draw();
      keep(s, label + "_lod" + std::to_string(level) + "_" + std::to_string(static_cast<int>(d.azimuth)));
      const double share = share_within(s, crayon, 10);
      worst[level] = std::min(worst[level], share);
      eyes[level] += s.eye_pixels;
      pixels[level] += s.model_pixels;
      lines[level] += percent(share);
      EXPECT_GT(s.model_pixels, 300u) << label << ": the creature is in view from " << d.azimuth;
    }
  }
  page.show_level(0);
  for (int level = 0; level < levels; ++level)
    std::printf("[coloring] %s LOD%d, share of the creature within dE2000 10 by direction:%s (eyes, left out:%s of it)\n",
                label.c_str(), level, lines[level].c_str(),
                percent(static_cast<double>(eyes[level]) / std::max<size_t>(1, eyes[level] + pixels[level])).c_str());
  return worst;
}

TEST(ColoringRender, OneCrayonColorCoversTheCreatureFromEveryDirection) {
  const std::array<uint8_t, 3> crayon = {226, 112, 38};
  bool first = true;
  for (const std::string& species : species_under_test()) {
    SCOPED_TRACE(species);
    ColoredPage page(species);
    if (!page.drawing()) GTEST_SKIP() << "no offscreen GL renderer";
    auto colored = colored_in_one_color(*page.page_image(page.blank()), page.info()["drawing"], crayon);
    for (double share : coverage(page, *colored, crayon, 1.3f, {}, species)) EXPECT_GE(share, 0.99);
    if (!first) continue;
    first = false;
    // Nearer (with parts of the drawing beside the picture) and farther, and with the page seen
    // 0.4 % of its width off the tracked pose.
    EXPECT_GE(coverage(page, *colored, crayon, 1.0f, {}, species + " near", 1, false)[0], 0.99);
    EXPECT_GE(coverage(page, *colored, crayon, 2.0f, {}, species + " far", 1)[0], 0.99);
    EXPECT_GE(coverage(page, *colored, crayon, 1.3f, {0.004f, -0.003f}, species + " pose off", 1)[0], 0.99);
    // The plain page point of each texture coordinate, without the lookup map: the outline and
    // the paper show on the back, the belly and the edges.
    page.use_lookup_map(false);
    EXPECT_LT(coverage(page, *colored, crayon, 1.3f, {}, species + " without the lookup map", 1)[0], 0.97);
    page.use_lookup_map(true);
  }
}

// The texture coordinate under each pixel, through the lookup map to the page point the
// shader samples, and the page's color there as the camera resolves it: the mean over the
// square of page pixels one screen pixel covers.
struct Expected {
  const engine::Texture& page;
  const engine::Texture& lookup;
  int footprint;  // half size of the square, page pixels

  std::array<uint8_t, 3> at(engine::Vec2 uv) const {
    const int lx = std::clamp(static_cast<int>(std::floor(uv.x * lookup.width)), 0, lookup.width - 1);
    const int ly = std::clamp(lookup.height - 1 - static_cast<int>(std::floor(uv.y * lookup.height)), 0, lookup.height - 1);
    const uint8_t* l = &lookup.rgba[(static_cast<size_t>(ly) * lookup.width + lx) * 4];
    const float u = uv.x + (l[0] * 256.0f + l[1] - 32768.0f) / 65536.0f;
    const float v = uv.y + (l[2] * 256.0f + l[3] - 32768.0f) / 65536.0f;
    const int cx = static_cast<int>(u * page.width), cy = static_cast<int>((1 - v) * page.height);
    const auto& lin = coloring::testing::linear_of_byte();
    std::array<double, 3> sum{};
    int n = 0;
    for (int y = cy - footprint; y <= cy + footprint; ++y)
      for (int x = cx - footprint; x <= cx + footprint; ++x) {
        const uint8_t* p = &page.rgba[(static_cast<size_t>(std::clamp(y, 0, page.height - 1)) * page.width +
                                       std::clamp(x, 0, page.width - 1)) * 4];
        for (int k = 0; k < 3; ++k) sum[k] += lin[p[k]];
        ++n;
      }
    std::array<uint8_t, 3> out{};
    for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>(std::lround(255 * coloring::testing::linear_to_srgb(sum[k] / n)));
    return out;
  }
};

double mean_difference_from_page(ColoredPage& page, const Shot& shot, const Expected& expected) {
  const auto uv = page.texture_coordinates();
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < uv.size(); ++i) {
    if (!uv[i] || is_key(&shot.px[i * 4], kBackground) || is_key(&shot.px[i * 4], kEyes)) continue;
    const std::array<uint8_t, 3> want = expected.at(*uv[i]);
    sum += delta_e(&shot.px[i * 4], want.data());
    ++n;
  }
  return n ? sum / n : 1e9;
}

TEST(ColoringRender, DemoColoringsShowOnTheCreatureAtTheirPagePoints) {
  for (const std::string& species : species_under_test()) {
    SCOPED_TRACE(species);
    ColoredPage page(species);
    if (!page.drawing()) GTEST_SKIP() << "no offscreen GL renderer";
    auto lookup = page.page_image(page.lookup());
    std::string line = "[coloring] " + species + " demo pages, mean dE2000 against the page by direction:";
    double worst = 0;
    for (int demo = 0; demo < 3; ++demo) {
      auto colored = page.page_image(page.demo(demo));
      for (const Direction& d : {kAround[0], kAround[3], kAround[6]}) {
        page.view(d.azimuth, d.elevation, 1.3f);
        const Shot s = page.shoot(*colored);
        EXPECT_TRUE(page.drawing_in_view());
        keep(s, "demo_" + species + std::to_string(demo + 1) + "_" + std::to_string(static_cast<int>(d.azimuth)));
        const Expected expected{*colored, *lookup, 2};
        const double mean = mean_difference_from_page(page, s, expected);
        worst = std::max(worst, mean);
        char buf[16];
        std::snprintf(buf, sizeof buf, " %.2f", mean);
        line += buf;
      }
    }
    std::printf("%s\n", line.c_str());
    EXPECT_LT(worst, 8.0);
  }
}

TEST(ColoringRender, WhiteBalanceKeepsTheColorsUnderAWarmDimLamp) {
  for (const std::string& species : species_under_test()) {
    SCOPED_TRACE(species);
    ColoredPage page(species);
    if (!page.drawing()) GTEST_SKIP() << "no offscreen GL renderer";
    auto colored = page.page_image(page.demo(0));
    page.view(30, 40, 0.9f);
    for (bool balance : {false, true}) {
      page.set_white_balance(balance);
      const Shot neutral = page.shoot(*colored);
      const Shot warm = page.shoot(*colored, Lighting::warm(0.6));
      keep(warm, "warm_" + species + (balance ? "_balanced" : "_raw"));
      keep(neutral, "neutral_" + species + (balance ? "_balanced" : "_raw"));
      const Difference d = difference(neutral, warm, 5);
      std::printf("[coloring] %s warm lamp (about 3200 K, 60 %%) against neutral light, %s: mean dE2000 %.2f, %.1f%% within 5\n",
                  species.c_str(), balance ? "white balance on" : "white balance off", d.mean, 100 * d.share_within);
      if (balance) {
        EXPECT_LT(d.mean, 5.0);
      } else {
        EXPECT_GT(d.mean, 10.0);
      }
    }
  }
}

TEST(ColoringRender, FrozenColorsStayWhileThePageChangesAndFollowItAgainAfterThaw) {
  const std::string species = species_under_test().front();
  ColoredPage page(species);
  if (!page.drawing()) GTEST_SKIP() << "no offscreen GL renderer";
  auto first = page.page_image(page.demo(0));
  auto second = page.page_image(page.demo(2));
  page.view(20, 35, 0.9f);
  const Shot live = page.shoot(*first);
  const size_t live_copies = page.device_copies();
  std::vector<std::weak_ptr<engine::RenderTexture>> copies;
  page.button().click();  // freeze
  for (coloring::Coloring3D* c : page.colorings()) {
    ASSERT_TRUE(c->freezedTexture);
    copies.push_back(c->freezedTexture);
  }
  // Each colored renderer holds one frozen copy on the device, whatever is drawn meanwhile.
  page.draw();
  const size_t frozen_copies = page.device_copies();
  EXPECT_EQ(frozen_copies, live_copies + copies.size());
  // The camera moves and the child colors the page anew: the model keeps its colors.
  page.view(150, 50, 1.3f);
  const Shot moved = page.shoot(*second);
  page.view(20, 35, 0.9f);
  const Shot frozen = page.shoot(*second);
  const Difference kept = difference(live, frozen, 2);
  std::printf("[coloring] %s frozen: the same view after the camera moved and the page changed, mean dE2000 %.2f, %.1f%% within 2\n",
              species.c_str(), kept.mean, 100 * kept.share_within);
  EXPECT_GT(moved.model_pixels, 1000u);
  EXPECT_GE(kept.share_within, 0.99);
  EXPECT_EQ(page.device_copies(), live_copies + copies.size());
  // Thawed, the model takes the new coloring: as a live render of it from the start would, in
  // an engine of its own beside this one.
  page.button().click();
  const Shot thawed = page.shoot(*second);
  const size_t thawed_copies = page.device_copies();
  EXPECT_EQ(thawed_copies, live_copies) << "thawed, the frozen copies are gone from the device";
  ColoredPage fresh(species);
  fresh.view(20, 35, 0.9f);
  const Shot second_live = fresh.shoot(*second);
  const Difference follows = difference(thawed, second_live, 2);
  const Difference changed = difference(live, thawed, 2);
  std::printf("[coloring] %s thawed: against a live render of the new coloring mean dE2000 %.2f; against the frozen one %.2f\n",
              species.c_str(), follows.mean, changed.mean);
  EXPECT_LT(follows.mean, 1.0);
  EXPECT_GT(changed.mean, 5.0);
  // One copy per colored renderer while frozen, none once thawed; freezing again makes fresh ones.
  for (auto& w : copies) {
    auto held = w.lock();
    EXPECT_TRUE(!held || held->released);
  }
  page.button().click();
  for (coloring::Coloring3D* c : page.colorings()) EXPECT_TRUE(c->freezedTexture);
  page.draw();
  const size_t refrozen = page.device_copies();
  page.button().click();
  for (coloring::Coloring3D* c : page.colorings()) EXPECT_FALSE(c->freezedTexture);
  page.draw();
  std::printf("[coloring] %s device copies: live %zu, frozen %zu (%zu colored renderers), thawed %zu, frozen again %zu, thawed %zu\n",
              species.c_str(), live_copies, frozen_copies, copies.size(), thawed_copies, refrozen,
              page.device_copies());
  EXPECT_EQ(refrozen, live_copies + copies.size());
  EXPECT_EQ(page.device_copies(), live_copies);
}

}  // namespace
