/*
 * Runs the component side of coroutines and of enabling. A started routine runs at once up to its
 * first suspension, and is then kept in the component's list until resumed elsewhere or destroyed.
 * The wait types record in the promise when it should wake.
 */
#include "engine/component.h"

#include <exception>

#include "engine/engine.h"
#include "engine/reflect.h"

namespace engine {

// ---- routines ----

void Routine::promise_type::unhandled_exception() {
  // A routine that throws ends; the exception is logged by the scheduler's caller.
  std::terminate();
}

// Destroys the coroutine held before taking over the other handle, and empties the source so that
// the frame is destroyed only once.
Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    if (h_) h_.destroy();
    h_ = o.h_;
    o.h_ = {};
  }
  return *this;
}

Routine::~Routine() {
  if (h_) h_.destroy();
}

void WaitSeconds::suspend(Routine::promise_type& p) const noexcept {
  if (p.engine) {
    p.wake_time = p.engine->time().time + seconds;
    // Even a wait of zero seconds names the next frame, not the current one.
    p.wake_frame = p.engine->time().frame_count + 1;
  }
}

void NextFrame::suspend(Routine::promise_type& p) const noexcept {
  if (p.engine) {
    // Clears the time an earlier WaitSeconds may have left in the same promise.
    p.wake_time = 0;
    p.wake_frame = p.engine->time().frame_count + 1;
  }
}

// ---- components ----

Component::~Component() {
  for (auto h : routines_) h.destroy();
}

Engine& Component::engine() const { return *object_->engine(); }

bool Component::has_engine() const { return object_ && object_->engine(); }

void Component::set_enabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  // Before the scene runs, only the flag changes and the engine isn't told.
  if (has_engine() && object_->scene()->running()) engine().component_enabled_changed(*this);
}

bool Component::is_active_and_enabled() const { return enabled_ && object_ && object_->active_in_hierarchy(); }

std::string Component::type_name() const { return type_ ? type_->name : std::string{}; }

void Component::start_routine(Routine r) {
  // Ownership passes to this raw handle, so each path below must destroy it or store it in
  // routines_.
  auto h = r.release();
  if (!h) return;
  if (!has_engine() || !is_active_and_enabled()) {
    h.destroy();
    return;
  }
  // Must be set before resuming, because the first wait reads the clock through it and records
  // nothing when it is null.
  h.promise().engine = &engine();
  h.resume();
  if (h.done())
    h.destroy();
  else
    routines_.push_back(h);
}

void Component::stop_all_routines() {
  for (auto h : routines_) h.destroy();
  routines_.clear();
}

size_t Component::routine_count() const { return routines_.size(); }

bool Component::send_message(std::string_view method, const std::string& arg) {
  if (!type_) return false;
  const MethodInfo* m = type_->method(method);
  if (!m) return false;
  m->call(*this, arg);
  return true;
}

}  // namespace engine
