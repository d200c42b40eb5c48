// Retained UI: anchored layout, drawing order and pointer or touch clicks.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine.h"
#include "engine/reflect.h"
#include "engine/gui/ui.h"

using namespace engine;

namespace {

// SetUp fixes the screen at 800 x 600, and the expected rectangles and press positions rest on
// that size unless a test sets another.
struct UiFixture : testing::Test {
  Engine engine;
  Scene* scene = nullptr;
  GameObject* canvas = nullptr;
  UiSystem* ui = nullptr;
  void SetUp() override {
    engine.platform().set_screen_size(800, 600);
    ui = static_cast<UiSystem*>(engine.add_system(std::make_unique<UiSystem>()));
    scene = engine.set_scene(std::make_unique<Scene>("t"));
    canvas = scene->create_object("Canvas");
    canvas->add_component<Canvas>();
  }
  // Anchors are fractions of the parent's rectangle with Y upwards, pos leads from the anchor to
  // the pivot, and size is added to the span between the anchors: with equal anchors it is the
  // size itself.
  GameObject* rect(GameObject* parent, Vec2 amin, Vec2 amax, Vec2 pivot, Vec2 pos, Vec2 size) {
    GameObject* o = scene->create_object("r", parent);
    auto* rt = o->add_component<RectTransform>();
    rt->anchor_min = amin;
    rt->anchor_max = amax;
    rt->pivot = pivot;
    rt->anchored_position = pos;
    rt->size_delta = size;
    return o;
  }
  // Pointer in GUI pixels (top-left origin).
  void press(Vec2 gui_px, bool down) {
    // The input system counts Y from the bottom: a GUI y of 50 becomes 550.
    engine.input().set_mouse_position({gui_px.x, 600 - gui_px.y});
    engine.input().set_mouse_button(0, down);
    // One frame per change, so the UI sees the press and the release apart.
    engine.frame(0.02f);
  }
};

TEST_F(UiFixture, AnchoredRectanglesInScreenPixels) {
  struct Case {
    Vec2 amin, amax, pivot, pos, size;
    Rect screen;
  };
  // For the banner, the anchor is at x 400 on the top edge; 100 down, and with the pivot on its
  // bottom edge, it spans 100 to 50 pixels from the top, which gives y 50. The stretched case
  // takes 800 x 600 less 20 each way, 780 x 580, and its centred pivot leaves 10 on each side.
  const Case cases[] = {
      {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {350, 275, 100, 50}},     // centred
      {{0, 1}, {0, 1}, {0, 1}, {10, -20}, {100, 50}, {10, 20, 100, 50}},                      // top-left
      {{1, 0}, {1, 0}, {1, 0}, {0, 0}, {40, 20}, {760, 580, 40, 20}},                         // bottom-right
      {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -20}, {10, 10, 780, 580}},                 // stretched, inset
      {{0.5f, 1}, {0.5f, 1}, {0.5f, 0}, {0, -100}, {200, 50}, {300, 50, 200, 50}},           // banner moved down
  };
  for (const Case& c : cases) {
    GameObject* o = rect(canvas, c.amin, c.amax, c.pivot, c.pos, c.size);
    EXPECT_EQ(o->get_component<RectTransform>()->screen_rect(engine), c.screen) << c.pos.x << "," << c.pos.y;
  }
}

TEST_F(UiFixture, NestedRectanglesAndCanvasScale) {
  GameObject* panel = rect(canvas, {0, 0}, {0, 0}, {0, 0}, {100, 100}, {200, 200});
  GameObject* child = rect(panel, {1, 1}, {1, 1}, {1, 1}, {0, 0}, {50, 50});
  // The panel spans 100 to 300 on both axes from the bottom left. The child sits in its top right
  // corner, 250 to 300, and 600 - 300 gives the y of 300 from the top.
  EXPECT_EQ(child->get_component<RectTransform>()->screen_rect(engine), (Rect{250, 300, 50, 50}));
  auto* c = canvas->get_component<Canvas>();
  c->reference_resolution = {400, 300};  // twice as small as the screen
  EXPECT_FLOAT_EQ(c->scale_factor(engine), 2);
  // Scaling by 2 puts the child's top edge at 600, the top of the screen, so y is 0.
  EXPECT_EQ(child->get_component<RectTransform>()->screen_rect(engine), (Rect{500, 0, 100, 100}));
  GameObject* orphan = scene->create_object("NoCanvas");
  // With no canvas above it, a rectangle comes out empty.
  EXPECT_EQ(orphan->add_component<RectTransform>()->screen_rect(engine), Rect{});
}

// UI units per pixel for a 1280x720 reference on screens of several shapes: matching a mix of
// width and height grows the UI with a wide screen's width too; expanding fits the reference
// inside the screen, turned for portrait screens when the canvas follows the orientation.
TEST_F(UiFixture, CanvasScaleFollowsTheScreenAsItsModeSays) {
  auto* c = canvas->get_component<Canvas>();
  c->reference_resolution = {1280, 720};
  using Mode = Canvas::ScaleMode;
  struct Case {
    Mode mode;
    bool follow;
    int w, h;
    float scale;
  };
  // At 2400 x 1080 the axes scale by 1.875 and 1.5: matching at 0.5 gives the square root of their
  // product, expanding takes the smaller. At 720 x 1280 the factors 0.5625 and 1.7778 match to 1,
  // while expanding gives 0.5625 unless the reference is turned to 720 x 1280, which gives 1.
  for (const Case k : {Case{Mode::MatchWidthOrHeight, false, 1280, 720, 1}, Case{Mode::MatchWidthOrHeight, false, 2400, 1080, std::sqrt(1.875f * 1.5f)},
                       Case{Mode::MatchWidthOrHeight, false, 720, 1280, 1}, Case{Mode::MatchWidthOrHeight, true, 720, 1280, 1},
                       Case{Mode::Expand, false, 1280, 720, 1}, Case{Mode::Expand, false, 2400, 1080, 1.5f},
                       Case{Mode::Expand, false, 1024, 768, 0.8f}, Case{Mode::Expand, false, 720, 1280, 0.5625f},
                       Case{Mode::Expand, true, 720, 1280, 1}, Case{Mode::Expand, true, 1080, 2400, 1.5f},
                       Case{Mode::Expand, true, 768, 1024, 0.8f}, Case{Mode::Expand, true, 800, 800, 0.625f},
                       Case{Mode::Expand, true, 1920, 1080, 1.5f}}) {
    SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h) + (k.mode == Mode::Expand ? " expand" : " match") +
                 (k.follow ? " following" : ""));
    engine.platform().set_screen_size(k.w, k.h);
    c->scale_mode = k.mode;
    c->follow_orientation = k.follow;
    c->match_width_or_height = 0.5f;
    EXPECT_NEAR(c->scale_factor(engine), k.scale, 1e-5f);
  }
}

TEST_F(UiFixture, DrawListOrderAndButtonTint) {
  GameObject* back = rect(canvas, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  back->add_component<Image>()->color = {0, 0, 1, 1};
  GameObject* b = rect(back, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 40});
  b->add_component<Image>();
  auto* button = b->add_component<Button>();
  GameObject* label = rect(b, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  auto* text = label->add_component<Text>();
  text->text = "Congelar ¿sí?";
  text->font_size = 20;
  GameObject* top = scene->create_object("Top");
  auto* top_canvas = top->add_component<Canvas>();
  top_canvas->sort_order = 5;
  rect(top, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {10, 10})->add_component<Image>();
  canvas->get_component<Canvas>()->sort_order = 1;

  auto items = ui->draw_list();
  // Three images and one text: the Button adds no item of its own. Within a canvas, parents come
  // before their children.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].color, (Color{0, 0, 1, 1}));
  EXPECT_EQ(items[1].kind, UiDrawItem::Kind::Image);
  EXPECT_EQ(items[2].kind, UiDrawItem::Kind::Text);
  EXPECT_EQ(items[2].text, "Congelar ¿sí?");
  EXPECT_EQ(items[2].rect, (Rect{350, 280, 100, 40}));
  EXPECT_EQ(items[3].rect, (Rect{0, 590, 10, 10}));  // the higher sort order draws last
  button->interactable = false;
  // Item 1 is the Image on the button's own object, which takes the button's tint.
  EXPECT_EQ(ui->draw_list()[1].color, button->disabled_color);
  label->set_active(false);
  EXPECT_EQ(ui->draw_list().size(), 3u);
}

TEST_F(UiFixture, PressAndReleaseOverAnInteractableButtonClicksOnce) {
  GameObject* b = rect(canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 40});
  b->add_component<Image>();
  auto* button = b->add_component<Button>();
  // The label covers the button, yet a press on it must count for the button, its parent.
  GameObject* label = rect(b, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  label->add_component<Text>()->text = "Freeze";
  int clicks = 0;
  int id = button->add_listener([&] { ++clicks; });

  press({400, 300}, true);
  EXPECT_TRUE(button->pressed());
  EXPECT_EQ(clicks, 0);
  press({400, 300}, false);
  EXPECT_EQ(clicks, 1);
  // Released elsewhere: no click.
  press({400, 300}, true);
  press({50, 50}, false);
  EXPECT_EQ(clicks, 1);
  // Not interactable: no click.
  button->interactable = false;
  press({400, 300}, true);
  press({400, 300}, false);
  EXPECT_EQ(clicks, 1);
  button->interactable = true;
  // An image on top takes the press.
  GameObject* cover = rect(canvas, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  // Added after the button, so it lies on top; it has no Button, and being half transparent does
  // not let the press through.
  cover->add_component<Image>()->color = {0, 0, 0, 0.5f};
  press({400, 300}, true);
  press({400, 300}, false);
  EXPECT_EQ(clicks, 1);
  cover->set_active(false);
  // A touch is a press too.
  engine.input().set_touches({Touch{1, {400, 300}, Touch::Phase::Began}});
  // Touch and mouse button are set together and must count as a single click: 1 becomes 2, not 3.
  // The y of 300 is mid-screen, so it is the same from either edge.
  engine.input().set_mouse_button(0, true);
  engine.frame(0.02f);
  engine.input().set_touches({Touch{1, {400, 300}, Touch::Phase::Ended}});
  engine.input().set_mouse_button(0, false);
  engine.frame(0.02f);
  EXPECT_EQ(clicks, 2);
  button->remove_listener(id);
  button->click();
  EXPECT_EQ(clicks, 2);
}

class Target : public Component {
 public:
  std::string got;
  void Go(const std::string& arg) { got += "go:" + arg + ";"; }
};

TEST_F(UiFixture, SceneClickBindingsCallRegisteredMethods) {
  TypeRegistry reg;
  TypeBuilder<Target>("Target").method("Go", &Target::Go).add(reg);
  register_ui_types(reg);
  GameObject* t = scene->create_object("T");
  auto created = reg.create("Target");
  auto* target = static_cast<Target*>(t->add_component(std::move(created)));
  auto* button = rect(canvas, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0})->add_component<Button>();
  // Plays the part of the ids in a scene file: {"ref": 7} resolves to t.
  std::unordered_map<int, GameObject*> objects{{7, t}};
  LoadContext ctx{&objects, nullptr};
  const FieldInfo* f = reg.find("Button")->field("on_click");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->set(*button, Json::parse(R"([{"target": {"ref": 7}, "method": "Go", "argument": "Lector"}])"), ctx), "");
  // set returns an error text, empty on success. A binding without a method is refused, and the
  // click below still calls Go once: the failed set leaves the earlier binding in place.
  EXPECT_NE(f->set(*button, Json::parse(R"([{"target": {"ref": 7}}])"), ctx), "");
  button->click();
  EXPECT_EQ(target->got, "go:Lector;");
}

}  // namespace
