#include <sndfile.h>

#include <algorithm>
#include <cctype>

#include "engine_openal/openal.h"

namespace engine::openal {

namespace {

// About eleven minutes of 48 kHz stereo: longer is not a sound this app plays. Decoding goes
// in blocks, so a header that claims more frames than the file holds allocates nothing for them.
constexpr size_t kMaxSamples = size_t{64} * 1024 * 1024;
constexpr sf_count_t kBlockFrames = 1 << 15;
// The block after the frames the header names: only there to find the end.
constexpr sf_count_t kEndBlockFrames = 256;

struct SndFileCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};

}  // namespace

Result<std::shared_ptr<AudioClip>> load_sound_file(const std::filesystem::path& file) {
  SF_INFO info{};
  std::unique_ptr<SNDFILE, SndFileCloser> f(sf_open(file.string().c_str(), SFM_READ, &info));
  if (!f) return Error{file.string() + ": cannot decode sound: " + sf_strerror(nullptr)};
  if (info.channels <= 0 || info.channels > 8 || info.samplerate <= 0 || info.frames < 0)
    return Error{file.string() + ": cannot decode sound: unsupported layout"};
  auto clip = std::make_shared<AudioClip>();
  clip->channels = info.channels;
  clip->sample_rate = info.samplerate;
  const size_t channels = static_cast<size_t>(info.channels);
  // Room for the frames the header names as far as the file could hold them (no codec packs
  // more than eight samples into a byte), so a long sound never moves while it decodes.
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(file, ec);
  const sf_count_t room = ec ? kBlockFrames : static_cast<sf_count_t>(std::min<uintmax_t>(bytes * 8 / channels, kMaxSamples / channels));
  clip->samples.reserve(static_cast<size_t>(std::clamp<sf_count_t>(info.frames, 0, room) + kEndBlockFrames) * channels);
  bool past_named = false;
  for (;;) {
    const size_t have = clip->samples.size();
    if (have > kMaxSamples) return Error{file.string() + ": cannot decode sound: longer than " + std::to_string(kMaxSamples / 96000 / 60) + " minutes"};
    // Blocks no longer than the frames the header still names (a short sound takes what it
    // holds); past those a small block finds the end, and full ones follow if it does not.
    const sf_count_t named = info.frames - static_cast<sf_count_t>(have / channels);
    const sf_count_t block = named > 0 ? std::min(named, kBlockFrames) : past_named ? kBlockFrames : kEndBlockFrames;
    past_named = named <= 0;
    clip->samples.resize(have + static_cast<size_t>(block) * channels);
    sf_count_t got = sf_readf_float(f.get(), clip->samples.data() + have, block);
    if (got < 0) got = 0;
    clip->samples.resize(have + static_cast<size_t>(got) * channels);
    if (got < block) break;
  }
  if (clip->samples.empty() && info.frames > 0) return Error{file.string() + ": cannot decode sound: " + sf_strerror(f.get())};
  return clip;
}

Status write_sound_file(const std::filesystem::path& file, const AudioClip& clip) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
  int format = 0;
  if (ext == ".wav")
    format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  else if (ext == ".flac")
    format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  else if (ext == ".ogg")
    format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  if (!format) return Error{file.string() + ": cannot encode sound: unknown extension (use .wav, .flac or .ogg)"};
  if (clip.channels <= 0 || clip.sample_rate <= 0 || clip.samples.size() % static_cast<size_t>(clip.channels) != 0)
    return Error{file.string() + ": cannot encode sound: inconsistent clip"};
  SF_INFO info{};
  info.channels = clip.channels;
  info.samplerate = clip.sample_rate;
  info.format = format;
  std::unique_ptr<SNDFILE, SndFileCloser> f(sf_open(file.string().c_str(), SFM_WRITE, &info));
  if (!f) return Error{file.string() + ": cannot encode sound: " + sf_strerror(nullptr)};
  // Full-scale floats map onto full-scale integers instead of wrapping.
  sf_command(f.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
  const sf_count_t frames = static_cast<sf_count_t>(clip.samples.size() / static_cast<size_t>(clip.channels));
  if (sf_writef_float(f.get(), clip.samples.data(), frames) != frames)
    return Error{file.string() + ": cannot encode sound: " + sf_strerror(f.get())};
  return {};
}

void register_sound_file_loader(AssetStore& assets) { assets.register_loader<AudioClip>(load_sound_file); }

}  // namespace engine::openal
