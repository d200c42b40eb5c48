// The capturing audio service: every sound listed with its source, clip, pitch and volume.
#include "engine_headless/headless.h"

namespace engine::headless {

void CapturingAudioSystem::play(const AudioSource& source, const std::shared_ptr<AudioClip>& clip, float pitch,
                                float volume) {
  if (!clip) return;
  played.push_back({&source, source.game_object().path(), clip->asset_name, pitch, volume, true});
}

void CapturingAudioSystem::play_clip(const AudioSource& source) {
  if (!source.clip) return;
  played.push_back({&source, source.game_object().path(), source.clip->asset_name, source.pitch, source.volume, false});
}

void CapturingAudioSystem::stop(const AudioSource&) { ++stops; }

}  // namespace engine::headless
