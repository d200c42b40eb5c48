/*
 * Plays one clip of a list at a time on the game object it belongs to. play() only picks an index
 * and resets the clock; advance() does the work: it rebinds if the clip list changed, moves the
 * clock by dt times the clip's speed, writes the sampled values, then sends the events the clock
 * passed. A looping clip's clock runs on past the length, while a clip that does not loop stops
 * itself at its end. Speeds are kept by clip name, so they outlast changes to the list.
 */
#include "engine/anim/clip_player.h"

#include <algorithm>

#include "event_times.h"
#include "pose.h"

namespace engine {

struct ClipPlayer::Impl {
  std::vector<std::shared_ptr<AnimationClip>> bound_clips;  // what `binding` was made for
  std::vector<float> speeds;                                // per clip, kept across rebinding by name
  std::vector<std::string> speed_names;
  PoseBinding binding;
  // Index into the player's clip list, or -1 when stopped.
  int playing = -1;
  float time = 0;
  // Set by play() and cleared by the next advance(), so that an event at time 0 fires once at the
  // start.
  bool fresh = false;

  int index_of(const std::vector<std::shared_ptr<AnimationClip>>& clips, std::string_view name) const {
    for (size_t i = 0; i < clips.size(); ++i)
      if (clips[i] && clips[i]->name == name) return static_cast<int>(i);
    return -1;
  }

  float speed_of(std::string_view name) const {
    for (size_t i = 0; i < speed_names.size(); ++i)
      if (speed_names[i] == name) return speeds[i];
    return 1;
  }

  void set_speed(std::string_view name, float s) {
    for (size_t i = 0; i < speed_names.size(); ++i)
      if (speed_names[i] == name) {
        speeds[i] = s;
        return;
      }
    speed_names.emplace_back(name);
    speeds.push_back(s);
  }

  void rebind_if_changed(GameObject& root, const std::vector<std::shared_ptr<AnimationClip>>& clips) {
    // Compares the shared pointers, not the clips' contents. The copy in bound_clips also keeps
    // the clips alive for the raw pointers held by the binding.
    if (binding.bound() && bound_clips == clips) return;
    bound_clips = clips;
    std::vector<const AnimationClip*> raw;
    for (auto& c : clips) raw.push_back(c.get());
    binding.bind(root, raw);
  }
};

ClipPlayer::ClipPlayer() : impl_(std::make_unique<Impl>()) {}
ClipPlayer::~ClipPlayer() = default;

bool ClipPlayer::play(std::string_view name) {
  const int i = impl_->index_of(clips, name);
  if (i < 0) return false;
  impl_->playing = i;
  impl_->time = 0;
  impl_->fresh = true;
  return true;
}

void ClipPlayer::stop() { impl_->playing = -1; }

// The list may have become shorter since play(), so the index is checked again.
bool ClipPlayer::is_playing() const { return impl_->playing >= 0 && static_cast<size_t>(impl_->playing) < clips.size(); }

bool ClipPlayer::is_playing(std::string_view name) const {
  return is_playing() && clips[static_cast<size_t>(impl_->playing)] &&
         clips[static_cast<size_t>(impl_->playing)]->name == name;
}

void ClipPlayer::set_speed(std::string_view name, float s) {
  if (impl_->index_of(clips, name) >= 0) impl_->set_speed(name, s);
}

float ClipPlayer::speed(std::string_view name) const {
  return impl_->index_of(clips, name) >= 0 ? impl_->speed_of(name) : 0.0f;
}

float ClipPlayer::time() const { return is_playing() ? impl_->time : 0.0f; }

void ClipPlayer::start() {
  if (play_automatically && !clip.empty()) play(clip);
}

void ClipPlayer::advance(float dt) {
  if (!is_playing() || !object()) return;
  Impl& i = *impl_;
  const size_t index = static_cast<size_t>(i.playing);
  std::shared_ptr<AnimationClip> c = clips[index];  // held while receivers run
  if (!c) return;
  i.rebind_if_changed(game_object(), clips);

  const float length = c->length > 0 ? c->length : 0.0f;
  const float before = i.time;
  i.time += dt * i.speed_of(c->name);
  const bool ended = !c->loop && i.time >= length;
  if (ended) i.time = length;
  // Only the sampled time wraps. With a length of 2, a clock moving from 1.9 to 2.1 samples at
  // 0.1, yet event_crossings still sees an interval that runs over the loop point.
  const float t = c->loop && length > 0 ? mathf::repeat(i.time, length) : i.time;
  i.binding.write_clip(index, t);

  std::vector<const AnimationEvent*> due;
  // Scales seconds to passes through the clip, so that whole numbers are loop points. A clip
  // without length uses 1 to avoid dividing by zero.
  const float scale = length > 0 ? 1.0f / length : 1.0f;
  for (const AnimationEvent& e : c->events)
    for (int n = event_crossings(e.time * scale, before * scale, i.time * scale, i.fresh, c->loop); n > 0; --n)
      due.push_back(&e);
  // The player's state is settled before messages go out, so a receiver that calls play() is not
  // overwritten afterwards.
  i.fresh = false;
  if (ended) i.playing = -1;

  std::vector<Component*> receivers;
  for (auto& comp : game_object().components()) receivers.push_back(comp.get());
  for (const AnimationEvent* e : due)
    for (Component* r : receivers)
      if (!r->destroyed()) r->send_message(e->function, e->arg);
}

}  // namespace engine
