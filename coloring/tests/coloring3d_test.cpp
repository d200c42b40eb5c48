// Coloring3D headless: corner rows, the live update, freeze and thaw, clean-up, bad scene data.
#include <gtest/gtest.h>

#include <cctype>
#include <vector>

#include "fixture.h"

using namespace coloring;
using namespace coloring::testing;
using engine::Mat4;
using engine::Quat;
using engine::Vec3;

namespace {

// The position is compared with a tolerance because rotating and scaling round; the last column
// must be exactly 1.
void expect_row(const Mat4& m, int row, Vec3 p) {
  EXPECT_NEAR(m.at(row, 0), p.x, 1e-5f) << "row " << row;
  EXPECT_NEAR(m.at(row, 1), p.y, 1e-5f) << "row " << row;
  EXPECT_NEAR(m.at(row, 2), p.z, 1e-5f) << "row " << row;
  EXPECT_EQ(m.at(row, 3), 1.0f) << "row " << row;
}

struct CornerCase {
  const char* what;
  float aspect;
  Mat4 transform;
  std::array<Vec3, 4> rows;
};

TEST(CornerRows, RowsAreTheWorldCornersInTheOrderTopLeftBottomLeftTopRightBottomRight) {
  // Half the page's height: a page 1 wide at aspect 0.75 is 1 / 0.75 = 4/3 high, so its corners
  // lie 2/3 above and below the middle.
  const float h = 2.0f / 3.0f;  // aspect 0.75
  // Traced for the top-left corner: the turn takes (-0.5, 0.5, 0) to (0, 0.5, 0.5), and adding (1,
  // 2, 3) gives (1, 2.5, 3.5).
  const Mat4 turned = Mat4::trs({1, 2, 3}, Quat::euler(0, 90, 0), Vec3::one());
  const CornerCase cases[] = {
      {"square target", 1, Mat4::identity(), {Vec3{-0.5f, 0.5f, 0}, {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}}},
      {"portrait target", 0.75f, Mat4::identity(), {Vec3{-0.5f, h, 0}, {-0.5f, -h, 0}, {0.5f, h, 0}, {0.5f, -h, 0}}},
      {"scaled by 2", 0.75f, Mat4::scaling({2, 2, 2}), {Vec3{-1, 2 * h, 0}, {-1, -2 * h, 0}, {1, 2 * h, 0}, {1, -2 * h, 0}}},
      // Turned 90 degrees about Y: local +X points along world -Z.
      {"moved and turned", 1, turned, {Vec3{1, 2.5f, 3.5f}, {1, 1.5f, 3.5f}, {1, 2.5f, 2.5f}, {1, 1.5f, 2.5f}}},
  };
  for (const CornerCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Mat4 m = corner_rows(c.transform, c.aspect);
    for (int i = 0; i < 4; ++i) expect_row(m, i, c.rows[i]);
  }
}

// The target is loaded and an image is there, so the missing first found event is the only thing
// left that can keep the material empty.
TEST_F(ColoringFixture, NothingReachesTheMaterialBeforeThePageIsFirstFound) {
  load_target();
  camera_renderer->replace_texture(camera_image(8, 6, 100));
  Coloring3D* c = add_coloring();
  ASSERT_TRUE(c->wired());
  button->click();  // ignored while the page was never found
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_FALSE(c->freezed.has_value());
  EXPECT_EQ(label->text, "(scene label)");
  EXPECT_TRUE(material().matrices.empty());
  EXPECT_EQ(material().textures.count("_MainTex"), 0u);
  EXPECT_FALSE(c->freezedTexture);
}

TEST_F(ColoringFixture, LiveUpdateWritesCornersCameraMatricesAndTheCameraImageEveryFrame) {
  engine.prefs().set_string("Language", "Spanish");  // the labels stay English
  // 1200 by 1600 gives the aspect ratio 0.75 that the expected corner rows below are computed
  // with.
  load_target(1200, 1600);
  Coloring3D* c = add_coloring();
  target->set_tracked(true);
  EXPECT_EQ(c->freezed, std::optional<bool>(false));
  EXPECT_EQ(label->text, "Freeze");
  EXPECT_TRUE(button->interactable);

  frame();  // no camera image delivered yet: "_MainTex" is none
  // Presence is checked first: operator[] on a missing key would insert a null texture, and the
  // next line would pass without any write.
  ASSERT_EQ(material().textures.count("_MainTex"), 1u);
  EXPECT_EQ(material().textures["_MainTex"], nullptr);

  auto image = camera_image(32, 24, 50);
  camera_renderer->replace_texture(image);
  EXPECT_EQ(c->renderTexture, image);
  // Two places, so that values written once and then kept would fail in the second round.
  for (Vec3 where : {Vec3{0, 0, 0}, Vec3{0.3f, -0.2f, 1.5f}}) {
    page->local_position = where;
    page->local_rotation = Quat::euler(-60, 10, 5);
    camera_object->local_position = where + Vec3{0.1f, 0.4f, -2};
    frame();
    const Mat4 expected = corner_rows(page->local_to_world(), 0.75f);
    EXPECT_EQ(material().matrices["_UvPints"], expected);
    EXPECT_EQ(material().matrices["_RenderingViewMatrix"], camera->world_to_camera());
    EXPECT_EQ(material().matrices["_RenderingProjectMatrix"], camera->gpu_projection(engine, false));
    EXPECT_EQ(material().textures["_MainTex"], image);
  }
  // A replaced camera image is picked up by the next frame.
  auto bigger = camera_image(64, 48, 50);
  camera_renderer->replace_texture(bigger);
  frame();
  EXPECT_EQ(material().textures["_MainTex"], bigger);
}

// The image comes before the component here; the request made at set-up has to deliver it at once,
// with no frame in between.
TEST_F(ColoringFixture, TextureThatAlreadyExistsIsHandedOverAtSetUp) {
  auto image = camera_image(16, 12, 80);
  camera_renderer->replace_texture(image);
  Coloring3D* c = add_coloring();
  EXPECT_EQ(c->renderTexture, image);
}

// The corners need the loaded target's aspect ratio. Without it the component still goes live but
// writes nothing, and the first frame after loading catches up.
TEST_F(ColoringFixture, NoLoadedTargetKeepsTheLiveUpdateIdle) {
  Coloring3D* c = add_coloring();
  target->set_tracked(true);
  frame();
  EXPECT_EQ(c->freezed, std::optional<bool>(false));
  EXPECT_TRUE(material().matrices.empty());
  load_target();
  frame();
  EXPECT_TRUE(has_matrix("_UvPints"));
}

TEST_F(ColoringFixture, FreezeKeepsTheLastLiveValuesAndACopyOfTheImageThawFollowsAgain) {
  load_target();
  auto image = camera_image(20, 10, 120);
  camera_renderer->replace_texture(image);
  Coloring3D* c = add_coloring();
  target->set_tracked(true);
  frame();
  // Taken by value before the freeze, to compare with once the page and the camera have moved.
  const Mat4 corners = material().matrices["_UvPints"];
  const Mat4 view = material().matrices["_RenderingViewMatrix"];

  button->click();
  EXPECT_EQ(c->freezed, std::optional<bool>(true));
  EXPECT_EQ(label->text, "Thaw");
  ASSERT_TRUE(c->freezedTexture);
  // Another object with the same pixels: sharing the camera's texture would let later images
  // through.
  EXPECT_NE(c->freezedTexture, image);
  EXPECT_EQ(c->freezedTexture->width, 20);
  EXPECT_EQ(c->freezedTexture->height, 10);
  EXPECT_FALSE(c->freezedTexture->has_depth);
  EXPECT_EQ(c->freezedTexture->rgba, image->rgba);  // copied by the render service
  EXPECT_EQ(material().textures["_MainTex"], c->freezedTexture);

  // The page, the camera and the image change: nothing of it reaches the material.
  page->local_position = {0.5f, 0.1f, 0.3f};
  camera_object->local_position = {1, 1, -3};
  // Overwrites the live image's pixels in place; a freeze that merely shared them would now show
  // 10 instead of 120.
  std::fill(image->rgba.begin(), image->rgba.end(), 10);
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(material().matrices["_UvPints"], corners);
  EXPECT_EQ(material().matrices["_RenderingViewMatrix"], view);
  EXPECT_EQ(material().textures["_MainTex"], c->freezedTexture);
  EXPECT_EQ(c->freezedTexture->rgba[0], 120);

  // A weak pointer sees the copy go without prolonging its life. It is checked only after a frame,
  // since the material may hold the copy until the live update puts the camera image back.
  std::weak_ptr<engine::RenderTexture> copy = c->freezedTexture;
  button->click();
  EXPECT_EQ(c->freezed, std::optional<bool>(false));
  EXPECT_EQ(label->text, "Freeze");
  EXPECT_FALSE(c->freezedTexture);
  frame();
  EXPECT_TRUE(copy.expired());
  EXPECT_EQ(material().textures["_MainTex"], image);
  EXPECT_EQ(material().matrices["_UvPints"], corner_rows(page->local_to_world(), target->loaded_target()->aspect_ratio()));
  EXPECT_EQ(material().matrices["_RenderingViewMatrix"], camera->world_to_camera());
}

TEST_F(ColoringFixture, LosingThePageMovesOnlyTheButton) {
  load_target();
  camera_renderer->replace_texture(camera_image(8, 8, 1));
  Coloring3D* c = add_coloring();
  target->set_tracked(true);
  button->click();
  // Tracking and freezing are independent: neither the lost event nor the found event that follows
  // may turn a frozen page live or drop its copy.
  target->set_tracked(false);
  EXPECT_FALSE(button->interactable);
  EXPECT_EQ(c->freezed, std::optional<bool>(true));
  button->click();  // not interactable: no click reaches the component
  EXPECT_EQ(c->freezed, std::optional<bool>(true));
  EXPECT_TRUE(c->freezedTexture);
  target->set_tracked(true);
  EXPECT_EQ(c->freezed, std::optional<bool>(true));
  EXPECT_EQ(label->text, "Thaw");
  EXPECT_TRUE(button->interactable);
}

TEST_F(ColoringFixture, LostWhileWaitingChangesOnlyTheButton) {
  load_target();
  Coloring3D* c = add_coloring();
  // Set by hand so that the lost handler has something to switch off. The handler is called
  // directly because a target that was not tracked raises no lost event.
  button->interactable = true;
  c->OnTargetLost();
  EXPECT_FALSE(button->interactable);
  EXPECT_FALSE(c->freezed.has_value());
  EXPECT_EQ(label->text, "(scene label)");
}

TEST_F(ColoringFixture, RepeatedClicksNeverHoldMoreThanOneCopy) {
  load_target();
  camera_renderer->replace_texture(camera_image(8, 8, 9));
  Coloring3D* c = add_coloring();
  target->set_tracked(true);
  // Weak references, so the test itself keeps no copy alive.
  std::vector<std::weak_ptr<engine::RenderTexture>> copies;
  auto alive = [&] {
    // A copy counts as gone once its object is destroyed or marked released, because a pointer to
    // it may outlive the release.
    int n = 0;
    for (auto& w : copies)
      if (auto t = w.lock(); t && !t->released) ++n;
    return n;
  };
  for (int click = 1; click <= 5; ++click) {
    button->click();
    frame();
    if (c->freezedTexture) copies.push_back(c->freezedTexture);
    // Odd clicks freeze and even ones thaw, so the expected count is 1 after clicks 1, 3 and 5 and
    // 0 after 2 and 4.
    EXPECT_EQ(alive(), click % 2) << "after click " << click;
  }
  EXPECT_EQ(copies.size(), 3u);  // clicks 1, 3 and 5 each made a fresh copy
  // The sequence ends frozen, so the last copy is still alive and must not be the one from the
  // first click.
  EXPECT_NE(copies[0].lock(), copies[2].lock());
}

TEST_F(ColoringFixture, FreezingWithoutACameraImageMakesNoCopy) {
  load_target();
  Coloring3D* c = add_coloring();
  target->set_tracked(true);
  // One live frame puts "_MainTex" into the material with no texture; the freeze then has to leave
  // it that way.
  frame();
  button->click();
  EXPECT_EQ(c->freezed, std::optional<bool>(true));
  EXPECT_FALSE(c->freezedTexture);
  ASSERT_EQ(material().textures.count("_MainTex"), 1u);
  EXPECT_EQ(material().textures["_MainTex"], nullptr);
}

TEST_F(ColoringFixture, DestroyingTheComponentReleasesTheCopyAndWithdrawsEverySubscription) {
  load_target();
  camera_renderer->replace_texture(camera_image(8, 8, 9));
  Coloring3D* c = add_coloring();
  target->set_tracked(true);
  button->click();
  std::weak_ptr<engine::RenderTexture> copy = c->freezedTexture;
  ASSERT_FALSE(copy.expired());
  // Shows that a subscription existed, so the zero after the destruction means it was withdrawn.
  EXPECT_EQ(target->target_found.size(), 1u);
  engine.destroy(c);
  frame();
  auto held = copy.lock();
  // Either the object is gone or its contents are released; the material may still hold the
  // pointer.
  EXPECT_TRUE(!held || held->released);
  EXPECT_EQ(target->target_found.size(), 0u);
  EXPECT_EQ(target->target_lost.size(), 0u);
  // Events, clicks and new images after the component is gone reach nothing.
  target->set_tracked(false);
  target->set_tracked(true);
  button->click();
  camera_renderer->replace_texture(camera_image(4, 4, 1));
  frame();
}

TEST_F(ColoringFixture, TheWholeSceneGoingAwayWhileFrozenReleasesTheCopy) {
  load_target();
  camera_renderer->replace_texture(camera_image(8, 8, 9));
  Coloring3D* c = add_coloring();
  target->set_tracked(true);
  button->click();
  std::weak_ptr<engine::RenderTexture> copy = c->freezedTexture;
  // No single destroy and no frame afterwards: the material goes with its scene, so here the copy
  // itself must be gone at once, not merely marked released.
  engine.set_scene(std::make_unique<engine::Scene>("Next"));
  EXPECT_TRUE(copy.expired());
}

// ---- the paper's color ----

// Paper points round the page's margin, as the generated coloring materials carry them (rows
// of u, v, u, v), not symmetric: a page seen mirrored would give other counts on each side.
const std::array<engine::Vec2, 8> kPaper = {engine::Vec2{0.1f, 0.9f}, {0.25f, 0.9f}, {0.9f, 0.9f}, {0.9f, 0.65f},
                                            {0.9f, 0.1f}, {0.5f, 0.2f}, {0.1f, 0.1f}, {0.1f, 0.6f}};
constexpr float kSplitU = 0.7f;  // five points left of it, three right of it (four and four mirrored)
constexpr float kSplitV = 0.5f;  // five points above it, three below it (mirrored: three and five)
constexpr int kFrameW = 640, kFrameH = 360;  // wider than the 320 x 240 viewport: the crop cuts its sides

using Rgb = std::array<uint8_t, 3>;
constexpr Rgb kWarmPaper = {230, 190, 140};
constexpr Rgb kBlueish = {150, 200, 240};  // as bright, another hue
// Each channel lies below three quarters of either paper's, such as 60 against 0.75 * 230 = 172
// for red, so these points fall out of the average.
constexpr Rgb kFinger = {60, 40, 35};
// 15 of 255 is about 6 % of full scale, under the 8 % limit for an estimate.
constexpr Rgb kNight = {15, 15, 15};

// Gives the material the paper points and the white-balance switch before the component is added,
// then leaves the page tracked and live, so a test only has to show a frame, run it and read
// paper().
struct PaperFixture : ColoringFixture {
  Coloring3D* c = nullptr;

  void SetUp() override {
    ColoringFixture::SetUp();
    engine::Mat4 rows;
    // Two points share a row, so point i goes to row i / 2 from column 0 or 2: point 5 fills
    // columns 2 and 3 of row 2.
    for (int i = 0; i < 8; ++i) rows.at(i / 2, (i % 2) * 2) = kPaper[i].x, rows.at(i / 2, (i % 2) * 2 + 1) = kPaper[i].y;
    renderer->materials[0]->set_matrix("_PaperPoints", rows);
    renderer->materials[0]->set_float("_WhiteBalance", 1);
    load_target();
    c = add_coloring();
    target->set_tracked(true);
  }

  // A camera frame that shows `near` where the viewport shows the page left of kSplitU (split
  // 'u') or above kSplitV (split 'v'), and everything else on that side; `far` elsewhere.
  void show_split_frame(Rgb near, Rgb far, char split = 'u') {
    // Half the page's height in its own frame, whose origin is the middle: v = 0.5 becomes y = 0,
    // and u = 0.7 becomes x = 0.2.
    const float h = 0.5f / target->loaded_target()->aspect_ratio();
    const Vec3 at = camera->world_to_screen_point(
        engine, page->transform_point(split == 'u' ? Vec3{kSplitU - 0.5f, 0, 0} : Vec3{0, (2 * kSplitV - 1) * h, 0}));
    const engine::Rect crop = engine::aspect_fill_crop(kFrameW, kFrameH, 320, 240);
    // Screen y runs up while the frame's rows run down, hence 1 - y / 240. Cropped to 4:3, the 360
    // rows keep 480 of the 640 columns, so screen x 160 lands 240 pixels right of crop.x.
    const float split_x = crop.x + at.x / 320 * crop.w, split_y = crop.y + (1 - at.y / 240) * crop.h;  // frame pixels
    tracking::RgbaImage image{kFrameW, kFrameH, std::vector<uint8_t>(static_cast<size_t>(kFrameW) * kFrameH * 4, 255)};
    for (int y = 0; y < kFrameH; ++y)
      for (int x = 0; x < kFrameW; ++x) {
        // A pixel belongs to the side its centre lies on.
        const bool on_near_side = split == 'u' ? x + 0.5f < split_x : y + 0.5f < split_y;
        const Rgb& rgb = on_near_side ? near : far;
        // Three bytes per pixel are written; alpha keeps the 255 the image was filled with.
        std::copy(rgb.begin(), rgb.end(), &image.rgba[(static_cast<size_t>(y) * kFrameW + x) * 4]);
      }
    show_camera_frame(std::move(image));
  }

  // at throws when no color was written, where operator[] would quietly add a default one.
  engine::Color paper() { return material().colors.at("_PaperColor"); }
};

// The mean weighted by point counts, scaled to 0..1: five warm and three blueish points give red
// (5 * 230 + 3 * 150) / (8 * 255) = 0.784.
engine::Color mean_of(std::initializer_list<std::pair<int, Rgb>> parts) {
  float sum[3] = {}, n = 0;
  for (const auto& [count, rgb] : parts) {
    for (int k = 0; k < 3; ++k) sum[k] += count * rgb[k] / 255.0f;
    n += count;
  }
  return {sum[0] / n, sum[1] / n, sum[2] / n, 1};
}

void expect_color(const engine::Color& got, const engine::Color& want) {
  EXPECT_NEAR(got.r, want.r, 1e-3f);
  EXPECT_NEAR(got.g, want.g, 1e-3f);
  EXPECT_NEAR(got.b, want.b, 1e-3f);
}

// Frame after frame on the same page: what the camera shows at the paper points, and the
// paper color the live update writes from it.
TEST_F(PaperFixture, TheLiveUpdateWritesThePaperColorSeenAtThePaperPoints) {
  struct Step {
    const char* what;
    Rgb near, far;
    char split;
    Vec3 page_at;
    float balance;
    engine::Color want;
  };
  // The step that uses far_aside shows one color on both sides, so it does not matter where the
  // split falls for a page out of view.
  const Vec3 centre{0, 0, 0}, far_aside{40, 0, 0};
  // The order matters: one component runs through all the steps, and those that give no estimate
  // expect the color left by the steps before them.
  const Step steps[] = {
      {"two bright papers left and right: every point counts", kWarmPaper, kBlueish, 'u', centre, 1,
       mean_of({{5, kWarmPaper}, {3, kBlueish}})},
      {"two bright papers above and below", kBlueish, kWarmPaper, 'v', centre, 1, mean_of({{5, kBlueish}, {3, kWarmPaper}})},
      {"fingers over three points: left out", kWarmPaper, kFinger, 'u', centre, 1, mean_of({{5, kWarmPaper}})},
      {"too dark to tell: the last estimate stays", kNight, kNight, 'u', centre, 1, mean_of({{5, kWarmPaper}})},
      {"the page out of the camera image: the last estimate stays", kBlueish, kBlueish, 'u', far_aside, 1,
       mean_of({{5, kWarmPaper}})},
      {"white balance off: white", kWarmPaper, kBlueish, 'u', centre, 0, engine::Color::white()},
      {"on again", kBlueish, kFinger, 'v', centre, 1, mean_of({{5, kBlueish}})},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // Moved before the frame is built, because show_split_frame projects the page from where it
    // stands at that moment.
    page->local_position = s.page_at;
    // The material keeps the switch between steps, so each sets it, also to turn it on again after
    // the step with 0.
    material().set_float("_WhiteBalance", s.balance);
    show_split_frame(s.near, s.far, s.split);
    frame();
    expect_color(paper(), s.want);
  }
}

TEST_F(PaperFixture, FrozenThePaperColorKeepsItsLastLiveValue) {
  show_split_frame(kWarmPaper, kWarmPaper);
  frame();
  button->click();  // freeze
  // Another color arrives while frozen; an estimate still running would take it over in the first
  // of the three frames.
  show_split_frame(kBlueish, kBlueish);
  for (int i = 0; i < 3; ++i) frame();
  expect_color(paper(), mean_of({{1, kWarmPaper}}));
  button->click();  // thaw
  // The blueish image is still the current one, so a single live frame is enough to follow it.
  frame();
  expect_color(paper(), mean_of({{1, kBlueish}}));
}

TEST_F(ColoringFixture, AMaterialWithoutPaperPointsGetsNoPaperColor) {
  load_target();
  add_coloring();
  target->set_tracked(true);
  show_camera_frame({32, 24, std::vector<uint8_t>(32 * 24 * 4, 200)});
  frame();
  // Proves that the live update ran, so the absent color below is not just the sign of an idle
  // component.
  EXPECT_TRUE(has_matrix("_UvPints"));
  EXPECT_EQ(material().colors.count("_PaperColor"), 0u);
}

// ---- scene data the component needs ----

struct BadScene {
  const char* what;
  // A lambda without captures converts to this plain pointer; each row's breaks one thing in the
  // finished fixture before the component is added.
  void (*spoil)(ColoringFixture&);
  const char* object;   // the object the log line names
  const char* message;  // part of the line
};

const BadScene kBadScenes[] = {
    {"no mesh renderer", [](ColoringFixture& f) { f.model = f.scene->create_object("Bare", f.page); }, "Page/Bare",
     "no mesh renderer"},
    {"no image-target ancestor", [](ColoringFixture& f) { f.model->set_parent(nullptr); }, "Model",
     "no image-target controller"},
    {"button without a Text child", [](ColoringFixture& f) { f.label->game_object().name = "Label"; }, "Page/Model",
     "no child \"Text\""},
    {"no button", [](ColoringFixture& f) { f.button = nullptr; }, "Page/Model", "no ButtonChange"},
};

struct MissingSceneData : ColoringFixture, ::testing::WithParamInterface<BadScene> {};

TEST_P(MissingSceneData, LeavesTheComponentIdleWithOneLogLineNamingTheObject) {
  const BadScene& bad = GetParam();
  load_target();
  camera_renderer->replace_texture(camera_image(8, 8, 9));
  bad.spoil(*this);
  // Counted after the spoiling, so that only lines logged from the set-up on are measured.
  const size_t lines = engine.log().recent().size();
  Coloring3D* c = add_coloring();
  EXPECT_FALSE(c->wired());
  ASSERT_EQ(engine.log().recent().size(), lines + 1);
  const std::string& line = engine.log().recent().back();
  // rfind with position 0 tests for a prefix: the line has to begin with the object's path.
  EXPECT_EQ(line.rfind(bad.object, 0), 0u) << line;
  EXPECT_NE(line.find(bad.message), std::string::npos) << line;
  target->set_tracked(true);
  // The row without a button has set the fixture's pointer to null.
  if (button) button->click();
  frame();
  frame();
  EXPECT_FALSE(c->freezed.has_value());
  EXPECT_FALSE(c->freezedTexture);
  EXPECT_EQ(label->text, "(scene label)");
  // A component that gives up at set-up must not leave a listener behind.
  EXPECT_EQ(target->target_found.size(), 0u);
  // The bare object has no renderer, so the material is checked in the other rows only.
  if (auto* r = c->game_object().get_component<engine::MeshRenderer>()) {
    EXPECT_TRUE(r->materials[0]->matrices.empty());
  }
  EXPECT_EQ(engine.log().recent().size(), lines + 1);  // once, at set-up
  // The clean-up must also cope with subscriptions that were not made.
  engine.destroy(c);
  frame();
}

INSTANTIATE_TEST_SUITE_P(Coloring3D, MissingSceneData, ::testing::ValuesIn(kBadScenes),
                         [](const ::testing::TestParamInfo<BadScene>& i) {
                           // GoogleTest allows no spaces in parameter names, so "no mesh renderer"
                           // becomes nomeshrenderer; the names must stay distinct after this.
                           std::string n;
                           for (const char* p = i.param.what; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
                           return n;
                         });

}  // namespace
