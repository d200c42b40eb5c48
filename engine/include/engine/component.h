// Components and their timed routines.
//
// Order of calls within one frame (Engine::frame):
//   1. pending scene load completes (old scene destroyed; awake, then on_enable for the new one)
//   2. start, once, for components that have not started
//   3. zero or more fixed steps: every fixed_update, the physics step, trigger stay/exit calls
//   4. input is read; every update runs; due routines resume
//   5. animators evaluate
//   6. every late_update (after animation)
//   7. each camera renders: on_pre_render / draw / on_post_render on the camera's object
//   8. GUI passes: on_gui (layout pass, then repaint pass with input events)
#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.h"

namespace engine {

class Camera;
class Collider;
class Engine;
struct TypeInfo;

// ---- timed routines (C++20 coroutines) ----

class Routine {
 public:
  struct promise_type {
    float wake_time = 0;      // resume when time >= wake_time ...
    long wake_frame = 0;      // ... and frame >= wake_frame
    Engine* engine = nullptr;
    Routine get_return_object() { return Routine{std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&) = delete;
  ~Routine();
  Handle release() {
    Handle h = h_;
    h_ = {};
    return h;
  }

 private:
  Handle h_;
};

// co_await wait_seconds(s): resume at the first update at least `s` seconds of game time later.
struct WaitSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) noexcept { suspend(h.promise()); }
  void await_resume() const noexcept {}
  void suspend(Routine::promise_type& p) const noexcept;
};
// co_await next_frame(): resume at the next frame's update.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) noexcept { suspend(h.promise()); }
  void await_resume() const noexcept {}
  void suspend(Routine::promise_type& p) const noexcept;
};
inline WaitSeconds wait_seconds(float s) { return {s}; }
inline NextFrame next_frame() { return {}; }

// ---- components ----

class Component {
 public:
  Component() = default;
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  GameObject& game_object() const { return *object_; }
  GameObject* object() const { return object_; }
  Engine& engine() const;  // valid while the object lives in a scene of an engine
  bool has_engine() const;

  bool enabled() const { return enabled_; }
  void set_enabled(bool e);
  bool is_active_and_enabled() const;
  // Started, enabled and active: receives the per-frame calls.
  bool running() const { return !destroyed_ && enabled_called_ && started_; }
  bool destroyed() const { return destroyed_; }
  // Scene building only: before the scene runs, without lifecycle calls.
  void set_enabled_for_loading(bool e) { enabled_ = e; }

  // Registered type (set when created through the type registry), or nullptr.
  const TypeInfo* type_info() const { return type_; }
  std::string type_name() const;

  // Lifecycle hooks.
  virtual void awake() {}
  virtual void on_enable() {}
  virtual void on_disable() {}
  virtual void start() {}
  virtual void fixed_update() {}
  virtual void update() {}
  virtual void late_update() {}
  virtual void on_gui() {}
  virtual void on_pre_render(Camera&) {}
  virtual void on_post_render(Camera&) {}
  virtual void on_trigger_stay(Collider&) {}
  virtual void on_trigger_exit(Collider&) {}
  virtual void on_mouse_down() {}
  virtual void on_destroy() {}

  // Starts a routine owned by this component: runs it now up to its first wait.
  void start_routine(Routine r);
  void stop_all_routines();
  size_t routine_count() const;

  // Calls a registered method by name (animation events, click bindings). False when unknown.
  bool send_message(std::string_view method, const std::string& arg = {});

 private:
  friend class GameObject;
  friend class Engine;
  friend class Scene;
  friend class TypeRegistry;
  GameObject* object_ = nullptr;
  const TypeInfo* type_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabled_called_ = false;  // on_enable delivered and not yet matched by on_disable
  bool destroyed_ = false;
  std::vector<Routine::Handle> routines_;
};

}  // namespace engine
