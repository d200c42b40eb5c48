#include "physics_fixture.h"

#include "engine/gui/ui.h"

namespace physics_test {

namespace {

class PressSpy : public Component {
 public:
  int presses = 0;
  void on_mouse_down() override { ++presses; }
};

struct PressTest : PhysicsFixture {
  Camera* camera = nullptr;
  void SetUp() override {
    PhysicsFixture::SetUp();
    GameObject* cam = object("Camera", {0, 0, -10});
    cam->tag = "MainCamera";
    camera = cam->add_component<Camera>();
  }
  PressSpy* pressable(const std::string& name, Vec3 position) {
    BoxCollider* b = box(name, position, {1, 1, 1});
    return b->game_object().add_component<PressSpy>();
  }
  // Pointer goes down at `pixel` for one frame, stays down one more, then goes up.
  void press(Vec2 pixel) {
    engine.input().set_mouse_position(pixel);
    engine.input().set_mouse_button(0, true);
    engine.frame(0.02f);
    engine.frame(0.02f);
    engine.input().set_mouse_button(0, false);
    engine.frame(0.02f);
  }
  Vec2 pixel_of(Vec3 world) {
    Vec3 p = camera->world_to_screen_point(engine, world);
    return {p.x, p.y};
  }
};

TEST_F(PressTest, NearestColliderUnderThePointerGetsTheCall) {
  PressSpy* near_box = pressable("Near", {0, 0, 0});
  PressSpy* far_box = pressable("Far", {0, 0, 5});
  PressSpy* side = pressable("Side", {3, 0, 0});
  engine.frame(0.02f);

  press(pixel_of({0, 0, 0}));
  EXPECT_EQ(near_box->presses, 1) << "once per press, not while held";
  EXPECT_EQ(far_box->presses, 0) << "hidden behind the near box";
  EXPECT_EQ(side->presses, 0);

  press(pixel_of({3, 0, 0}));
  EXPECT_EQ(side->presses, 1);

  press(pixel_of({-3, 3, 0}));  // empty space
  EXPECT_EQ(near_box->presses + far_box->presses + side->presses, 2);
}

TEST_F(PressTest, TouchPressesToo) {
  PressSpy* target = pressable("Target", {0, 0, 0});
  engine.frame(0.02f);
  engine.input().set_touches({Touch{1, pixel_of({0, 0, 0}), Touch::Phase::Began}});
  engine.frame(0.02f);
  EXPECT_EQ(target->presses, 1);
}

TEST_F(PressTest, DisabledColliderOrComponentIsNotPressed) {
  PressSpy* front = pressable("Front", {0, 0, 0});
  PressSpy* back = pressable("Back", {0, 0, 5});
  engine.frame(0.02f);
  front->game_object().get_component<BoxCollider>()->set_enabled(false);
  press(pixel_of({0, 0, 0}));
  EXPECT_EQ(front->presses, 0);
  EXPECT_EQ(back->presses, 1) << "the press goes through to the next collider";
  back->set_enabled(false);
  press(pixel_of({0, 0, 0}));
  EXPECT_EQ(back->presses, 1);
}

TEST_F(PressTest, NoCameraNoPress) {
  PressSpy* target = pressable("Target", {0, 0, 0});
  Vec2 centre = pixel_of({0, 0, 0});
  engine.destroy(&camera->game_object());
  engine.frame(0.02f);
  press(centre);
  EXPECT_EQ(target->presses, 0);
}

// A UI graphic that takes pointer presses hides the scene behind it, as it does for a person:
// the press stops at the UI. Graphics that take no presses, hidden ones and ones elsewhere on
// the screen let it through.
TEST_F(PressTest, UiThatTakesPressesKeepsThemFromTheCollidersBehindIt) {
  engine.add_system(std::make_unique<UiSystem>());
  engine.platform().set_screen_size(640, 360);
  PressSpy* target = pressable("Target", {0, 0, 0});
  GameObject* canvas = object("Canvas", {0, 0, 0});
  canvas->add_component<Canvas>();
  // A panel over the screen's left half; the box sits in the middle, so it lies under the panel.
  GameObject* panel = scene->create_object("Panel", canvas);
  auto* rt = panel->add_component<RectTransform>();
  rt->anchor_min = {0, 0};
  rt->anchor_max = {0.5f, 1};
  rt->size_delta = {40, 0};  // reaches 20 units past the middle
  Image* image = panel->add_component<Image>();
  image->color = {0, 0, 0, 0};  // invisible, but it still takes presses
  engine.frame(0.02f);
  const Vec2 box = pixel_of({0, 0, 0});

  struct Case {
    const char* what;
    bool raycast_target, image_enabled, panel_active;
    Vec2 anchor_max;
    int presses;  // reaching the box
  };
  for (const Case c : {Case{"a panel over the box", true, true, true, {0.5f, 1}, 0},
                       Case{"a panel that takes no presses", false, true, true, {0.5f, 1}, 1},
                       Case{"a disabled image", true, false, true, {0.5f, 1}, 1},
                       Case{"a hidden panel", true, true, false, {0.5f, 1}, 1},
                       Case{"a panel beside the box", true, true, true, {0.25f, 1}, 1}}) {
    SCOPED_TRACE(c.what);
    image->raycast_target = c.raycast_target;
    image->set_enabled(c.image_enabled);
    panel->set_active(c.panel_active);
    rt->anchor_max = c.anchor_max;
    const int before = target->presses;
    press(box);
    EXPECT_EQ(target->presses - before, c.presses);
  }

  // A touch is kept from the scene the same way.
  image->raycast_target = true;
  image->set_enabled(true);
  panel->set_active(true);
  rt->anchor_max = {0.5f, 1};
  const int before = target->presses;
  engine.input().set_touches({Touch{1, box, Touch::Phase::Began}});
  engine.frame(0.02f);
  engine.input().set_touches({});
  engine.frame(0.02f);
  EXPECT_EQ(target->presses, before);
}

}  // namespace

}  // namespace physics_test
