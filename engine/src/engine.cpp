/*
 * Drives the scene lifecycle and the per-frame order of component and system callbacks. A load
 * request is parked in pending_ and completed at the start of the next frame() or by
 * load_scene_now(), while destroy() marks and queues its target for flush_destroyed() near the end
 * of the frame. Flags on the component (awoken_, enabled_called_, started_) decide which callback
 * is due, so awake, on_enable and start come in that order and on_disable is paired with an
 * earlier on_enable. The frame stages work on a flat component list cached by live_components(),
 * which has to be marked with components_dirty_ when components come or go.
 */
#include "engine/engine.h"

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "engine/anim/animation.h"
#include "engine/audio/audio.h"
#include "engine/gui/ui.h"
#include "engine/physics/physics.h"
#include "engine/reflect.h"
#include "engine/render/render.h"

namespace engine {

using Json = nlohmann::json;

Engine::Engine(EngineConfig config)
    : random_(config.seed), prefs_(std::make_unique<Prefs>()), platform_(std::make_unique<Platform>()) {
  for (auto& r : config.asset_roots) assets_.add_root(r);
  // event_sink_ is looked up for each logged line, so a sink set later still gets the lines that
  // follow, and lines logged before that produce no event.
  log_.add_sink([this](const std::string& text) {
    if (event_sink_) emit_event({{"event", "log"}, {"text", text}});
  });
}

Engine::~Engine() {
  // The scene goes first because unload_scene() still calls into systems_ while it tears
  // components down.
  unload_scene();
  systems_.clear();
}

// install_scene() only reaches the systems present at load time, so one added later is told of the
// current scene here. The returned pointer survives growth of systems_, since the vector holds
// owners rather than the systems themselves.
System* Engine::add_system(std::unique_ptr<System> s) {
  s->engine_ = this;
  systems_.push_back(std::move(s));
  if (scene_) systems_.back()->on_scene_loaded(*scene_);
  return systems_.back().get();
}

void Engine::emit_event(Json event) {
  if (!event_sink_) return;
  event["frame"] = time_.frame_count;
  event_sink_(event);
}

// The event goes out before the platform tries, so the sink hears of the request even when opening
// fails and false is returned.
bool Engine::open_url(const std::string& url) {
  emit_event({{"event", "url"}, {"url", url}});
  return platform_->open_url(url, log_);
}

void Engine::quit() {
  emit_event({{"event", "quit"}});
  platform_->request_quit();
}

// ---- scenes ----

static std::string asked_by(const std::string& requested_by) {
  return requested_by.empty() ? std::string{} : requested_by + ": ";
}

bool Engine::load_scene(const std::string& name, const std::string& requested_by) {
  int index = scene_list_.index_of(name);
  if (index < 0) {
    log_.line(asked_by(requested_by) + "scene \"" + name + "\" is not in the scene list; staying in \"" +
              active_scene_name() + "\"");
    return false;
  }
  return load_scene(index, requested_by);
}

// Only records the request; the current scene keeps running until complete_pending_load(). A
// failed request returns false and leaves an earlier pending one in place, while a successful one
// replaces it, so the last valid request of a frame wins.
bool Engine::load_scene(int build_index, const std::string& requested_by) {
  const SceneEntry* e = scene_list_.at(build_index);
  if (!e) {
    log_.line(asked_by(requested_by) + "scene index " + std::to_string(build_index) +
              " is not in the scene list; staying in \"" + active_scene_name() + "\"");
    return false;
  }
  auto file = assets_.resolve(e->file);
  if (!file) {
    log_.line(asked_by(requested_by) + "scene \"" + e->name + "\": " + file.error());
    return false;
  }
  pending_ = Pending{*file, e->name, build_index};
  return true;
}

// Bypasses the scene list and does not check the file here, so a bad path shows up only when the
// load is completed. An empty name keeps the one the loader gave the scene.
void Engine::load_scene_file(const std::filesystem::path& file, const std::string& name, int build_index) {
  pending_ = Pending{file, name, build_index};
}

Status Engine::complete_pending_load() {
  if (!pending_) return {};
  Pending p = *pending_;
  // Cleared before loading, so a file that fails is not tried again next frame, and a load
  // requested from an awake() during install_scene() stays pending instead of being wiped.
  pending_.reset();
  auto loaded = SceneLoader::load_file(p.file, assets_);
  // The old scene has not been touched at this point, so a failed load leaves it running.
  if (!loaded) {
    log_.line(loaded.error());
    return Error{loaded.error()};
  }
  std::unique_ptr<Scene> s = std::move(*loaded);
  if (!p.name.empty()) s->name = p.name;
  s->build_index = p.index;
  install_scene(std::move(s));
  if (release_after_load_) {
    // Reset before the call, because unload_unused_assets() sets it again when an awake() has just
    // requested another load.
    release_after_load_ = false;
    unload_unused_assets();
  }
  return {};
}

// With a load pending, the release is put off until the new scene has replaced the old one, and 0
// is returned for now. Otherwise returns the count reported by the asset store.
size_t Engine::unload_unused_assets() {
  if (pending_) {
    release_after_load_ = true;
    return 0;
  }
  size_t n = assets_.release_unused();
#ifdef __GLIBC__
  // Freed blocks can stay in glibc's heap; this asks it to hand unused memory back to the system.
  malloc_trim(0);
#endif
  return n;
}

// Also succeeds with nothing pending, provided a scene is already installed.
Status Engine::load_scene_now() {
  if (auto loaded = complete_pending_load(); !loaded) return loaded;
  if (!scene_) return Error{"no scene to load"};
  return {};
}

Scene* Engine::set_scene(std::unique_ptr<Scene> s) {
  install_scene(std::move(s));
  return scene_.get();
}

// Systems are told first, while the scene is whole. Then on_disable runs for all enabled
// components before the first on_destroy, so no on_destroy meets a component that still counts as
// enabled. Systems get on_component_destroyed here but not on_object_destroyed.
void Engine::unload_scene() {
  if (!scene_) return;
  for (auto& sys : systems_) sys->on_scene_unloading(*scene_);
  for (Component* c : live_components()) {
    if (c->enabled_called_) {
      c->enabled_called_ = false;
      c->on_disable();
    }
  }
  for (Component* c : live_components()) {
    c->stop_all_routines();
    if (c->awoken_) c->on_destroy();
    for (auto& sys : systems_) sys->on_component_destroyed(*c);
  }
  // The queues and the cached list hold raw pointers into the scene; left as they were,
  // flush_destroyed() and the frame loops would follow them after the scene is freed.
  doomed_objects_.clear();
  doomed_components_.clear();
  scene_.reset();
  components_dirty_ = true;
}

// s must not be null. Systems see the new scene before its components wake, so an awake() can rely
// on what they set up in on_scene_loaded.
void Engine::install_scene(std::unique_ptr<Scene> s) {
  unload_scene();
  scene_ = std::move(s);
  scene_->engine_ = this;
  scene_->running_ = true;
  components_dirty_ = true;
  for (auto& sys : systems_) sys->on_scene_loaded(*scene_);
  emit_event({{"event", "scene"}, {"name", scene_->name}, {"index", scene_->build_index}});
  for (const std::string& w : scene_->load_warnings) log_.line(w);
  for (Component* c : live_components()) wake(*c);
}

// Brings a component as far as its state allows and may be called repeatedly: awake() runs once in
// its life, on_enable() once per enabling. A disabled component on an active object still gets
// awake(), but not on_enable().
void Engine::wake(Component& c) {
  if (c.destroyed_ || !c.object_->active_in_hierarchy()) return;
  if (!c.awoken_) {
    c.awoken_ = true;
    c.awake();
  }
  // Everything is tested again because awake() may have disabled or destroyed the component or
  // deactivated its object. The flag is set before the call so that a nested wake() does not run
  // on_enable() twice.
  if (c.enabled_ && !c.enabled_called_ && !c.destroyed_ && c.object_->active_in_hierarchy()) {
    c.enabled_called_ = true;
    c.on_enable();
  }
}

void Engine::component_added(Component& c) {
  components_dirty_ = true;
  wake(c);
}

// The components are collected before any callback runs, since callbacks may change the tree.
// wake() checks the whole parent chain, so activating a parent does not wake components below a
// child that is itself inactive.
void Engine::object_activation_changed(GameObject& o, bool now_active) {
  std::vector<Component*> comps;
  o.collect_in_children<Component>(comps, true);
  for (Component* c : comps) {
    if (now_active) {
      wake(*c);
    } else if (c->enabled_called_) {
      c->enabled_called_ = false;
      c->on_disable();
      c->stop_all_routines();  // routines end with their object's deactivation
    }
  }
}

// Unlike deactivating the object, disabling only the component leaves its routines going:
// resume_routines() looks at the object's activity, not at enabled_.
void Engine::component_enabled_changed(Component& c) {
  if (c.enabled_) {
    wake(c);
  } else if (c.enabled_called_) {
    c.enabled_called_ = false;
    c.on_disable();
  }
}

// ---- objects ----

void Engine::destroy(GameObject* obj) {
  // The destroyed_ mark keeps a second call from queueing the object twice. Memory stays valid
  // until flush_destroyed(), which is what lets loops over copied component lists go on after a
  // callback destroys something.
  if (obj && !obj->destroyed_) {
    obj->destroyed_ = true;
    doomed_objects_.push_back(obj);
  }
}

void Engine::destroy(Component* comp) {
  if (comp && !comp->destroyed_) {
    comp->destroyed_ = true;
    doomed_components_.push_back(comp);
  }
}

// Runs the closing callbacks but frees nothing; the caller does that. A component that was never
// awake gets no on_destroy().
void Engine::destroy_component_now(Component& c) {
  if (c.enabled_called_) {
    c.enabled_called_ = false;
    c.on_disable();
  }
  c.stop_all_routines();
  if (c.awoken_) c.on_destroy();
  for (auto& sys : systems_) sys->on_component_destroyed(c);
}

// Components of the whole subtree are finished before any object is reported or removed, so an
// on_destroy() can still reach the objects around it. Systems then hear of the objects, parents
// before children, while these still exist.
void Engine::destroy_object_now(GameObject& o) {
  std::vector<Component*> comps;
  o.collect_in_children<Component>(comps, true);
  for (Component* c : comps) destroy_component_now(*c);
  std::vector<GameObject*> objs;
  std::function<void(GameObject&)> gather = [&](GameObject& g) {
    objs.push_back(&g);
    for (auto* k : g.children()) gather(*k);
  };
  gather(o);
  for (auto* g : objs)
    for (auto& sys : systems_) sys->on_object_destroyed(*g);
  if (o.scene_) o.scene_->destroy_now(&o);
}

void Engine::flush_destroyed() {
  if (doomed_components_.empty() && doomed_objects_.empty()) return;
  // Moved out because on_disable() or on_destroy() may call destroy() and grow the queue being
  // walked; components queued that way wait for the next flush.
  auto comps = std::move(doomed_components_);
  doomed_components_.clear();
  for (Component* c : comps) {
    // A component whose object is also doomed goes with its object.
    bool object_doomed = false;
    for (const GameObject* g = c->object_; g; g = g->parent())
      if (g->destroyed_) object_doomed = true;
    if (object_doomed) continue;
    destroy_component_now(*c);
    // Read before the erase, which frees the component along with its owning pointer.
    GameObject* owner = c->object_;
    auto& list = owner->components_;
    list.erase(std::remove_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; }), list.end());
    if (owner->scene_) owner->scene_->structure_changed();
    components_dirty_ = true;  // the list must not keep the deleted component
  }
  auto objs = std::move(doomed_objects_);
  doomed_objects_.clear();
  for (GameObject* o : objs) {
    bool ancestor_doomed = false;
    for (const GameObject* g = o->parent(); g; g = g->parent())
      if (g->destroyed_) ancestor_doomed = true;
    if (!ancestor_doomed) {
      destroy_object_now(*o);
      components_dirty_ = true;
    }
  }
  components_dirty_ = true;
}

// Copies in two passes: first objects and bare components, then field values, because a field may
// refer to an object that is copied later. Waking comes last, so awake() sees the finished copy.
// Returns null without a scene.
GameObject* Engine::instantiate(const GameObject& templ, GameObject* parent) {
  if (!scene_) return nullptr;
  // Objects of the copy by template id, so references inside the template point into the copy.
  std::unordered_map<int, GameObject*> ids;
  // Starts with the scene's own objects, so an id outside the template leads to the existing
  // object; the copy then overwrites the entries of the template's ids.
  scene_->for_each_object([&](GameObject& o) { ids[o.id()] = &o; });
  std::vector<std::pair<const Component*, Component*>> pairs;
  std::function<GameObject*(const GameObject&, GameObject*)> copy = [&](const GameObject& src, GameObject* p) {
    GameObject* dst = scene_->create_object(src.name, p);
    dst->tag = src.tag;
    dst->layer = src.layer;
    dst->active_ = src.active_self();
    dst->local_position = src.local_position;
    dst->local_rotation = src.local_rotation;
    dst->local_scale = src.local_scale;
    ids[src.id()] = dst;
    for (auto& c : src.components()) {
      // Components without type information, or of a type the registry cannot create, are left out
      // of the copy.
      if (!c->type_info()) continue;
      auto nc = TypeRegistry::global().create(c->type_info()->name);
      if (!nc) continue;
      nc->enabled_ = c->enabled();
      nc->object_ = dst;
      pairs.push_back({c.get(), nc.get()});
      // Added directly rather than through component_added(), which would wake it before its
      // fields are set. The raw pointer in pairs stays good because only the owner moves.
      dst->components_.push_back(std::move(nc));
    }
    for (auto* k : src.children()) copy(*k, dst);
    return dst;
  };
  GameObject* root = copy(templ, parent);
  scene_->structure_changed();
  for (auto& [src, dst] : pairs) {
    LoadContext ctx{&ids, &assets_, dst->object()};
    for (auto& f : src->type_info()->fields)
      if (!f.read_only && f.set) f.set(*dst, f.get(*src), ctx);
  }
  components_dirty_ = true;
  std::vector<Component*> comps;
  root->collect_in_children<Component>(comps, true);
  for (Component* c : comps) wake(*c);
  return root;
}

std::vector<GameObject*> Engine::find_with_tag(const std::string& tag) const {
  return scene_ ? scene_->find_with_tag(tag) : std::vector<GameObject*>{};
}

// ---- frames ----

const std::vector<Component*>& Engine::live_components() {
  // A rebuild refills the same vector, so a caller whose callbacks can add or remove components
  // must walk a copy, not the returned reference.
  if (components_dirty_) {
    components_.clear();
    if (scene_)
      scene_->for_each_object([&](GameObject& o) {
        for (auto& c : o.components_) components_.push_back(c.get());
      });
    components_dirty_ = false;
    ++components_version_;
  }
  return components_;
}

void Engine::for_each_component(const std::function<void(Component&)>& fn) {
  auto snapshot = live_components();
  for (Component* c : snapshot)
    if (!c->destroyed_ && c->enabled_called_ && c->started_) fn(*c);
}

// Runs `call` on every started, enabled, active component; additions made meanwhile wait.
template <class F>
static void each_running(std::vector<Component*> snapshot, F call) {
  for (Component* c : snapshot)
    if (c->running()) call(*c);
}

// Runs start() once per component, and only after it has been enabled. Components added during the
// pass are not in the copy; they get start() next frame, and their first update after it.
void Engine::run_starts() {
  auto snapshot = live_components();
  for (Component* c : snapshot) {
    if (c->destroyed_ || c->started_ || !c->enabled_called_) continue;
    c->started_ = true;
    c->start();
  }
}

// Turns uneven frame times into equal steps and carries the rest over: with a step of 0.02, a dt
// of 0.05 gives two steps and leaves 0.01 for the next frame.
void Engine::run_fixed_steps(float dt) {
  fixed_accumulator_ += dt;
  const float step = time_.fixed_delta_time;
  // A zero step would keep the loop below going forever.
  if (step <= 0) return;
  // A tiny tolerance keeps steps from being lost to float rounding (0.1 s = 5 steps of 0.02 s).
  while (fixed_accumulator_ + step * 1e-4f >= step) {
    fixed_accumulator_ -= step;
    time_.in_fixed_step = true;
    // During a step, delta_time and time hold the fixed values, so code shared by update() and
    // fixed_update() reads the right clock. The frame's own values are put back after each step.
    float frame_delta = time_.delta_time;
    time_.delta_time = step;
    time_.fixed_time += step;
    float frame_time = time_.time;
    time_.time = time_.fixed_time;
    auto snapshot = live_components();
    each_running(snapshot, [](Component& c) { c.fixed_update(); });
    for (auto& sys : systems_) sys->fixed_step(step);
    time_.time = frame_time;
    time_.delta_time = frame_delta;
    time_.in_fixed_step = false;
  }
  // The tolerance can take a step slightly early: 0.019999 against a step of 0.02 leaves
  // -0.000001, which is dropped here.
  if (fixed_accumulator_ < 0) fixed_accumulator_ = 0;
}

static constexpr float kWaitTolerance = 1e-4f;

void Engine::resume_routines() {
  auto snapshot = live_components();
  for (Component* c : snapshot) {
    if (c->destroyed_ || c->routines_.empty() || !c->object_->active_in_hierarchy()) continue;
    // Routines started while resuming wait for the next pass.
    size_t count = c->routines_.size();
    // count excludes routines added during the pass, and the size test covers a list that shrinks
    // while one runs. With A and B listed, if A starts C and finishes, erasing A leaves B and C
    // with count 1, so B is still visited and C waits.
    for (size_t i = 0; i < count && i < c->routines_.size();) {
      auto h = c->routines_[i];
      auto& p = h.promise();
      // Game time is a float sum of frame times: 250 frames of 0.02 s fall a hair short of
      // 5 s, so a wait is due within a tenth of a millisecond of its end.
      if (time_.frame_count >= p.wake_frame && time_.time + kWaitTolerance >= p.wake_time) {
        h.resume();
        if (c->destroyed_) break;
        if (h.done()) {
          h.destroy();
          c->routines_.erase(c->routines_.begin() + static_cast<long>(i));
          --count;
          continue;
        }
      }
      ++i;
    }
  }
}

// Starts precede the fixed steps, so no component gets an update of either kind before its
// start(). Destruction follows rendering and GUI, so objects doomed during the frame remain valid
// through those stages.
void Engine::frame(float dt) {
  static_cast<void>(complete_pending_load());  // logged when it fails
  time_.unscaled_delta_time = dt;
  // The cap applies before the scale: dt 0.5 with a maximum of 0.1 and a scale of 0.5 gives 0.05.
  // This bounds the fixed steps after a long stall, while realtime_since_startup takes the full
  // dt.
  float scaled = std::min(dt, time_.maximum_delta_time) * time_.time_scale;
  time_.delta_time = scaled;

  run_starts();
  run_fixed_steps(scaled);

  time_.time += scaled;
  time_.realtime_since_startup += dt;
  for (auto& sys : systems_) sys->after_input();
  each_running(live_components(), [](Component& c) { c.update(); });
  resume_routines();

  for (auto& sys : systems_) sys->animate(scaled);
  each_running(live_components(), [](Component& c) { c.late_update(); });
  for (auto& sys : systems_) sys->render();
  for (auto& sys : systems_) sys->gui();

  flush_destroyed();
  for (auto& sys : systems_) sys->end_frame();
  input_.begin_frame();
  // Counted up last, so events from all stages of a frame carry the same number.
  ++time_.frame_count;
}

// Gui::gui() calls this once per pass, so on_gui() runs for layout and again for repaint within
// one frame.
void Engine::call_on_gui() {
  each_running(live_components(), [](Component& c) { c.on_gui(); });
}

// started_ is not required here, so a component enabled during this frame's update can get this
// call before its start().
void Engine::call_pre_render(GameObject& camera_object, Camera& cam) {
  for (auto& c : camera_object.components_)
    if (c->enabled_called_ && !c->destroyed_) c->on_pre_render(cam);
}

void Engine::call_post_render(GameObject& camera_object, Camera& cam) {
  for (auto& c : camera_object.components_)
    if (c->enabled_called_ && !c->destroyed_) c->on_post_render(cam);
}

void register_engine_types(TypeRegistry& registry) {
  register_physics_types(registry);
  register_audio_types(registry);
  register_animation_types(registry);
  register_render_types(registry);
  register_ui_types(registry);
}

}  // namespace engine
