// The animator: layer 0 of a controller's state machine, its clock, transitions, pose and events.
#include "engine/anim/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/animation.h"
#include "event_times.h"
#include "pose.h"

namespace engine {

namespace {

// A state being played: its index and its own time in seconds (state speed included).
struct Playback {
  // -1 while nothing plays; def() indexes the state list with this, so it must not be called then.
  int state = -1;
  // Keeps growing across loops in a looping state; otherwise it is held within 0 and the state's
  // length.
  float time = 0;
  float prev_normalized = 0;  // normalized time before this frame's advance
  bool fresh = true;          // entered since the last advance: events at its start time fire
};

}  // namespace

// Everything here derives from built_for and is rebuilt by reset() when the controller changes.
// `next` has meaning only while transitioning is true. due_events points into the controller's
// states, and is filled and emptied within one evaluate().
struct Animator::Impl {
  std::shared_ptr<AnimatorController> built_for;
  std::vector<float> params;
  Playback current, next;
  bool transitioning = false;
  float transition_elapsed = 0, transition_seconds = 0;
  PoseBinding binding;
  Pose pose, other_pose;
  SampleCursor current_keys, next_keys;  // where sampling found the keys of each state's clip
  std::vector<const AnimationEvent*> due_events;

  const StateDef& def(const Playback& p) const { return built_for->states[static_cast<size_t>(p.state)]; }

  // Parameters return to their defaults and both playbacks start over. With a null controller it
  // stops early, leaving no parameters and state -1, which the accessors report as "no state".
  void reset(std::shared_ptr<AnimatorController> c) {
    built_for = std::move(c);
    binding.clear();
    transitioning = false;
    params.clear();
    current = next = {};
    if (!built_for) return;
    for (const ParameterDef& p : built_for->parameters) params.push_back(p.default_value);
    enter(current, built_for->entry, 0);
  }

  // Starts a state at a fraction of its length: 0.25 in a 2 s state sets the clock to 0.5 s.
  // Marking it fresh lets the next advance fire events that sit exactly at that start.
  void enter(Playback& p, int state, float normalized) {
    p.state = state;
    p.time = normalized * def(p).length;
    p.fresh = true;
    p.prev_normalized = normalized;
    clamp_once(p);
  }

  static void clamp_once_to(Playback& p, const StateDef& s) {
    // Once a non-looping state reaches its end, its normalized time stays at 1, so an exit time of
    // 1 remains reached until some transition is taken.
    if (!s.loop) p.time = std::clamp(p.time, 0.0f, s.length);
  }
  void clamp_once(Playback& p) const { clamp_once_to(p, def(p)); }

  // Not wrapped: 3 s into a looping 2 s state gives 1.5, where the whole part counts finished
  // loops.
  float normalized(const Playback& p) const { return p.state < 0 ? 0 : p.time / def(p).length; }

  AnimatorStateInfo info(const Playback& p) const {
    AnimatorStateInfo i;
    if (!built_for || p.state < 0) return i;
    const StateDef& s = def(p);
    i.valid = true;
    i.name = s.hash;
    i.normalized_time = normalized(p);
    i.length = s.length;
    i.loop = s.loop;
    return i;
  }

  // Moves a state's clock and queues the events it crossed.
  void advance(Playback& p, float dt) {
    const StateDef& s = def(p);
    p.prev_normalized = normalized(p);
    p.time += dt * s.speed;
    clamp_once(p);
    const float now = normalized(p);
    // Event times are in seconds of the state, hence the division. One long frame can cross the
    // same event in several loops, and it is queued once per crossing.
    for (const AnimationEvent& e : s.events)
      for (int n = event_crossings(e.time / s.length, p.prev_normalized, now, p.fresh, s.loop); n > 0; --n)
        due_events.push_back(&e);
    p.fresh = false;
  }

  bool exit_time_reached(const TransitionDef& t) const {
    if (!t.has_exit_time) return true;
    const float now = normalized(current);
    // An exit time below 1 in a looping state comes round again in every loop, so it counts only
    // in the frame that crosses it. With 0.75, a frame going from 1.70 to 1.80 qualifies. An exit
    // time of 1 or more is compared with the total instead: 2.5 waits for two and a half loops.
    if (def(current).loop && t.exit_time < 1)
      return event_crossings(t.exit_time, current.prev_normalized, now, current.fresh, true) > 0;
    return now >= t.exit_time;
  }

  bool condition_holds(const ConditionDef& c) const {
    const float v = params[static_cast<size_t>(c.parameter)];
    switch (c.op) {
      // Exact comparison works for ints and bools, which are kept as floats too; ints are exact up
      // to 16777216.
      case ConditionOp::Equals: return v == c.value;
      case ConditionOp::NotEquals: return v != c.value;
      case ConditionOp::Greater: return v > c.value;
      case ConditionOp::Less: return v < c.value;
      case ConditionOp::True: return v != 0;
      case ConditionOp::False: return v == 0;
      case ConditionOp::Trigger: return v != 0;
    }
    return false;
  }

  bool can_take(const TransitionDef& t) const {
    // A negative `from` means the transition may start from whichever state is current; only those
    // are subject to the self-transition check. An empty condition list passes, leaving the exit
    // time to decide.
    if (t.from >= 0 && t.from != current.state) return false;
    if (t.from < 0 && t.to == current.state && !t.can_transition_to_self) return false;
    if (!exit_time_reached(t)) return false;
    return std::all_of(t.conditions.begin(), t.conditions.end(), [&](const ConditionDef& c) { return condition_holds(c); });
  }

  // Clears only the triggers of the transition being taken, so a trigger that no transition has
  // used stays set for later frames.
  void consume_triggers(const TransitionDef& t) {
    for (const ConditionDef& c : t.conditions)
      if (c.op == ConditionOp::Trigger) params[static_cast<size_t>(c.parameter)] = 0;
  }

  // A duration that is not fixed is a fraction of the state being left, converted to playing time:
  // 0.25 of a 2 s state at speed 2 gives 0.25 s. A speed of 0 counts as 1 to avoid dividing by
  // zero.
  float duration_seconds(const TransitionDef& t) const {
    if (t.fixed_duration) return t.duration;
    const StateDef& s = def(current);
    const float rate = std::fabs(s.speed) > 0 ? std::fabs(s.speed) : 1.0f;
    return t.duration * s.length / rate;
  }

  // The first transition in list order that qualifies wins, and at most one is taken per call.
  // Without a duration it replaces the current state at once; otherwise both states play on while
  // they blend.
  void take_transitions() {
    for (const TransitionDef& t : built_for->transitions) {
      if (!can_take(t)) continue;
      consume_triggers(t);
      const float seconds = duration_seconds(t);
      if (seconds <= 0) {
        enter(current, t.to, t.offset);
      } else {
        enter(next, t.to, t.offset);
        transitioning = true;
        transition_elapsed = 0;
        transition_seconds = seconds;
      }
      return;
    }
  }

  void finish_transition() {
    current = next;
    next = {};
    // Each cursor belongs to the clip it was sampling, so it has to move along with its state.
    std::swap(current_keys, next_keys);
    transitioning = false;
  }

  float progress() const {
    return transitioning && transition_seconds > 0 ? std::min(transition_elapsed / transition_seconds, 1.0f) : 0.0f;
  }

  // Clocks move first, because exit times are judged on the span this frame covered. No transition
  // is considered during a blend, so triggers set meanwhile wait; when the blend ends here, the
  // new state may already leave in the same step.
  void step(float dt) {
    advance(current, dt);
    if (transitioning) {
      advance(next, dt);
      transition_elapsed += dt;
      if (transition_elapsed >= transition_seconds) finish_transition();
    }
    if (!transitioning) take_transitions();
  }

  float clip_time(const Playback& p) const {
    const StateDef& s = def(p);
    if (!s.clip || s.clip->length <= 0) return 0;
    if (!s.loop) return std::clamp(p.time, 0.0f, s.clip->length);
    // Stretches the clip over the state's length, then wraps. With a 1 s clip in a 2 s state, time
    // 3 becomes 1.5 and wraps to 0.5.
    return mathf::repeat(p.time * (s.clip->length / s.length), s.clip->length);
  }

  void bind(GameObject& root) {
    std::vector<const AnimationClip*> clips;
    // One entry per state, even when its clip is null, because sampling addresses the binding by
    // state index.
    for (const StateDef& s : built_for->states) clips.push_back(s.clip.get());
    binding.bind(root, clips);
  }

  void write_pose(GameObject& root) {
    // Binding is deferred to here, so after reset() or forget_targets() the targets are looked up
    // again against the objects that exist now.
    if (!binding.bound()) bind(root);
    if (binding.bone_slots() == 0 && binding.float_slots() == 0) return;
    binding.sample(static_cast<size_t>(current.state), clip_time(current), current_keys, pose);
    if (transitioning) {
      binding.sample(static_cast<size_t>(next.state), clip_time(next), next_keys, other_pose);
      binding.blend(pose, other_pose, progress());
    }
    binding.write(pose);
  }

  void fire_events(GameObject& obj) {
    if (due_events.empty()) return;
    std::vector<const AnimationEvent*> events;
    // Emptying the queue before any receiver runs means a handler that re-enters the animator
    // cannot change the list being walked.
    events.swap(due_events);
    // Keep the controller alive while receivers run: one may replace it.
    auto keep = built_for;
    for (const AnimationEvent* e : events) {
      std::vector<Component*> receivers;
      // A handler may add or remove components on this object, so the walk uses a copy and checks
      // each one just before sending.
      for (auto& c : obj.components()) receivers.push_back(c.get());
      for (Component* c : receivers)
        if (!c->destroyed()) c->send_message(e->function, e->arg);
    }
  }
};

Animator::Animator() : impl_(std::make_unique<Impl>()) {}
Animator::~Animator() = default;

// The runtime follows the controller field: a new controller restarts at its entry state.
static Animator::Impl& ready(const Animator& a, const std::shared_ptr<AnimatorController>& c) {
  Animator::Impl& i = *a.impl();
  // Compares pointers, so editing a controller in place does not restart playback; assigning
  // another one, or null, does.
  if (i.built_for != c) i.reset(c);
  return i;
}

void Animator::awake() { ready(*this, controller); }

AnimatorStateInfo Animator::current_state() const { return ready(*this, controller).info(impl_->current); }

AnimatorStateInfo Animator::next_state() const {
  Impl& i = ready(*this, controller);
  return i.transitioning ? i.info(i.next) : AnimatorStateInfo{};
}

bool Animator::in_transition() const { return ready(*this, controller).transitioning; }

float Animator::transition_progress() const { return ready(*this, controller).progress(); }

namespace {
// Gives -1 for no controller, an unknown id or a parameter of another type. Setters then do
// nothing and getters return 0 or false.
int param_of(const Animator::Impl& i, uint32_t id, std::initializer_list<ParameterType> types) {
  if (!i.built_for) return -1;
  const int p = i.built_for->parameter_index(id);
  if (p < 0) return -1;
  const ParameterType t = i.built_for->parameters[static_cast<size_t>(p)].type;
  return std::find(types.begin(), types.end(), t) != types.end() ? p : -1;
}
}  // namespace

bool Animator::has_parameter(uint32_t id) const {
  Impl& i = ready(*this, controller);
  return i.built_for && i.built_for->parameter_index(id) >= 0;
}

int Animator::get_int(uint32_t id) const {
  Impl& i = ready(*this, controller);
  const int p = param_of(i, id, {ParameterType::Int});
  return p < 0 ? 0 : static_cast<int>(i.params[static_cast<size_t>(p)]);
}

void Animator::set_int(uint32_t id, int v) {
  Impl& i = ready(*this, controller);
  if (const int p = param_of(i, id, {ParameterType::Int}); p >= 0) i.params[static_cast<size_t>(p)] = static_cast<float>(v);
}

bool Animator::get_bool(uint32_t id) const {
  Impl& i = ready(*this, controller);
  // A trigger can be read as a bool, which tells whether it is still pending; set_bool does not
  // accept one.
  const int p = param_of(i, id, {ParameterType::Bool, ParameterType::Trigger});
  return p >= 0 && i.params[static_cast<size_t>(p)] != 0;
}

void Animator::set_bool(uint32_t id, bool v) {
  Impl& i = ready(*this, controller);
  if (const int p = param_of(i, id, {ParameterType::Bool}); p >= 0) i.params[static_cast<size_t>(p)] = v ? 1.0f : 0.0f;
}

float Animator::get_float(uint32_t id) const {
  Impl& i = ready(*this, controller);
  const int p = param_of(i, id, {ParameterType::Float});
  return p < 0 ? 0 : i.params[static_cast<size_t>(p)];
}

void Animator::set_float(uint32_t id, float v) {
  Impl& i = ready(*this, controller);
  if (const int p = param_of(i, id, {ParameterType::Float}); p >= 0) i.params[static_cast<size_t>(p)] = v;
}

void Animator::set_trigger(uint32_t id) {
  Impl& i = ready(*this, controller);
  if (const int p = param_of(i, id, {ParameterType::Trigger}); p >= 0) i.params[static_cast<size_t>(p)] = 1;
}

void Animator::reset_trigger(uint32_t id) {
  Impl& i = ready(*this, controller);
  if (const int p = param_of(i, id, {ParameterType::Trigger}); p >= 0) i.params[static_cast<size_t>(p)] = 0;
}

// Cuts to the state without blending and abandons any running transition. Parameters and pending
// triggers are kept. For an unknown name it returns false and playback goes on undisturbed.
bool Animator::play(std::string_view full_state_name, float normalized_time) {
  Impl& i = ready(*this, controller);
  const int s = i.built_for ? i.built_for->state_index(name_hash(full_state_name)) : -1;
  if (s < 0) return false;
  i.transitioning = false;
  i.next = {};
  i.enter(i.current, s, normalized_time);
  return true;
}

bool Animator::has_state(uint32_t id) const {
  Impl& i = ready(*this, controller);
  return i.built_for && i.built_for->state_index(id) >= 0;
}

std::string Animator::current_state_name() const {
  Impl& i = ready(*this, controller);
  return i.built_for && i.current.state >= 0 ? i.def(i.current).name : std::string{};
}

std::string Animator::next_state_name() const {
  Impl& i = ready(*this, controller);
  return i.built_for && i.transitioning ? i.def(i.next).name : std::string{};
}

void Animator::evaluate(float dt) {
  Impl& i = ready(*this, controller);
  if (!i.built_for) return;
  // The animator's speed scales the state clocks and the blend time alike, on top of each state's
  // own speed.
  i.step(dt * speed);
  if (!object()) {
    // With no object there is nobody to receive the events; dropping them keeps them from firing
    // late.
    i.due_events.clear();
    return;
  }
  // The pose goes first, so event receivers see the objects as this frame leaves them.
  i.write_pose(game_object());
  i.fire_events(game_object());
}

void Animator::prefetch_state() const {
  const char* state = reinterpret_cast<const char*>(impl_.get());
  // Steps by 64 bytes, taken as the cache line size, to cover the whole Impl. These are only hints
  // and change no result.
  for (size_t line = 0; line < sizeof(Impl); line += 64) __builtin_prefetch(state + line);
}

// Reads pointers out of Impl, so it pays off only if prefetch_state() ran a step earlier and those
// lines have arrived.
void Animator::prefetch_pose_data() const {
  const Impl& i = *impl_;
  __builtin_prefetch(i.params.data());
  __builtin_prefetch(i.current_keys.keys.data());
  for (const Pose* p : {&i.pose, &i.other_pose})
    for (const std::vector<float>* c : {&p->x, &p->y, &p->z, &p->w}) __builtin_prefetch(c->data(), 1);
  // The state is -1 before a controller is set, and casting that to size_t would give a huge
  // index; slot 0 is used instead.
  i.binding.prefetch(static_cast<size_t>(std::max(i.current.state, 0)));
}

void Animator::forget_targets() { impl_->binding.clear(); }

bool Animator::animates(const GameObject& obj) const { return impl_->binding.refers_to(obj); }

bool Animator::animates(const Component& c) const { return impl_->binding.refers_to(c); }

}  // namespace engine
