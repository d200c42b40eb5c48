// The AR scene "Lector" as the app runs it, with a scripted camera behind the tracking system:
// demo-colored pages in front of the camera, the page poses the tracker would report. Several
// pages in view carry their own creatures in their own colors; the creatures walk about and
// stay on their pages; the freeze button wakes up with the first page; a snapshot lands in the
// pictures folder; a camera that stops gets the banner; bad scene data is named in the log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "coloring/coloring3d.h"
#include "coloring/snapshot.h"
#include "coloring/tests/render_support.h"
#include "engine/anim/animator.h"
#include "engine/gui/ui.h"
#include "engine/render/render.h"
#include "engine_gl/gl.h"
#include "runtime.h"
#include "shell/alert.h"
#include "tracking/ar.h"
#include "tracking/tracking_system.h"

namespace {

namespace fs = std::filesystem;
using coloring::testing::PosedPage;
using engine::Quat;
using engine::Vec3;

// Every picture here has this size: the render target, the scripted camera's lens and the pixel
// indexes. The color test also splits the width at 240 to tell the two creatures apart, so a new
// size must keep the pages on their own halves.
constexpr int kW = 480, kH = 270;

// Frames played forwards and backwards, so a short clip runs as long as the test needs; with
// `frames_before_end` set, the camera stops delivering after that many.
class ScriptedCamera : public tracking::CameraSource {
 public:
  ScriptedCamera(std::shared_ptr<const std::vector<tracking::CameraFrame>> clip, long frames_before_end)
      : clip_(std::move(clip)), end_(frames_before_end) {}
  // Hands out the frame for the current count and advances it. Once the limit is reached the count
  // stands still, so each further call fails again with the same error text.
  std::optional<tracking::CameraFrame> next() override {
    if (end_ >= 0 && n_ >= end_) {
      last_error_ = "the camera stopped sending frames";
      return std::nullopt;
    }
    // A copy, because the clip is shared and const. The picture repeats, but index and time are
    // overwritten so that they keep growing, as a live camera's would; the tracking lambda in
    // LectorRun::start also finds its observation through this index.
    tracking::CameraFrame f = (*clip_)[index(n_, clip_->size())];
    f.index = n_;
    f.time = n_ / 30.0;
    ++n_;
    return f;
  }
  std::string describe() const override { return "scripted camera"; }
  // Maps an endless frame count onto the clip, forwards then backwards, without showing either end
  // twice in a row. With 4 frames the period is 6 and the result runs 0, 1, 2, 3, 2, 1, 0; n = 4
  // gives 6 - 4 = 2. A single frame has period 0 and always yields 0. The clip must not be empty,
  // and n must not be negative.
  static size_t index(long n, size_t size) {
    const long period = 2 * static_cast<long>(size) - 2;
    const long k = period > 0 ? n % period : 0;
    return static_cast<size_t>(k < static_cast<long>(size) ? k : period - k);
  }

 private:
  std::shared_ptr<const std::vector<tracking::CameraFrame>> clip_;
  // Number of frames to deliver before failing; a negative value means no limit.
  long end_;
  long n_ = 0;
};

// One page of the recorded clip. The target must equal a lower-case name from
// LectorRun::all_targets and the scene's "Page <target>" object, since page() and creature() build
// their paths from it.
struct PageInClip {
  std::string target;     // "rap"
  std::string demo;       // asset path of the colored page the camera sees
  Vec3 position, euler;   // in the camera's frame
};

// Two pages on a table below the camera, seen from about 40 degrees above it.
const std::vector<PageInClip> kTwoPages = {
    {"rap", "pages/rap_demo1.png", {-0.58f, -0.28f, 1.9f}, {50, 8, 0}},
    {"anky", "pages/anky_demo2.png", {0.6f, -0.3f, 2.0f}, {50, -6, 0}},
};

// Runs the real scene on an engine whose tracking system gets prepared pictures and the poses they
// were drawn from. Call start() once, before anything else; the accessors need its engine and
// scene. The engine owns the tracking system, so the raw pointer is good for as long as the engine
// lives.
class LectorRun {
 public:
  // `clip` frames (`sway` page widths of slow motion), `ss` samples per pixel; `frames_before_end`
  // -1 for a camera that never stops.
  bool start(app::Display display, int clip, float sway, int ss, long frames_before_end = -1,
             const char* language = "Spanish") {
    app::RuntimeOptions o;
    o.display = display;
    o.width = kW;
    o.height = kH;
    e = app::make_engine(o);
    // Set before the scene loads, because the tests compare banner texts word for word: "Foto
    // guardada" under the Spanish default, English where a test asks for it.
    e->prefs().set_string("Language", language);
    // False tells the offscreen tests to skip on a machine without a GL renderer. Headless runs
    // draw nothing and pass this check.
    if (display != app::Display::Headless && !e->system<engine::gl::GlRenderSystem>()) return false;
    record_clip(clip, sway, ss);
    // The recorded vectors move into shared, constant storage that the two lambdas below keep
    // alive, so camera and tracker read the same data without copying the images and clip_ and
    // seen_ are spent afterwards.
    auto frames = std::make_shared<const std::vector<tracking::CameraFrame>>(std::move(clip_));
    auto seen = std::make_shared<const std::vector<std::vector<tracking::PageObservation>>>(std::move(seen_));
    // The tracker is told about all species although the clip shows two, so the other pages exist
    // as targets that are simply not seen; the first test checks this with "rex".
    std::vector<tracking::TargetInfo> targets = all_targets();
    tracking::TrackingOptions options;
    // Lockstep takes one camera frame per engine frame, which ties the frame counts in the tests
    // to positions in the clip.
    options.lockstep = true;
    tracking = static_cast<tracking::TrackingSystem*>(e->add_system(std::make_unique<tracking::TrackingSystem>(
        [frames, frames_before_end](const tracking::ThreadLog&) -> engine::Result<std::unique_ptr<tracking::CameraSource>> {
          return std::unique_ptr<tracking::CameraSource>(std::make_unique<ScriptedCamera>(frames, frames_before_end));
        },
        [seen, targets](const tracking::ThreadLog&) {
          tracking::Tracker t;
          t.targets = targets;
          // No image recognition happens here: the frame's index goes through the same
          // back-and-forth mapping as the camera's, which returns the poses that exact picture was
          // drawn with. This holds because both vectors have equal length.
          t.track = [seen](const tracking::CameraFrame& f) { return (*seen)[ScriptedCamera::index(f.index, seen->size())]; };
          return t;
        },
        options)));
    auto file = e->assets().resolve("scenes/lector.json");
    EXPECT_TRUE(file) << file.error();
    if (!file) return false;
    e->load_scene_file(*file, "Lector");
    auto loaded = e->load_scene_now();
    EXPECT_TRUE(loaded) << loaded.error();
    return true;
  }

  void frames(int n) {
    // One thirtieth of a second per step matches the time stamps of ScriptedCamera, so 30 calls
    // are one second for the creatures and for the camera alike.
    for (int i = 0; i < n; ++i) e->frame(1.0f / 30);
  }

  engine::GameObject* find(const std::string& path) { return e->scene()->find(path); }
  tracking::ImageTargetController* page(const std::string& target) {
    engine::GameObject* o = find("Pages/Page " + target);
    return o ? o->get_component<tracking::ImageTargetController>() : nullptr;
  }
  // The creature is the first child of the page's stage. Null if the page or its stage is missing
  // or the stage is empty, so callers assert on it first.
  engine::GameObject* creature(const std::string& target) {
    engine::GameObject* stage = find("Pages/Page " + target + "/Stage");
    return stage && !stage->children().empty() ? stage->child(0) : nullptr;
  }
  std::vector<uint8_t> pixels() {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(e->system<engine::RenderSystem>()->read_pixels(px, w, h));
    return px;
  }
  std::shared_ptr<engine::Texture> texture(const std::string& asset) {
    auto t = e->assets().load<engine::Texture>(asset);
    EXPECT_TRUE(t) << t.error();
    return t.value_or(nullptr);
  }

  std::unique_ptr<engine::Engine> e;
  tracking::TrackingSystem* tracking = nullptr;
  // One lens serves the drawn pictures, the expected corners and the intrinsics sent with each
  // frame. If these differed, the corner comparison in the first test would fail for reasons
  // outside the scene.
  tracking::Intrinsics lens = tracking::Intrinsics::from_vertical_fov(kW, kH, 50);

 private:
  // Reads the target names from the manifest's species. The size 1600 by 1131 sets the page's
  // proportions, which the walking test repeats in its half_height.
  std::vector<tracking::TargetInfo> all_targets() {
    std::vector<tracking::TargetInfo> out;
    auto manifest = e->assets().resolve("manifest.json");
    EXPECT_TRUE(manifest) << manifest.error();
    if (!manifest) return out;
    std::ifstream in(*manifest);
    const nlohmann::json species = nlohmann::json::parse(in)["species"];
    for (const auto& s : species) {
      std::string name = s["prefix"];
      // The cast to unsigned char is required: std::tolower is undefined for negative char values.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      out.push_back({name, 1600, 1131});
    }
    return out;
  }

  // Draws the clip and notes the matching observations side by side, one entry in each vector per
  // frame. The images vector holds the textures while PosedPage refers to them by raw pointer.
  void record_clip(int clip, float sway, int ss) {
    std::vector<std::shared_ptr<engine::Texture>> images;
    for (const PageInClip& p : kTwoPages) images.push_back(texture(p.demo));
    for (int n = 0; n < clip; ++n) {
      // Runs from 0 at the first frame to 1 at the last; a clip of one frame stays at 0 instead of
      // dividing by zero.
      const float t = clip > 1 ? static_cast<float>(n) / (clip - 1) : 0;
      std::vector<PosedPage> posed;
      std::vector<tracking::PageObservation> seen;
      for (size_t i = 0; i < kTwoPages.size(); ++i) {
        const PageInClip& p = kTwoPages[i];
        // With sway 0.15, the last frame has each page turned by 20 * 0.15 = 3 degrees and moved
        // 0.15 sideways and 0.045 up. Sway 0 leaves the poses of kTwoPages untouched, which the
        // corner check relies on.
        PosedPage pp{images[i].get(), Quat::euler(p.euler + Vec3{0, 20 * sway * t, 0}),
                     p.position + Vec3{sway * t, 0.3f * sway * t, 0}};
        posed.push_back(pp);
        tracking::PageObservation o;
        o.target = p.target;
        o.corners = coloring::testing::corners_in_image(lens, pp);
        o.rotation = pp.rotation;
        o.position = pp.position;
        seen.push_back(o);
      }
      tracking::CameraFrame f;
      // The three fractions are the table's color behind the pages; the snapshot test looks for
      // the same values in the saved picture.
      f.image = coloring::testing::camera_frame_of_pages(lens, posed, {}, {0.45, 0.36, 0.28}, ss);
      f.intrinsics = lens;
      clip_.push_back(std::move(f));
      seen_.push_back(std::move(seen));
    }
  }

  std::vector<tracking::CameraFrame> clip_;
  std::vector<std::vector<tracking::PageObservation>> seen_;
};

// Saves a picture for looking at by eye, if DINOAR_COLORING_SHOTS names a folder; otherwise does
// nothing. The pixels must be kW by kH with four bytes each.
void keep(const std::vector<uint8_t>& px, const std::string& name) {
  const char* dir = std::getenv("DINOAR_COLORING_SHOTS");
  if (!dir || !*dir) return;
  if (auto written = engine::write_png(std::string(dir) + "/" + name + ".png", kW, kH, px.data()); !written)
    ADD_FAILURE() << written.error();
}

// The mean color (linear light, back to 8 bits) of a demo page's crayon: what is neither paper
// nor line.
std::array<uint8_t, 3> crayon_mean(const engine::Texture& page) {
  // Bytes are turned into linear light before adding, since averaging the sRGB values directly
  // would give a mean that is too dark.
  const auto& lin = coloring::testing::linear_of_byte();
  std::array<double, 3> sum{};
  size_t n = 0;
  for (size_t i = 0; i < page.rgba.size(); i += 4) {
    const uint8_t* p = &page.rgba[i];
    const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
    // A pixel counts as crayon if it is bright enough and its channels are spread apart: (200, 80,
    // 60) has spread 140 and counts, (250, 245, 240) has spread 10 and is taken for paper.
    if (hi < 60 || hi - lo < 25) continue;  // black lines, white or grey paper
    for (int k = 0; k < 3; ++k) sum[k] += lin[p[k]];
    ++n;
  }
  std::array<uint8_t, 3> out{};
  // The page must contain some crayon, because the sum is divided by the number of pixels found.
  for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>(std::lround(255 * coloring::testing::linear_to_srgb(sum[k] / n)));
  return out;
}

// A single still picture is used, so the page poses are known exactly and two renders differ by
// what the test itself switches off.
TEST(LectorScene, TwoPagesInViewCarryTheirOwnCreaturesInTheirOwnColors) {
  LectorRun run;
  if (!run.start(app::Display::Offscreen, 1, 0, 2)) GTEST_SKIP() << "no offscreen GL renderer";
  run.frames(12);
  for (const PageInClip& p : kTwoPages) {
    SCOPED_TRACE(p.target);
    ASSERT_TRUE(run.page(p.target));
    EXPECT_TRUE(run.page(p.target)->tracked());
    ASSERT_TRUE(run.creature(p.target));
    EXPECT_TRUE(run.creature(p.target)->active_in_hierarchy());
    for (auto* c : run.creature(p.target)->get_components_in_children<coloring::Coloring3D>()) {
      EXPECT_TRUE(c->wired());
      // Comparing with a filled optional asks for two things at once: the state has been set, and
      // it is false. An optional still empty would fail.
      EXPECT_EQ(c->freezed, std::optional<bool>(false));
      EXPECT_TRUE(c->renderTexture);
    }
  }
  EXPECT_FALSE(run.creature("rex")->active_in_hierarchy()) << "a page not in view shows nothing";
  // The main camera's lens is the camera's: a page corner drawn in 3D lands on the pixel where
  // the camera image shows it.
  engine::Camera* cam = engine::Camera::main(*run.e);
  float worst_corner = 0;
  for (size_t i = 0; i < kTwoPages.size(); ++i) {
    const PageInClip& p = kTwoPages[i];
    // The expected corners come straight from the clip's poses, while the rows below come from the
    // page object after tracking has placed it; agreement within a pixel covers the whole path
    // from observation to main camera.
    const tracking::Corners seen = coloring::testing::corners_in_image(
        run.lens, PosedPage{run.texture(p.demo).get(), Quat::euler(p.euler), p.position});
    const engine::Mat4 rows = coloring::corner_rows(run.page(p.target)->game_object().local_to_world(),
                                                    run.page(p.target)->loaded_target()->aspect_ratio());
    for (int k = 0; k < 4; ++k) {
      const Vec3 s = cam->world_to_screen_point(*run.e, {rows.at(k, 0), rows.at(k, 1), rows.at(k, 2)});
      EXPECT_NEAR(s.x, seen[k].x, 1.0f) << p.target << " corner " << k;
      // Screen points count y upwards from the bottom, image corners downwards from the top, hence
      // the flip: 20 on the screen is 250 in the image.
      EXPECT_NEAR(kH - s.y, seen[k].y, 1.0f) << p.target << " corner " << k;
      worst_corner = std::max({worst_corner, std::abs(s.x - static_cast<float>(seen[k].x)),
                               std::abs(kH - s.y - static_cast<float>(seen[k].y))});
    }
  }
  std::printf("[coloring] Lector: page corners drawn in 3D against the camera image, largest offset %.3f px\n", worst_corner);
  auto* freeze = run.find("Canvas/ButtonChange")->get_component<engine::Button>();
  EXPECT_TRUE(freeze->interactable);
  EXPECT_EQ(run.find("Canvas/ButtonChange/Text")->get_component<engine::Text>()->text, "Freeze");

  // The creatures' pixels: what changes when their renderers are off.
  const std::vector<uint8_t> with = run.pixels();
  keep(with, "lector_two_pages");
  std::vector<engine::Renderer*> hidden;
  for (const PageInClip& p : kTwoPages)
    for (auto* r : run.creature(p.target)->get_components_in_children<engine::Renderer>())
      if (r->enabled()) r->set_enabled(false), hidden.push_back(r);
  // One more frame is needed for the hidden renderers to vanish from the picture. Only renderers
  // that were enabled went into the list, so restoring them cannot switch on one the scene had
  // off.
  run.frames(1);
  const std::vector<uint8_t> without = run.pixels();
  for (auto* r : hidden) r->set_enabled(true);
  // Left half: the rap's page; right half: the anky's.
  std::array<std::array<double, 3>, 2> sum{};
  std::array<size_t, 2> count{};
  const auto& lin = coloring::testing::linear_of_byte();
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const size_t i = (static_cast<size_t>(y) * kW + x) * 4;
      int diff = 0;
      for (int k = 0; k < 3; ++k) diff = std::max(diff, std::abs(with[i + k] - without[i + k]));
      // Small differences are ignored, so that faint changes do not water down the creature's mean
      // color.
      if (diff < 24) continue;
      // The side doubles as an index into kTwoPages, whose first page lies at negative x and
      // second at positive x. Reordering that list would swap the expected colors.
      const int side = x < kW / 2 ? 0 : 1;
      for (int k = 0; k < 3; ++k) sum[side][k] += lin[with[i + k]];
      ++count[side];
    }
  std::array<std::array<uint8_t, 3>, 2> seen{}, own{};
  for (int side = 0; side < 2; ++side) {
    // Besides showing that the creature is visible, this keeps the division below away from a
    // count of zero.
    ASSERT_GT(count[side], 150u) << kTwoPages[side].target << " is on screen";
    for (int k = 0; k < 3; ++k)
      seen[side][k] = static_cast<uint8_t>(std::lround(255 * coloring::testing::linear_to_srgb(sum[side][k] / count[side])));
    own[side] = crayon_mean(*run.texture(kTwoPages[side].demo));
  }
  // Shading shifts the rendered colors away from the flat crayon, so the test asks only that each
  // creature is nearer to its own page than to the other, not that it matches.
  for (int side = 0; side < 2; ++side) {
    const double to_own = coloring::testing::delta_e(seen[side].data(), own[side].data());
    const double to_other = coloring::testing::delta_e(seen[side].data(), own[1 - side].data());
    std::printf("[coloring] Lector: %s's creature, mean color dE2000 %.1f to its own page's crayon, %.1f to the other page's\n",
                kTwoPages[side].target.c_str(), to_own, to_other);
    EXPECT_LT(to_own, to_other);
  }
}

// 600 frames are 20 seconds. The 24-frame clip repeats after 46 frames, so the pages sway gently
// under the creatures all the while.
TEST(LectorScene, CreaturesWalkAboutTheirPagesAndStayOnThem) {
  LectorRun run;
  ASSERT_TRUE(run.start(app::Display::Headless, 24, 0.15f, 1));
  std::map<std::string, std::set<std::string>> states;
  std::map<std::string, float> travelled;
  std::map<std::string, Vec3> last;
  for (int frame = 0; frame < 600; ++frame) {
    run.frames(1);
    for (const PageInClip& p : kTwoPages) {
      engine::GameObject* c = run.creature(p.target);
      ASSERT_TRUE(c);
      if (!c->active_in_hierarchy()) continue;
      const Vec3 at = c->local_position;  // on the stage: the page's plane is its XZ plane
      // Lengths are in page widths, and the page's height runs along x: half of it is about 0.353,
      // so x may reach 0.853. Along z, half a width plus the same margin gives 1.0.
      const float half_height = 0.5f * 1131 / 1600;
      ASSERT_LE(std::fabs(at.x), half_height + 0.5f) << p.target << " at frame " << frame;
      ASSERT_LE(std::fabs(at.z), 1.0f) << p.target << " at frame " << frame;  // half a page width past an edge at most
      ASSERT_LE(std::fabs(at.y), 0.5f) << p.target << " at frame " << frame;
      // Adds up the path length rather than the distance from the start, so walking in a circle
      // counts. Positions are local to the stage, which keeps the page's own sway out of the sum.
      if (last.count(p.target)) travelled[p.target] += engine::length(at - last[p.target]);
      last[p.target] = at;
      // Upright on the page, whatever the page's tilt in the world.
      EXPECT_GT(engine::dot(c->up(), c->parent()->up()), 0.9f) << p.target << " at frame " << frame;
      if (auto* anim = c->get_component<engine::Animator>()) states[p.target].insert(anim->current_state_name());
    }
  }
  for (const PageInClip& p : kTwoPages) {
    std::string names;
    for (const std::string& s : states[p.target]) names += " " + s;
    std::printf("[coloring] Lector: %s walked %.2f page widths in 20 s through%s\n", p.target.c_str(), travelled[p.target],
                names.c_str());
    EXPECT_GT(travelled[p.target], 0.1f) << p.target;
    // At least two animator states must occur, so a creature sliding about in one pose would fail.
    EXPECT_GE(states[p.target].size(), 2u) << p.target << ":" << names;
  }
}

TEST(LectorScene, ACameraThatStopsLeavesTheAppRunningAndTheBannerSaysSo) {
  LectorRun run;
  // The camera gives 20 frames and then fails; the check after 10 frames therefore still sees a
  // tracked page.
  ASSERT_TRUE(run.start(app::Display::Headless, 4, 0, 1, 20, "English"));
  run.frames(10);
  ASSERT_TRUE(run.page("rap")->tracked());
  // Waits for the status instead of assuming the frame at which it changes; the bound of 200 makes
  // a status that never comes a failed assertion rather than a hang.
  for (int i = 0; i < 200 && run.tracking->status() != tracking::CameraStatus::Stopped; ++i) run.frames(1);
  ASSERT_EQ(run.tracking->status(), tracking::CameraStatus::Stopped);
  run.frames(60);  // still running, the banner slid in
  EXPECT_FALSE(run.page("rap")->tracked());
  EXPECT_FALSE(run.creature("rap")->active_in_hierarchy());
  shell::Alert* banner = shell::Alert::GetInstance(*run.e);
  ASSERT_TRUE(banner);
  EXPECT_EQ(banner->_text->text, "The camera sends no pictures");
  EXPECT_EQ(banner->_currentStatus, shell::Alert::Status::SHOWN);
}

TEST(LectorScene, TheSnapshotButtonPutsTheARViewIntoThePicturesFolder) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const fs::path home = fs::temp_directory_path() / ("lector_home_" + std::to_string(getpid()));
  fs::create_directories(home / "config");
  // "$HOME" is written literally into the file, so the app has to expand it itself to arrive at
  // the Fotos folder checked below.
  std::ofstream(home / "config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n";
  // Both variables are set before the engine is made, so that the picture goes into the temporary
  // home and not into the user's own.
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  LectorRun run;
  if (!run.start(app::Display::Offscreen, 1, 0, 1)) GTEST_SKIP() << "no offscreen GL renderer";
  run.frames(12);
  run.find("Canvas/SnapshotButton")->get_component<engine::Button>()->click();
  run.frames(2);
  auto* snap = run.find("Main Camera")->get_component<coloring::Snapshot>();
  ASSERT_FALSE(snap->last_picture().empty());
  EXPECT_EQ(snap->last_picture().parent_path(), home / "Fotos");
  auto loaded = engine::load_texture_file(snap->last_picture());
  ASSERT_TRUE(loaded) << loaded.error();
  const auto picture = *loaded;
  EXPECT_EQ(picture->width, kW);
  EXPECT_EQ(picture->height, kH);
  // The camera image is in it (the table's brown at the bottom corner), the buttons are not.
  const uint8_t* corner = &picture->rgba[(static_cast<size_t>(kH - 3) * kW + kW - 3) * 4];
  EXPECT_NEAR(corner[0], 0.45 * 255, 25);
  EXPECT_NEAR(corner[2], 0.28 * 255, 25);
  run.frames(20);
  shell::Alert* banner = shell::Alert::GetInstance(*run.e);
  ASSERT_TRUE(banner);
  EXPECT_EQ(banner->_text->text, "Foto guardada: " + snap->last_picture().filename().string());
  fs::remove_all(home);
}

// Adds three faulty objects to the real scene, each failing at a different point, and loads it
// from memory. LectorRun is not used, as no camera picture matters here.
TEST(LectorScene, BadColoringDataIsNamedInTheLogAndTheSceneRunsOn) {
  app::RuntimeOptions o;
  auto e = app::make_engine(o);
  auto file = e->assets().resolve("scenes/lector.json");
  ASSERT_TRUE(file) << file.error();
  std::ifstream in(*file);
  nlohmann::json scene = nlohmann::json::parse(in);
  // The refs are object ids in the scene file: 1 for the camera renderer, 40 for the freeze button
  // and 41 for the snapshot button. Renumbering the scene means changing them here.
  const nlohmann::json wired = {{"type", "Coloring3D"}, {"CameraRenderer", {{"ref", 1}}}, {"ButtonChange", {{"ref", 40}}}};
  nlohmann::json no_text = wired;
  no_text["ButtonChange"] = {{"ref", 41}};  // the snapshot button: an icon and a label, no "Text"
  scene["objects"].push_back({{"name", "No renderer"}, {"components", {wired}}});
  const nlohmann::json renderer = {{"type", "MeshRenderer"}, {"materials", {"materials/rap_coloring.json"}}};
  scene["objects"].push_back({{"name", "No page"}, {"components", {renderer, wired}}});
  // This object has a renderer and a page above it, so the button without a "Text" is the one
  // thing left to complain about.
  scene["objects"].push_back(
      {{"name", "Page of its own"},
       {"components", {{{"type", "ImageTargetController"}, {"target", "rap"}}}},
       {"children", {{{"name", "Wrong button"}, {"components", {renderer, no_text}}}}}});
  auto loaded = engine::SceneLoader::load_json(scene, "lector with bad coloring data", e->assets());
  ASSERT_TRUE(loaded) << loaded.error();
  e->set_scene(std::move(*loaded));
  for (int i = 0; i < 10; ++i) e->frame(1.0f / 30);
  // Counts messages by the object path in front of the marker, such as "Page of its own/Wrong
  // button".
  std::map<std::string, int> lines;
  for (const std::string& l : e->log().recent())
    if (l.find(": Coloring3D: ") != std::string::npos) ++lines[l.substr(0, l.find(": Coloring3D: "))];
  // Comparing whole maps checks more than the three names: a count of 1 after ten frames means the
  // message is not repeated each frame, and a complaint from one of the scene's regular creatures
  // would add a key and fail.
  EXPECT_EQ(lines, (std::map<std::string, int>{{"No renderer", 1}, {"No page", 1}, {"Page of its own/Wrong button", 1}}));
}

}  // namespace
