/*
 * Plays clips for a component by handing them to the engine's AudioSystem, and reports each start
 * as a "sound" event. Both play paths require a clip, an engine and an active, enabled component,
 * and otherwise do nothing. The event goes out before the audio system is looked up, so it appears
 * even when there is none.
 */
#include "engine/audio/audio.h"
#include "engine/reflect.h"

namespace engine {

namespace {

// Checks for an engine first because engine() dereferences the owning object.
AudioSystem* audio_of(const Component& c) { return c.has_engine() ? c.engine().system<AudioSystem>() : nullptr; }

void emit_sound_event(const AudioSource& s, const AudioClip& clip, float volume) {
  s.engine().emit_event(
      {{"event", "sound"}, {"object", s.game_object().path()}, {"clip", clip.asset_name}, {"pitch", s.pitch}, {"volume", volume}});
}

}  // namespace

void AudioSource::play_one_shot(const std::shared_ptr<AudioClip>& c, float volume_scale) {
  if (!c || !has_engine() || !is_active_and_enabled()) return;
  emit_sound_event(*this, *c, volume_scale);
  if (auto* a = audio_of(*this)) a->play(*this, c, pitch, volume * volume_scale);
}

void AudioSource::play() {
  if (!clip || !has_engine() || !is_active_and_enabled()) return;
  emit_sound_event(*this, *clip, volume);
  if (auto* a = audio_of(*this)) a->play_clip(*this);
}

// Unlike playing, this has no enabled check, so a disabled source can still be stopped.
void AudioSource::stop() {
  if (auto* a = audio_of(*this)) a->stop(*this);
}

void AudioSource::awake() {
  if (play_on_awake) play();
}

void register_audio_types(TypeRegistry& reg) {
  TypeBuilder<AudioSource>("AudioSource")
      .field("clip", &AudioSource::clip)
      .field("pitch", &AudioSource::pitch)
      .field("volume", &AudioSource::volume)
      .field("spatial", &AudioSource::spatial)
      .field("play_on_awake", &AudioSource::play_on_awake)
      .field("loop", &AudioSource::loop)
      .add(reg);
}

void register_audio_types() { register_audio_types(TypeRegistry::global()); }

}  // namespace engine
