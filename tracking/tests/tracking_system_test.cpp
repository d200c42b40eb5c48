// The scene side of tracking: found/lost with hysteresis on the main thread, placement of the
// page on its controller's XY plane, several pages, the camera texture callback, and cameras
// that fail, end or get stuck.
#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <thread>

#include "engine/engine.h"
#include "engine/render/render.h"
#include "engine_headless/headless.h"
#include "scripted.h"
#include "tracking/ar.h"
#include "tracking/tracking_system.h"

namespace tracking {
namespace {

using namespace engine;
using testing::page;
using testing::Script;

const std::vector<TargetInfo> kTargets = {{"a", 400, 300}, {"b", 300, 400}, {"c", 100, 100}, {"d", 200, 100}, {"e", 120, 80}};

// An engine with the headless renderer and a lockstep tracking system over a script; a main
// camera (placed off the origin, turned) carrying the camera-image renderer.
struct World {
  std::unique_ptr<Engine> engine = std::make_unique<Engine>();
  std::shared_ptr<Script> script;
  TrackingSystem* tracking = nullptr;
  Scene* scene = nullptr;
  GameObject* camera_object = nullptr;
  Camera* camera = nullptr;
  CameraImageRenderer* renderer = nullptr;

  explicit World(std::shared_ptr<Script> s, TrackingOptions options = {}, SourceOpener open = nullptr,
                 TrackerFactory make_tracker = nullptr, bool live = false)
      : script(std::move(s)) {
    options.lockstep = !live;
    engine->platform().set_screen_size(320, 240);
    engine->add_system(std::make_unique<headless::HeadlessRenderSystem>());
    tracking = static_cast<TrackingSystem*>(engine->add_system(std::make_unique<TrackingSystem>(
        open ? open : testing::open_script(script), make_tracker ? make_tracker : testing::track_script(script, kTargets),
        options)));
    scene = engine->set_scene(std::make_unique<Scene>("ar"));
    camera_object = scene->create_object("Camera");
    camera_object->tag = "MainCamera";
    camera_object->local_position = {1, 2, 3};
    camera_object->local_rotation = Quat::euler(10, 30, 5);
    camera = camera_object->add_component<Camera>();
    renderer = camera_object->add_component<CameraImageRenderer>();
  }
  ~World() {
    if (script) script->let_go();
  }

  ImageTargetController* controller(const std::string& target, GameObject* parent = nullptr) {
    auto* c = scene->create_object("Page " + target, parent)->add_component<ImageTargetController>();
    c->target_name = target;
    return c;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine->frame(0.02f);
  }
  bool logged(const std::string& part) const {
    for (const std::string& l : engine->log().recent())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

// Events per frame as 'F', 'L' or '.', and whether any came off the main thread.
struct Recorder {
  std::string frame_events;
  bool off_main_thread = false;
  std::thread::id main = std::this_thread::get_id();
  void watch(ImageTargetController* c) {
    c->target_found.add([this] { note('F'); });
    c->target_lost.add([this] { note('L'); });
  }
  void note(char what) {
    frame_events.back() = what;
    off_main_thread |= std::this_thread::get_id() != main;
  }
};

std::shared_ptr<Script> script_of(const std::string& seen, const std::string& target = "a") {
  auto s = std::make_shared<Script>();
  for (char c : seen)
    s->pages.push_back(c == 'S' ? std::vector<PageObservation>{page(target, {0, 0, 2})} : std::vector<PageObservation>{});
  return s;
}

// Script frames as 'S' (page seen) or '.' (not seen); engine frame n takes camera frame n.
TEST(ImageTarget, FoundAfterTwoFramesLostAfterFourRaisedOnTheMainThread) {
  struct Case {
    std::string seen, events;
  };
  const Case cases[] = {
      {"S.......", "........"},
      {"SS......", ".F...L.."},
      {"SS...SSS", ".F......"},  // three bad frames in a row do not lose the page
      {"S.S.S.S.", "........"},  // never twice in a row: never found
      {"SS....SS", ".F...L.F"},
  };
  for (const Case& c : cases) {
    World w(script_of(c.seen + "."));  // one spare frame: the script does not end inside the case
    ImageTargetController* target = w.controller("a");
    Recorder r;
    r.watch(target);
    for (size_t f = 0; f < c.seen.size(); ++f) {
      r.frame_events += '.';
      w.frames(1);
    }
    EXPECT_EQ(r.frame_events, c.events) << c.seen;
    EXPECT_FALSE(r.off_main_thread);
    EXPECT_EQ(target->tracked(), c.events.find_last_of("FL") != std::string::npos &&
                                     c.events[c.events.find_last_of("FL")] == 'F')
        << c.seen;
  }
}

TEST(ImageTarget, TrackerRunsOffTheMainThread) {
  World w(script_of("SSSS"));
  w.controller("a");
  w.frames(3);
  std::lock_guard lock(w.script->m);
  ASSERT_FALSE(w.script->tracker_threads.empty());
  for (auto id : w.script->tracker_threads) EXPECT_NE(id, std::this_thread::get_id());
}

// World corners of the controller's page against the observed pose applied to the page corners.
TEST(ImageTarget, PageLiesCentredOnTheLocalXyPlaneOneUnitWide) {
  auto s = std::make_shared<Script>();
  const Quat r = Quat::euler(-35, 20, 10);
  const Vec3 p{0.2f, -0.1f, 2.5f};
  s->pages.assign(4, {page("b", p, r)});  // target b: 300 x 400, aspect 0.75
  World w(s);
  GameObject* scaled_parent = w.scene->create_object("Table");
  scaled_parent->local_scale = {2, 2, 2};
  ImageTargetController* c = w.controller("b", scaled_parent);
  w.frames(3);
  ASSERT_TRUE(c->tracked());
  ASSERT_NE(c->loaded_target(), nullptr);
  EXPECT_FLOAT_EQ(c->loaded_target()->aspect_ratio(), 0.75f);
  const float h = 0.5f / 0.75f;
  const Vec3 local[4] = {{-0.5f, h, 0}, {-0.5f, -h, 0}, {0.5f, h, 0}, {0.5f, -h, 0}};  // C0..C3
  for (const Vec3& corner : local) {
    Vec3 expected = w.camera_object->position() + w.camera_object->rotation() * (p + r * corner);
    Vec3 got = c->game_object().transform_point(corner);
    EXPECT_NEAR(length(got - expected), 0, 1e-4) << corner.x << "," << corner.y;
  }
  Vec3 scale = c->game_object().lossy_scale();
  EXPECT_NEAR(scale.x, 1, 1e-5);
  EXPECT_NEAR(scale.y, 1, 1e-5);
  EXPECT_NEAR(scale.z, 1, 1e-5);
}

// A page straight ahead, upright: C0 shows top-left and C3 bottom-right through the camera,
// whose projection now follows the intrinsics.
TEST(ImageTarget, UprightPageShowsItsCornersInOrder) {
  auto s = std::make_shared<Script>();
  s->pages.assign(4, {page("a", {0, 0, 3})});
  World w(s);
  ImageTargetController* c = w.controller("a");
  w.frames(3);
  ASSERT_TRUE(w.camera->lens.has_value());
  const float h = 0.5f / c->loaded_target()->aspect_ratio();
  Vec3 c0 = w.camera->world_to_screen_point(*w.engine, c->game_object().transform_point({-0.5f, h, 0}));
  Vec3 c3 = w.camera->world_to_screen_point(*w.engine, c->game_object().transform_point({0.5f, -h, 0}));
  EXPECT_LT(c0.x, 160);
  EXPECT_GT(c0.y, 120);  // screen y is up
  EXPECT_GT(c3.x, 160);
  EXPECT_LT(c3.y, 120);
}

TEST(ImageTarget, SeveralPagesEachWithItsOwnController) {
  auto s = std::make_shared<Script>();
  const char* names[] = {"a", "b", "c", "d", "e"};
  auto all = [&](bool with_c) {
    std::vector<PageObservation> v;
    for (int i = 0; i < 5; ++i)
      if (with_c || std::string(names[i]) != "c") v.push_back(page(names[i], {i * 0.6f - 1.2f, 0.1f * i, 3}));
    return v;
  };
  for (int f = 0; f < 4; ++f) s->pages.push_back(all(true));
  for (int f = 0; f < 5; ++f) s->pages.push_back(all(false));
  World w(s);
  std::vector<ImageTargetController*> controllers;
  std::vector<Recorder> recorders(5);
  for (int i = 0; i < 5; ++i) {
    controllers.push_back(w.controller(names[i]));
    recorders[i].watch(controllers.back());
  }
  ImageTargetController* unknown = w.controller("zz");
  auto step = [&] {
    for (auto& r : recorders) r.frame_events += '.';
    w.frames(1);
  };
  for (int f = 0; f < 9; ++f) step();
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(recorders[i].frame_events, i == 2 ? ".F.....L." : ".F.......");  // c misses frames 4 to 7
    Vec3 expected = w.camera_object->position() + w.camera_object->rotation() * Vec3{i * 0.6f - 1.2f, 0.1f * i, 3};
    EXPECT_NEAR(length(controllers[i]->game_object().position() - expected), 0, 1e-4);
  }
  EXPECT_FALSE(unknown->tracked());
  EXPECT_EQ(unknown->loaded_target(), nullptr);
  EXPECT_TRUE(w.logged("Page zz: no target named \"zz\""));
}

TEST(ImageTarget, RenderersBelowAreHiddenWhileLost) {
  World w(script_of("SS.....S"));
  ImageTargetController* c = w.controller("a");
  GameObject* model = w.scene->create_object("Model", &c->game_object());
  auto* body = model->add_component<MeshRenderer>();
  auto* switched_off = model->add_component<MeshRenderer>();
  switched_off->set_enabled(false);  // the scene's own choice survives found and lost
  w.frames(1);
  EXPECT_FALSE(body->enabled());
  w.frames(1);
  EXPECT_TRUE(c->tracked());
  EXPECT_TRUE(body->enabled());
  EXPECT_FALSE(switched_off->enabled());
  w.frames(4);
  EXPECT_FALSE(c->tracked());
  EXPECT_FALSE(body->enabled());
}

TEST(CameraImage, TextureCallbackAtOnceAndOnEveryReplacement) {
  auto s = std::make_shared<Script>();
  s->pages.resize(8);
  s->resize_at = 5;
  s->resized_width = 80;  // the camera's resolution changes at frame 5
  World w(s);
  std::vector<std::pair<Camera*, std::shared_ptr<RenderTexture>>> early, late;
  w.renderer->request_texture([&](Camera& c, std::shared_ptr<RenderTexture> t) { early.push_back({&c, t}); });
  EXPECT_TRUE(early.empty());  // no camera image yet, no texture
  w.frames(1);
  ASSERT_EQ(early.size(), 1u);
  EXPECT_EQ(early[0].first, w.camera);
  ASSERT_NE(early[0].second, nullptr);
  EXPECT_EQ(early[0].second->width, 320);
  EXPECT_EQ(early[0].second->height, 240);
  EXPECT_EQ(w.camera->background_texture, early[0].second);

  int late_id = w.renderer->request_texture([&](Camera& c, std::shared_ptr<RenderTexture> t) { late.push_back({&c, t}); });
  ASSERT_EQ(late.size(), 1u);  // at once: the texture exists
  EXPECT_EQ(late[0].second, early[0].second);

  w.frames(1);  // same size: no replacement
  EXPECT_EQ(early.size(), 1u);
  w.engine->platform().set_screen_size(200, 100);
  w.frames(1);
  ASSERT_EQ(early.size(), 2u);
  ASSERT_EQ(late.size(), 2u);
  EXPECT_EQ(early[1].second->width, 200);
  EXPECT_EQ(early[1].second->height, 100);
  EXPECT_NE(early[1].second, early[0].second);

  w.renderer->cancel_texture_request(late_id);
  w.frames(3);  // frame 5: the camera resolution changes
  EXPECT_EQ(early.size(), 3u);
  EXPECT_EQ(late.size(), 2u);
  EXPECT_EQ(w.renderer->request_count(), 1u);
}

// The texture holds the newest frame as the viewport shows it; frame n shows at engine frame n.
TEST(CameraImage, TextureHoldsTheFrameOfThisEngineFrame) {
  auto s = std::make_shared<Script>();
  s->pages.resize(6);
  World w(s);
  for (int f = 0; f < 5; ++f) {
    w.frames(1);
    auto t = w.renderer->texture();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->rgba.size(), 320u * 240 * 4);
    EXPECT_EQ(t->rgba[0], f);                       // red channel: the frame index
    EXPECT_EQ(t->rgba[(120 * 320 + 160) * 4], f);
  }
  EXPECT_EQ(w.tracking->frames_taken(), 5);
}

// A color sampled on the CPU at a viewport point is the one the texture holds there: the same
// aspect-fill crop of the camera image, the same bilinear filter. Points past the viewport's
// edge sample the parts of the image the crop cuts off, as long as the image has them.
TEST(CameraImage, ShownColorIsWhatTheTextureHoldsAtTheSameViewportPoint) {
  Engine e;
  e.platform().set_screen_size(320, 240);
  e.add_system(std::make_unique<headless::HeadlessRenderSystem>());
  Scene* scene = e.set_scene(std::make_unique<Scene>("ar"));
  GameObject* cam = scene->create_object("Camera");
  cam->add_component<Camera>();
  auto* renderer = cam->add_component<CameraImageRenderer>();
  Color c;
  EXPECT_FALSE(renderer->shown_color({0.5f, 0.5f}, c)) << "no frame yet";

  // 400 x 180 into 320 x 240: the viewport shows the middle 240 x 180, from x = 80.
  constexpr int kW = 400, kH = 180;
  auto red = [](int x) { return static_cast<uint8_t>(std::lround(x * 255.0 / (kW - 1))); };
  CameraFrame f;
  f.image = {kW, kH, std::vector<uint8_t>(static_cast<size_t>(kW) * kH * 4, 255)};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &f.image.rgba[(static_cast<size_t>(y) * kW + x) * 4];
      p[0] = red(x), p[1] = static_cast<uint8_t>(y * 255 / (kH - 1)), p[2] = static_cast<uint8_t>((x / 7 + y / 5) % 2 * 200);
    }
  renderer->show(&f);
  EXPECT_EQ(renderer->shown_region(), (Rect{80, 0, 240, 180}));
  const Texture& t = *renderer->texture();
  for (int y = 3; y < 240; y += 29)
    for (int x = 1; x < 320; x += 23) {
      ASSERT_TRUE(renderer->shown_color({(x + 0.5f) / 320, 1 - (y + 0.5f) / 240}, c)) << x << ", " << y;
      const uint8_t* p = &t.rgba[(static_cast<size_t>(y) * 320 + x) * 4];
      EXPECT_NEAR(c.r * 255, p[0], 0.51f) << x << ", " << y;
      EXPECT_NEAR(c.g * 255, p[1], 0.51f) << x << ", " << y;
      EXPECT_NEAR(c.b * 255, p[2], 0.51f) << x << ", " << y;
    }
  // A fifth of the viewport's width left of it: image x = 80 - 48 = 32, between pixels 31 and 32.
  ASSERT_TRUE(renderer->shown_color({-0.2f, 0.5f}, c));
  EXPECT_NEAR(c.r * 255, (red(31) + red(32)) / 2.0f, 1e-3f);
  EXPECT_FALSE(renderer->shown_color({-0.5f, 0.5f}, c)) << "left of the image";
  EXPECT_FALSE(renderer->shown_color({0.5f, 1.2f}, c)) << "above the image";
}

TEST(Camera, ThatFailsToOpenLogsAndTheSceneRunsOn) {
  auto s = std::make_shared<Script>();
  World w(s, {}, [](const ThreadLog& log) {
    log("webcam 3: trying");
    return engine::Result<std::unique_ptr<CameraSource>>(Error{"webcam 3: cannot be opened"});
  });
  ImageTargetController* c = w.controller("a");
  int stopped = 0;
  w.tracking->camera_stopped.add([&] { ++stopped; });
  w.frames(10);
  EXPECT_EQ(w.tracking->status(), CameraStatus::Stopped);
  EXPECT_EQ(w.tracking->status_message(), "webcam 3: cannot be opened");
  EXPECT_TRUE(w.logged("camera: webcam 3: cannot be opened"));
  EXPECT_TRUE(w.logged("webcam 3: trying"));  // lines of the capture thread reach the engine's log
  EXPECT_EQ(stopped, 1);
  EXPECT_FALSE(c->tracked());
  EXPECT_EQ(w.renderer->texture(), nullptr);
}

TEST(Camera, ThatStopsDeliveringLosesEveryPageAtOnce) {
  auto s = script_of("SSSS");
  World w(s);
  ImageTargetController* c = w.controller("a");
  Recorder r;
  r.watch(c);
  int stopped = 0;
  w.tracking->camera_stopped.add([&] { ++stopped; });
  for (int f = 0; f < 8; ++f) {
    r.frame_events += '.';
    w.frames(1);
  }
  EXPECT_EQ(r.frame_events, ".F..L...");  // frame 4 has no camera frame any more: lost at once
  EXPECT_EQ(stopped, 1);
  EXPECT_TRUE(w.logged("scripted camera: end of the script"));
  EXPECT_NE(w.renderer->texture(), nullptr);  // the last image stays
}

// A camera stuck inside a read: reported after the stall time; closing the scene leaves its
// thread behind instead of hanging the app.
TEST(Camera, ThatGetsStuckIsReportedAndLeftBehind) {
  auto s = script_of("SSS");
  s->hang_at_end = true;
  TrackingOptions o;
  o.stall_seconds = 0.05;
  o.stop_wait_seconds = 0.05;
  World w(s, o);
  ImageTargetController* c = w.controller("a");
  Recorder r;
  r.watch(c);
  for (int f = 0; f < 5; ++f) {
    r.frame_events += '.';
    w.frames(1);
  }
  EXPECT_EQ(r.frame_events, ".F.L.");
  EXPECT_TRUE(w.logged("no new frame for 0.05 s"));
  w.engine->set_scene(std::make_unique<Scene>("next"));
  EXPECT_EQ(w.tracking->status(), CameraStatus::Idle);
  EXPECT_TRUE(w.logged("did not stop in time"));
  s->let_go();
}

// Live runs: the camera image shows while the target data is still loading; pages follow.
TEST(Camera, LiveRunsShowTheImageWhileTargetsLoad) {
  auto s = script_of(std::string(300, 'S'));
  TrackerFactory slow = [s, quick = testing::track_script(s, kTargets)](const ThreadLog& log) {
    std::unique_lock lock(s->m);
    s->released.wait(lock, [&] { return s->release; });
    lock.unlock();
    return quick(log);
  };
  World w(s, {}, nullptr, slow, true);
  ImageTargetController* c = w.controller("a");
  auto run_until = [&](auto done) {
    for (int i = 0; i < 400 && !done(); ++i) {
      w.frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  run_until([&] { return w.renderer->texture() != nullptr; });
  ASSERT_NE(w.renderer->texture(), nullptr);
  EXPECT_FALSE(c->tracked());
  EXPECT_EQ(c->loaded_target(), nullptr);
  EXPECT_EQ(w.tracking->status(), CameraStatus::Running);
  s->let_go();
  run_until([&] { return c->tracked(); });
  EXPECT_TRUE(c->tracked());
  EXPECT_NE(c->loaded_target(), nullptr);
}

TEST(Camera, RunsOnlyWhileTheSceneHoldsTrackingComponents) {
  auto s = std::make_shared<Script>();
  s->pages.resize(50);
  World w(s);
  w.frames(2);
  EXPECT_EQ(w.tracking->frames_taken(), 2);
  Scene* plain = w.engine->set_scene(std::make_unique<Scene>("menu"));
  plain->create_object("Camera")->add_component<Camera>();
  w.frames(2);
  EXPECT_EQ(w.tracking->status(), CameraStatus::Idle);
  Scene* again = w.engine->set_scene(std::make_unique<Scene>("ar again"));
  GameObject* cam = again->create_object("Camera");
  cam->add_component<Camera>();
  auto* renderer = cam->add_component<CameraImageRenderer>();
  w.frames(1);
  EXPECT_EQ(w.tracking->status(), CameraStatus::Running);
  EXPECT_EQ(renderer->texture()->rgba[0], 0);  // a fresh start: the script's first frame again
}

TEST(Events, ListenersRemovedWhileRaisingAreNotCalled) {
  Event e;
  std::string calls;
  int second = 0;
  e.add([&] { calls += 'a'; e.remove(second); e.add([&] { calls += 'n'; }); });
  second = e.add([&] { calls += 'b'; });
  e.add([&] { calls += 'c'; });
  e.raise();
  EXPECT_EQ(calls, "ac");
  e.raise();
  EXPECT_EQ(calls, "acacn");
}

}  // namespace
}  // namespace tracking
