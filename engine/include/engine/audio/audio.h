// Audio sources and the audio service. A one-shot never cuts another; pitch is the
// source's current pitch (set it before the one-shot, it stays until changed).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/component.h"
#include "engine/engine.h"

namespace engine {

class TypeRegistry;

class AudioSource : public Component {
 public:
  std::shared_ptr<AudioClip> clip;
  float pitch = 1;
  float volume = 1;
  bool spatial = false;  // 3D position from the object
  bool play_on_awake = false;
  bool loop = false;

  // Plays `c` once at the current pitch with volume * volume_scale. Emits a "sound" event.
  void play_one_shot(const std::shared_ptr<AudioClip>& c, float volume_scale = 1);
  void play();  // plays `clip`
  void stop();
  void awake() override;
};

// The audio service: mixes one-shots (OpenAL backend, capturing backend for tests).
class AudioSystem : public System {
 public:
  virtual void play(const AudioSource& source, const std::shared_ptr<AudioClip>& clip, float pitch, float volume) = 0;
  virtual void stop(const AudioSource& /*source*/) {}
  // Plays the source's own clip (AudioSource::play); backends honour `loop` and restart it.
  virtual void play_clip(const AudioSource& source) { play(source, source.clip, source.pitch, source.volume); }
};

// Scene type AudioSource.
void register_audio_types(TypeRegistry& registry);
void register_audio_types();  // into the global registry

}  // namespace engine
