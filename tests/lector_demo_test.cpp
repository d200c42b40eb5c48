// The app without a webcam: "Lector" on the synthetic camera's demo, as `dinoar run` and
// `dinoar sim Lector --camera synthetic` show it, through the real page tracker. Every demo page
// is found within the first second and stays found; the hint banner goes and the freeze button
// wakes; each creature stands on its page inside the view, seen from the side enough that it
// stands up in the picture rather than lying flat as from straight above.
#include <gtest/gtest.h>

#include <map>

#include "engine/gui/ui.h"
#include "engine/render/render.h"
#include "runtime.h"
#include "shell/alert.h"
#include "tracking/ar.h"
#include "tracking/synthetic.h"

namespace {

using engine::Vec3;

constexpr int kW = 1280, kH = 720;
constexpr int kFirstSecond = 30;  // camera frames; one per engine frame in lockstep runs
constexpr int kRun = 75;

struct ScreenBox {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  void add(Vec3 s) { x0 = std::min(x0, s.x), y0 = std::min(y0, s.y), x1 = std::max(x1, s.x), y1 = std::max(y1, s.y); }
  bool inside(int w, int h) const { return x0 >= 0 && y0 >= 0 && x1 <= w && y1 <= h; }
};

ScreenBox screen_box(engine::Engine& e, engine::Camera& cam, engine::GameObject& creature) {
  ScreenBox box;
  for (auto* r : creature.get_components_in_children<engine::Renderer>()) {
    if (!r->enabled() || !r->game_object().active_in_hierarchy()) continue;
    Vec3 mn, mx;
    r->world_bounds(mn, mx);
    for (int k = 0; k < 8; ++k)
      box.add(cam.world_to_screen_point(e, {k & 1 ? mx.x : mn.x, k & 2 ? mx.y : mn.y, k & 4 ? mx.z : mn.z}));
  }
  return box;
}

// How long a short upright stick on the page looks, against the same stick lying on the page
// across the line of sight: about 0 from straight above, the sine of the slant otherwise.
float upright_share(engine::Engine& e, engine::Camera& cam, engine::GameObject& stage, Vec3 foot) {
  const float stick = 0.1f;
  const Vec3 s0 = cam.world_to_screen_point(e, foot);
  auto seen = [&](Vec3 direction) {
    const Vec3 s = cam.world_to_screen_point(e, foot + direction * stick);
    return std::hypot(s.x - s0.x, s.y - s0.y);
  };
  const float lying = std::max(seen(stage.right()), seen(stage.forward()));
  return lying > 0 ? seen(stage.up()) / lying : 0;
}

TEST(LectorDemo, EveryDemoPageIsFoundInTheFirstSecondAndItsCreatureStandsUpInView) {
  auto demo = tracking::demo_scene(app::asset_roots());
  ASSERT_TRUE(demo.ok()) << demo.error();
  app::RuntimeOptions o;
  o.width = kW;
  o.height = kH;
  o.camera.emplace().source = "synthetic";
  auto e = app::make_engine(o);
  auto file = e->assets().resolve("scenes/lector.json");
  ASSERT_TRUE(file) << file.error();
  e->load_scene_file(*file, "Lector");
  auto loaded = e->load_scene_now();
  ASSERT_TRUE(loaded) << loaded.error();

  std::map<std::string, int> found_at;
  std::map<std::string, std::pair<float, float>> upright_range;
  for (int frame = 1; frame <= kRun; ++frame) {
    e->frame(1.0f / 30);
    for (const tracking::SyntheticPage& p : demo->pages) {
      engine::GameObject* page = e->scene()->find("Pages/Page " + p.target);
      ASSERT_TRUE(page) << p.target;
      const bool tracked = page->get_component<tracking::ImageTargetController>()->tracked();
      if (tracked && !found_at.count(p.target)) found_at[p.target] = frame;
      if (found_at.count(p.target)) {
        ASSERT_TRUE(tracked) << p.target << " lost at frame " << frame;
      }
    }
    if (frame < kFirstSecond) continue;
    if (frame == kFirstSecond) {
      for (const auto& [target, at] : found_at) std::printf("[demo] %s found at frame %d\n", target.c_str(), at);
      for (const tracking::SyntheticPage& p : demo->pages)
        ASSERT_TRUE(found_at.count(p.target)) << p.target << " not found in the first second";
      continue;
    }
    // The banner has had time to slide away; the freeze button woke with the first page.
    shell::Alert* banner = shell::Alert::GetInstance(*e);
    ASSERT_TRUE(banner);
    EXPECT_NE(banner->_currentStatus, shell::Alert::Status::SHOWN) << "frame " << frame;
    EXPECT_TRUE(e->scene()->find("Canvas/ButtonChange")->get_component<engine::Button>()->interactable);
    engine::Camera* cam = engine::Camera::main(*e);
    ASSERT_TRUE(cam);
    for (const tracking::SyntheticPage& p : demo->pages) {
      SCOPED_TRACE(p.target + " at frame " + std::to_string(frame));
      engine::GameObject* stage = e->scene()->find("Pages/Page " + p.target + "/Stage");
      ASSERT_TRUE(stage && !stage->children().empty());
      engine::GameObject* creature = stage->child(0);
      ASSERT_TRUE(creature->active_in_hierarchy());
      const ScreenBox box = screen_box(*e, *cam, *creature);
      EXPECT_TRUE(box.inside(kW, kH)) << "screen box " << box.x0 << "," << box.y0 << " .. " << box.x1 << "," << box.y1;
      EXPECT_GT(box.y1 - box.y0, kH / 10) << "big enough to see";
      const float upright = upright_share(*e, *cam, *stage, creature->position());
      EXPECT_GT(upright, 0.4f) << "a creature seen from above lies flat";
      EXPECT_LT(upright, 0.9f) << "a camera at the table's height hides the page";
      auto& range = upright_range.try_emplace(p.target, upright, upright).first->second;
      range = {std::min(range.first, upright), std::max(range.second, upright)};
    }
  }
  for (const auto& [target, range] : upright_range)
    std::printf("[demo] %s: seen %.0f to %.0f degrees off the page's normal\n", target.c_str(), std::asin(range.first) * 57.2958,
                std::asin(range.second) * 57.2958);
}

}  // namespace
