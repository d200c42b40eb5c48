// The audio service on OpenAL Soft, and sound files (WAV, OGG, FLAC) decoded with libsndfile.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/audio/audio.h"
#include "engine/log.h"

namespace engine::openal {

// Mixes every one-shot on its own voice at the source's pitch; a source marked `spatial` is
// placed at its object, heard from the main camera. Without a usable device it logs once and
// plays nothing.
class OpenALAudio : public AudioSystem {
 public:
  // The system's default device, or the named one.
  static std::unique_ptr<OpenALAudio> open_device(Log& log, const std::string& device_name = {});
  // A device that mixes into memory (stereo float frames) instead of a sound card: see render().
  static std::unique_ptr<OpenALAudio> open_loopback(Log& log, int sample_rate);
  ~OpenALAudio() override;

  bool has_device() const;
  void play(const AudioSource& source, const std::shared_ptr<AudioClip>& clip, float pitch, float volume) override;
  void play_clip(const AudioSource& source) override;
  void stop(const AudioSource& source) override;
  void end_frame() override;
  void on_component_destroyed(Component& c) override;

  using System::render;  // the frame hook, which this overload would hide
  // Loopback devices only: mixes the next `frames` stereo frames, interleaved L R. False otherwise.
  bool render(std::vector<float>& out, int frames);
  size_t voices_playing();

 private:
  struct Impl;
  explicit OpenALAudio(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

std::unique_ptr<AudioSystem> make_openal_audio(Log& log);

// Decodes a WAV, OGG or FLAC file into float samples, or says why it cannot.
Result<std::shared_ptr<AudioClip>> load_sound_file(const std::filesystem::path& file);
// Encodes a clip by the file's extension: ".wav" (16-bit PCM), ".flac" (16-bit) or ".ogg" (Vorbis).
Status write_sound_file(const std::filesystem::path& file, const AudioClip& clip);
// Makes the asset store load AudioClip assets with load_sound_file.
void register_sound_file_loader(AssetStore& assets);

}  // namespace engine::openal
