// A small headless world for the viewer: a recording GUI that can click a button by its
// text or set a slider, a render service that records the wireframe switch per camera,
// stand-in creatures registered under creature class names with the six public settings,
// and a scene with a camera carrying camera_cs.
#pragma once

#include <algorithm>
#include <map>
#include <unordered_map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/gui/gui.h"
#include "engine/reflect.h"
#include "engine/render/render.h"
#include "engine_headless/headless.h"
#include "viewer/camera.h"

namespace viewer::testing {

struct GuiCall {
  std::string kind;  // "box", "label", "button", "slider"
  engine::Rect rect;
  std::string text;  // slider: its value
  engine::Color tint;
  bool operator==(const GuiCall&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const GuiCall& c) {
  return os << c.kind << " (" << c.rect.x << ", " << c.rect.y << ", " << c.rect.w << ", " << c.rect.h << ") \""
            << c.text << "\" tint (" << c.tint.r << ", " << c.tint.g << ", " << c.tint.b << ", " << c.tint.a << ")";
}

// Views of the recording GUI's calls in the shape the tests compare.
inline GuiCall to_call(const engine::headless::RecordingGui::Call& c) {
  using Kind = engine::headless::RecordingGui::Kind;
  static const char* kNames[] = {"box", "label", "button", "slider"};
  std::string text = c.kind == Kind::Slider ? std::to_string(c.value) : c.text;
  return {kNames[static_cast<int>(c.kind)], c.rect, text, c.tint};
}

inline std::vector<GuiCall> pass_calls(const engine::headless::RecordingGui& gui,
                                       engine::Gui::Pass pass = engine::Gui::Pass::Repaint) {
  std::vector<GuiCall> out;
  for (const auto& c : gui.calls_in(pass)) out.push_back(to_call(c));
  return out;
}

// The text of the button at `rect` in a pass of the last frame, or "" when none was drawn.
inline std::string button_text(const engine::headless::RecordingGui& gui, engine::Rect rect,
                               engine::Gui::Pass pass = engine::Gui::Pass::Repaint) {
  for (const auto& c : gui.calls_in(pass))
    if (c.kind == engine::headless::RecordingGui::Kind::Button && c.rect == rect) return c.text;
  return {};
}

// The headless render service, noting the wireframe switch each camera was drawn with.
class RecordingRender : public engine::headless::HeadlessRenderSystem {
 public:
  std::vector<std::pair<std::string, bool>> seen;  // camera object name, wireframe while drawing
  bool after_last_camera = false;

  void render() override {
    seen.clear();
    HeadlessRenderSystem::render();
    after_last_camera = wireframe;
  }

 protected:
  void draw_camera(engine::Camera& cam, const std::vector<engine::Renderer*>& visible) override {
    seen.emplace_back(cam.game_object().name, wireframe);
    HeadlessRenderSystem::draw_camera(cam, visible);
  }
};

// Stand-in for a creature component: the six public settings, and the local scale taken
// from `scale` every frame after animation, as a creature does.
struct StandInCreature : engine::Component {
  bool AI = false;
  int BodySkin = 0;
  int EyesSkin = 0;
  int LodLevel = -1;
  float scale = 0.25f;
  std::string infos;
  void late_update() override { game_object().local_scale = engine::Vec3(scale, scale, scale); }
};

inline void register_stand_in(const std::string& class_name) {
  engine::TypeBuilder<StandInCreature>(class_name)
      .field("AI", &StandInCreature::AI)
      .field("BodySkin", &StandInCreature::BodySkin)
      .field("EyesSkin", &StandInCreature::EyesSkin)
      .field("LodLevel", &StandInCreature::LodLevel)
      .field("scale", &StandInCreature::scale)
      .read_only("infos", &StandInCreature::infos)
      .add();
}

inline engine::Json field(const engine::Component& c, std::string_view name) {
  const engine::FieldInfo* f = c.type_info() ? c.type_info()->field(name) : nullptr;
  if (!f) ADD_FAILURE() << "no field " << name;
  return f ? f->get(c) : engine::Json();
}
inline float ffield(const engine::Component& c, std::string_view name) { return field(c, name).get<float>(); }
inline int ifield(const engine::Component& c, std::string_view name) { return field(c, name).get<int>(); }
inline bool bfield(const engine::Component& c, std::string_view name) { return field(c, name).get<bool>(); }
inline std::string sfield(const engine::Component& c, std::string_view name) {
  return field(c, name).get<std::string>();
}

// Names of the objects in a traced reference or list of references.
using Names = std::vector<std::string>;
inline Names object_names(const engine::Json& refs) {
  Names out;
  if (refs.is_object()) out.push_back(refs.value("name", ""));
  if (refs.is_array())
    for (const auto& r : refs) out.push_back(r.is_object() ? r.value("name", "") : "");
  return out;
}

// Distances between floats computed through rotations.
inline void expect_near(engine::Vec3 a, engine::Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

class ViewerWorld : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    register_viewer_types();
    for (const char* name : {"galli_cs", "pachy_cs", "arge_cs", "dimo_cs", "troo_cs", "rex_cs"})
      register_stand_in(name);
  }

  void SetUp() override {
    gui_ = static_cast<engine::headless::RecordingGui*>(engine_.add_system(std::make_unique<engine::headless::RecordingGui>()));
    render_ = static_cast<RecordingRender*>(engine_.add_system(std::make_unique<RecordingRender>()));
    engine_.platform().set_screen_size(1280, 720);
    mouse_at(600);  // away from the panel's opening edge
    scene_ = std::make_unique<engine::Scene>("Viewer");
    camera_object_ = scene_->create_object("Main Camera");
    camera_object_->add_component<engine::Camera>();
  }

  // A creature object tagged "Dino" whose first child, its model, is named `model`.
  StandInCreature* add_creature(const std::string& class_name, const std::string& model,
                                engine::Vec3 position = {}, const std::string& tag = "Dino") {
    engine::GameObject* obj = scene_->create_object(model + " creature");
    obj->tag = tag;
    obj->local_position = position;
    scene_->create_object(model, obj);
    auto* c = static_cast<StandInCreature*>(obj->add_component(engine::TypeRegistry::global().create(class_name)));
    creatures_.push_back(c);
    return c;
  }

  // Adds camera_cs (optionally with `target` set as a scene would) and starts the scene.
  void start(const engine::Json& target = engine::Json::array()) {
    camera_ = camera_object_->add_component(engine::TypeRegistry::global().create("camera_cs"));
    if (!target.empty()) {
      std::unordered_map<int, engine::GameObject*> ids;
      for (size_t i = 0; i < creatures_.size(); ++i) ids[static_cast<int>(i)] = creatures_[i]->object();
      engine::LoadContext ctx{&ids, nullptr};
      ASSERT_EQ(camera_->type_info()->field("target")->set(*camera_, target, ctx), "");
    }
    engine_.set_scene(std::move(scene_));
  }

  void mouse_at(float x_pos) { engine_.input().set_mouse_position({x_pos, 300}); }
  void frame(float dt = 0.02f) { engine_.frame(dt); }
  void frames(int n, float dt = 0.02f) {
    for (int i = 0; i < n; ++i) frame(dt);
  }
  // Clicks the button that showed `text` in the last repaint pass, in this frame's repaint pass.
  void click(const std::string& text) {
    const auto* shown = gui_->find(engine::headless::RecordingGui::Kind::Button, text);
    ASSERT_TRUE(shown) << "no button \"" << text << "\" was drawn";
    gui_->click(shown->rect);
    frame();
    const auto* clicked = gui_->find(engine::headless::RecordingGui::Kind::Button, text);
    EXPECT_TRUE(clicked && clicked->result) << "\"" << text << "\" was not clicked";
  }
  void drag_scale_slider(float value) { gui_->drag_slider({100, 490, 120, 20}, value); }
  std::vector<GuiCall> repaint() const { return pass_calls(*gui_); }
  void open_panel() {
    mouse_at(2);
    frame();
  }

  engine::Engine engine_;
  engine::headless::RecordingGui* gui_ = nullptr;
  RecordingRender* render_ = nullptr;
  std::unique_ptr<engine::Scene> scene_;
  engine::GameObject* camera_object_ = nullptr;
  engine::Component* camera_ = nullptr;
  std::vector<StandInCreature*> creatures_;
};

}  // namespace viewer::testing
