// A headless engine for the shell's components: scene files written into a temporary asset
// root, a scene list, the retained UI, the animation system, captured sounds and events.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/anim/animation.h"
#include "engine/audio/audio.h"
#include "engine/engine.h"
#include "engine/gui/ui.h"
#include "engine/physics/physics.h"
#include "engine/reflect.h"
#include "engine/render/render.h"
#include "engine_headless/headless.h"
#include "shell/register.h"

namespace shell::testing {

namespace fs = std::filesystem;
using Json = nlohmann::json;

inline void register_types_once() {
  static const bool done = [] {
    auto& reg = engine::TypeRegistry::global();
    engine::register_engine_types(reg);
    register_shell_types(reg);
    return true;
  }();
  (void)done;
}

inline fs::path fresh_dir(const std::string& what) {
  static std::atomic<int> counter{0};
  fs::path d = fs::temp_directory_path() / ("shell_" + what + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

struct ShellTest : ::testing::Test {
  fs::path root;
  std::unique_ptr<engine::Engine> engine;
  engine::headless::CapturingAudioSystem* audio = nullptr;
  std::vector<Json> events;

  void SetUp() override {
    register_types_once();
    events.clear();
    root = fresh_dir("assets");
    engine::EngineConfig cfg;
    cfg.asset_roots = {root};
    engine = std::make_unique<engine::Engine>(cfg);
    engine->set_platform(std::make_unique<engine::headless::HeadlessPlatform>());
    engine->platform().set_screen_size(1280, 720);
    engine->add_system(std::make_unique<engine::UiSystem>());
    audio = static_cast<engine::headless::CapturingAudioSystem*>(engine->add_system(std::make_unique<engine::headless::CapturingAudioSystem>()));
    engine::install_animation(*engine);
    engine->set_event_sink([this](const Json& e) { events.push_back(e); });
  }
  void TearDown() override {
    engine.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // A fresh engine and asset root within one test (for tables of cases).
  void reset() {
    TearDown();
    SetUp();
  }

  void write(const std::string& rel, const std::string& text) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel, std::ios::binary) << text;
  }
  void write(const std::string& rel, const Json& j) { write(rel, j.dump(1)); }

  // Scene files by name ("scenes/<name>.json"), listed in this order as the build order.
  void scenes(const std::vector<std::pair<std::string, Json>>& list) {
    engine->scene_list().entries.clear();
    for (const auto& [name, scene] : list) {
      Json s = scene;
      s["name"] = name;
      write("scenes/" + name + ".json", s);
      engine->scene_list().entries.push_back({name, "scenes/" + name + ".json"});
    }
  }
  // Loads a scene of the list now; fails the test when it does not load.
  void start(const std::string& name) {
    ASSERT_TRUE(engine->load_scene(name)) << name;
    auto loaded = engine->load_scene_now();
    ASSERT_TRUE(loaded) << loaded.error();
  }
  void frames(int n, float dt = 0.02f) {
    for (int i = 0; i < n; ++i) engine->frame(dt);
  }
  // Frames until the active scene is `name` (at most `limit`); the number of frames run.
  int frames_until_scene(const std::string& name, int limit, float dt = 0.02f) {
    for (int i = 1; i <= limit; ++i) {
      engine->frame(dt);
      if (engine->active_scene_name() == name) return i;
    }
    return -1;
  }

  engine::GameObject* object(const std::string& path) const { return engine->scene()->find(path); }
  template <class T>
  T* component(const std::string& path) const {
    engine::GameObject* o = object(path);
    return o ? o->get_component<T>() : nullptr;
  }

  std::vector<std::string> scene_events() const {
    std::vector<std::string> out;
    for (const Json& e : events)
      if (e["event"] == "scene") out.push_back(e["name"].get<std::string>());
    return out;
  }
  std::vector<std::string> log_lines_with(const std::string& part) const {
    std::vector<std::string> out;
    for (const Json& e : events)
      if (e["event"] == "log" && e["text"].get<std::string>().find(part) != std::string::npos)
        out.push_back(e["text"].get<std::string>());
    return out;
  }
  size_t count_events(const std::string& kind) const {
    size_t n = 0;
    for (const Json& e : events) n += e["event"] == kind;
    return n;
  }

  // A left press (and release after `hold` frames) at a pixel, origin bottom-left.
  void click(engine::Vec2 pixel, int hold = 1) {
    engine->input().set_mouse_position(pixel);
    engine->input().set_mouse_button(0, true);
    frames(hold);
    engine->input().set_mouse_button(0, false);
    frames(1);
  }
  // The centre of a UI object's rectangle as a pointer pixel (origin bottom-left).
  engine::Vec2 centre_of(const std::string& path) const {
    auto* rt = component<engine::RectTransform>(path);
    EXPECT_NE(rt, nullptr) << path;
    if (!rt) return {};
    engine::Rect r = rt->screen_rect(*engine);
    return {r.x + r.w / 2, static_cast<float>(engine->platform().screen_height()) - (r.y + r.h / 2)};
  }
};

// A scene entry: an object with components.
inline Json obj(int id, const std::string& name, Json components = Json::array(), Json extra = Json::object()) {
  Json o = extra;
  o["id"] = id;
  o["name"] = name;
  o["components"] = std::move(components);
  return o;
}
inline Json scene_of(Json objects) { return Json{{"objects", std::move(objects)}}; }

}  // namespace shell::testing
