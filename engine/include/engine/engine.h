// The runtime: owns the active scene, the services, and runs frames in the documented order.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets.h"
#include "engine/component.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/math.h"
#include "engine/platform.h"
#include "engine/prefs.h"
#include "engine/scene.h"
#include "engine/time.h"

namespace engine {

class Engine;

// A service of the runtime with hooks into the frame (physics, audio, animation, rendering, GUI).
// Hooks run in the order services were added.
class System {
 public:
  virtual ~System() = default;
  Engine& engine() const { return *engine_; }

  virtual void on_scene_loaded(Scene&) {}
  virtual void on_scene_unloading(Scene&) {}
  virtual void on_object_destroyed(GameObject&) {}
  virtual void on_component_destroyed(Component&) {}
  virtual void fixed_step(float /*dt*/) {}  // after every fixed_update of a step
  virtual void after_input() {}             // once per frame, input just read, before updates
  virtual void animate(float /*dt*/) {}     // after updates and routines
  virtual void render() {}                  // after late updates
  virtual void gui() {}                     // after rendering
  virtual void end_frame() {}

 private:
  friend class Engine;
  Engine* engine_ = nullptr;
};

struct EngineConfig {
  uint64_t seed = 1;
  std::vector<std::filesystem::path> asset_roots;  // later roots win
};

class Engine {
 public:
  explicit Engine(EngineConfig config = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // ---- services ----
  Time& time() { return time_; }
  Input& input() { return input_; }
  Log& log() { return log_; }
  Random& random() { return random_; }
  AssetStore& assets() { return assets_; }
  Prefs& prefs() { return *prefs_; }
  void set_prefs(std::unique_ptr<Prefs> p) { prefs_ = std::move(p); }
  Platform& platform() { return *platform_; }
  void set_platform(std::unique_ptr<Platform> p) { platform_ = std::move(p); }

  System* add_system(std::unique_ptr<System> s);
  template <class T>
  T* system() const {
    for (auto& s : systems_)
      if (auto* t = dynamic_cast<T*>(s.get())) return t;
    return nullptr;
  }

  // ---- events for traces (sound, scene, log, url, quit) ----
  using EventSink = std::function<void(const nlohmann::json&)>;
  void set_event_sink(EventSink s) { event_sink_ = std::move(s); }
  void emit_event(nlohmann::json event);  // adds "frame"

  // ---- app services ----
  // Opens an http(s) address with the system's opener (no shell); anything else is refused with a log line.
  bool open_url(const std::string& url);
  void quit();

  // ---- scenes ----
  SceneList& scene_list() { return scene_list_; }
  Scene* scene() const { return scene_.get(); }
  // Requests; the load completes at the start of the next frame. Unknown names/indexes log a
  // line, which begins with `requested_by` (such as "Splash: Logo/SplashController") when given.
  bool load_scene(const std::string& name, const std::string& requested_by = {});
  bool load_scene(int build_index, const std::string& requested_by = {});
  // Loads a scene file directly (sim, tests), also completing next frame.
  void load_scene_file(const std::filesystem::path& file, const std::string& name = {}, int build_index = -1);
  // Installs a ready scene now (tests): awake and enable run at once.
  Scene* set_scene(std::unique_ptr<Scene> s);
  std::string active_scene_name() const { return scene_ ? scene_->name : std::string{}; }
  int active_scene_index() const { return scene_ ? scene_->build_index : -1; }
  bool scene_load_pending() const { return pending_.has_value(); }
  // Completes a requested load at once (start-up, sim): ok when a scene is loaded, else why not.
  Status load_scene_now();
  size_t release_unused_assets() { return assets_.release_unused(); }
  // Drops the cached assets that nothing references and hands free heap memory back to the
  // system. With a scene load pending this happens once the old scene is gone (right after the
  // load completes), so that the old scene's assets go too; returns what was released now.
  size_t unload_unused_assets();

  // ---- objects ----
  void destroy(GameObject* obj);   // at the end of the frame
  void destroy(Component* comp);   // at the end of the frame
  // Copies a template object (and its children) with its registered components.
  GameObject* instantiate(const GameObject& templ, GameObject* parent = nullptr);
  std::vector<GameObject*> find_with_tag(const std::string& tag) const;

  // ---- frames ----
  // Runs one frame of `dt` seconds of real time.
  void frame(float dt);
  // Component calls for systems.
  void call_on_gui();
  void call_pre_render(GameObject& camera_object, Camera& cam);
  void call_post_render(GameObject& camera_object, Camera& cam);
  void for_each_component(const std::function<void(Component&)>& fn);
  // The scene's components in the order the frame calls them. The list is rebuilt after
  // components come or go; the version changes with every rebuild, so services can keep
  // filtered copies of it.
  const std::vector<Component*>& scene_components() { return live_components(); }
  uint64_t scene_components_version() {
    live_components();
    return components_version_;
  }

  // Lifecycle plumbing used by GameObject/Component.
  void component_added(Component& c);
  void object_activation_changed(GameObject& o, bool now_active);
  void component_enabled_changed(Component& c);

 private:
  // A failure is logged as well; the current scene stays.
  Status complete_pending_load();
  void install_scene(std::unique_ptr<Scene> s);
  void unload_scene();
  void wake(Component& c);
  void run_starts();
  void run_fixed_steps(float dt);
  void resume_routines();
  void flush_destroyed();
  void destroy_component_now(Component& c);
  void destroy_object_now(GameObject& o);
  const std::vector<Component*>& live_components();

  Time time_;
  Input input_;
  Log log_;
  Random random_;
  AssetStore assets_;
  std::unique_ptr<Prefs> prefs_;
  std::unique_ptr<Platform> platform_;
  std::vector<std::unique_ptr<System>> systems_;
  SceneList scene_list_;
  std::unique_ptr<Scene> scene_;
  struct Pending {
    std::filesystem::path file;
    std::string name;
    int index = -1;
  };
  std::optional<Pending> pending_;
  bool release_after_load_ = false;
  std::vector<GameObject*> doomed_objects_;
  std::vector<Component*> doomed_components_;
  EventSink event_sink_;
  float fixed_accumulator_ = 0;
  std::vector<Component*> components_;  // scene order, rebuilt when dirty
  bool components_dirty_ = true;
  uint64_t components_version_ = 0;
};

class TypeRegistry;
// Registers the engine's own component types: physics, audio, animation, rendering and UI.
void register_engine_types(TypeRegistry& registry);

}  // namespace engine
