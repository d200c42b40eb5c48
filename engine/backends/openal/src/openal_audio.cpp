/*
 * Plays the engine's sounds through OpenAL, each on a voice taken from a pool that grows on
 * demand. A clip's samples are uploaded at first use and cached by address; a voice holds its clip
 * while it plays. Once per frame end_frame frees finished voices, drops the buffers of clips that
 * are gone, and moves the listener and the spatial voices. Without a device there is no context,
 * and the public calls return early.
 */
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <map>

#include "engine_openal/openal.h"
#include "engine/render/render.h"

namespace engine::openal {

namespace {

// Sounds started while this many voices are busy are dropped.
constexpr size_t kMaxVoices = 128;
// One-shot volume scales above 1 amplify (OpenAL clamps a source at AL_MAX_GAIN, 1 by default).
constexpr float kMaxGain = 16;

// OpenAL is right-handed with -Z ahead; the engine is left-handed with +Z ahead.
void to_al(Vec3 v, ALfloat out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = -v.z;
}

}  // namespace

// Holds the device, the context and what was made in them. Its methods expect the context to be
// current, which the public methods check through current() first.
struct OpenALAudio::Impl {
  Log* log = nullptr;
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  LPALCRENDERSAMPLESSOFT render_samples = nullptr;
  bool float_buffers = false;
  bool warned_full = false, warned_pitch = false, warned_buffer = false;

  struct Buffer {
    // Weak, so the cache does not keep a clip alive; recycle deletes the buffers once the clip is
    // gone.
    std::weak_ptr<AudioClip> clip;
    ALuint native = 0;  // the clip's own channel layout (mono or stereo)
    ALuint mono = 0;    // mono mix, for 3D placement
  };
  std::map<const AudioClip*, Buffer> buffers;

  // A voice without a clip is free. Its OpenAL source is kept for the next sound.
  struct Voice {
    ALuint source = 0;
    const AudioSource* owner = nullptr;
    std::shared_ptr<AudioClip> clip;  // keeps the buffer's clip alive while it plays
    bool main = false;                // the source's own clip (play), not a one-shot
    bool spatial = false;
  };
  std::vector<Voice> voices;

  // Order matters: OpenAL refuses to delete a buffer that a source still uses, the deletions need
  // a current context, and a device closes only after its contexts are destroyed.
  ~Impl() {
    if (context) {
      alcMakeContextCurrent(context);
      for (auto& v : voices) {
        alSourceStop(v.source);
        alDeleteSources(1, &v.source);
      }
      for (auto& [_, b] : buffers) delete_buffer(b);
      alcMakeContextCurrent(nullptr);
      alcDestroyContext(context);
    }
    if (device) alcCloseDevice(device);
  }

  // Makes the context current again on each call, as other code may have switched it; false when
  // running silent.
  bool current() const { return context && alcMakeContextCurrent(context); }

  void warn_once(bool& flag, const std::string& text) {
    if (flag) return;
    flag = true;
    log->line(text);
  }

  static void delete_buffer(Buffer& b) {
    if (b.native) alDeleteBuffers(1, &b.native);
    if (b.mono) alDeleteBuffers(1, &b.mono);
    b.native = b.mono = 0;
  }

  ALuint upload(const AudioClip& clip, bool mono) {
    std::vector<float> data;
    int channels = clip.channels;
    // OpenAL places only mono buffers in space, so a spatial stereo clip is averaged: 0.2 and 0.6
    // become 0.4. Clips with more than two channels are mixed down in either case. Samples after
    // the last whole frame are ignored.
    if (channels > 2 || (mono && channels == 2)) {
      const size_t frames = clip.samples.size() / static_cast<size_t>(channels);
      data.resize(frames);
      for (size_t f = 0; f < frames; ++f) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) sum += clip.samples[f * static_cast<size_t>(channels) + static_cast<size_t>(c)];
        data[f] = sum / static_cast<float>(channels);
      }
      channels = 1;
    } else {
      data = clip.samples;
    }
    ALuint id = 0;
    // Clears an older error, so that the check below sees only this upload.
    alGetError();
    alGenBuffers(1, &id);
    if (float_buffers) {
      const size_t bytes = data.size() * sizeof(float);
      if (bytes > 0x7fffffff) return 0;
      alBufferData(id, channels == 1 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32, data.data(),
                   static_cast<ALsizei>(bytes), clip.sample_rate);
    } else {
      // Without float support samples become 16-bit. Clamping first keeps loud ones from
      // overflowing: 1.5 becomes 32767, and 0.5 becomes 16383.
      std::vector<int16_t> pcm(data.size());
      for (size_t i = 0; i < data.size(); ++i)
        pcm[i] = static_cast<int16_t>(std::clamp(data[i], -1.0f, 1.0f) * 32767.0f);
      const size_t bytes = pcm.size() * sizeof(int16_t);
      if (bytes > 0x7fffffff) return 0;
      alBufferData(id, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm.data(), static_cast<ALsizei>(bytes),
                   clip.sample_rate);
    }
    if (alGetError() != AL_NO_ERROR) {
      alDeleteBuffers(1, &id);
      return 0;
    }
    return id;
  }

  ALuint buffer_for(const std::shared_ptr<AudioClip>& clip, bool mono) {
    // An address can be reused by a new clip, so the weak pointer decides whether the entry is
    // still for this one.
    Buffer& b = buffers[clip.get()];
    if (b.clip.lock() != clip) {
      delete_buffer(b);  // a former clip at the same address: no voice holds it any more
      b.clip = clip;
    }
    // A mono clip needs no separate mix and uses its native buffer both ways. A failed upload
    // leaves the id at 0, so the next play tries again. Samples changed after the upload are not
    // heard.
    ALuint& id = (mono && clip->channels != 1) ? b.mono : b.native;
    if (!id) id = upload(*clip, mono);
    return id;
  }

  // Voices come first: releasing one may drop the last reference to its clip, whose buffers the
  // second loop can then delete in the same call. Paused voices are left alone.
  void recycle() {
    for (auto& v : voices) {
      if (!v.clip) continue;
      ALint state = AL_STOPPED;
      alGetSourcei(v.source, AL_SOURCE_STATE, &state);
      if (state == AL_STOPPED || state == AL_INITIAL) release(v);
    }
    for (auto it = buffers.begin(); it != buffers.end();) {
      if (it->second.clip.expired()) {
        delete_buffer(it->second);
        it = buffers.erase(it);
      } else {
        ++it;
      }
    }
  }

  static void release(Voice& v) {
    // A buffer can be detached only from a source that is not playing, and it can be deleted only
    // once detached.
    alSourceStop(v.source);
    alSourcei(v.source, AL_BUFFER, 0);
    v.owner = nullptr;
    v.clip.reset();
    v.main = v.spatial = false;
  }

  // Looks for a free voice, then frees finished ones and looks again, and only then creates a
  // source. The pointer holds until the next voice is added, as the vector may move.
  Voice* acquire() {
    for (auto& v : voices)
      if (!v.clip) return &v;
    recycle();
    for (auto& v : voices)
      if (!v.clip) return &v;
    if (voices.size() >= kMaxVoices) return nullptr;
    Voice v;
    alGetError();
    alGenSources(1, &v.source);
    if (alGetError() != AL_NO_ERROR) return nullptr;
    voices.push_back(v);
    return &voices.back();
  }

  void place(const Voice& v) {
    if (!v.spatial || !v.owner) return;
    ALfloat p[3];
    to_al(v.owner->game_object().position(), p);
    alSourcefv(v.source, AL_POSITION, p);
  }

  void start(const AudioSource& owner, const std::shared_ptr<AudioClip>& clip, float pitch, float volume, bool main) {
    if (!clip || clip->samples.empty() || clip->sample_rate <= 0) return;
    // Written this way round so that a NaN pitch is refused too.
    if (!(pitch > 0)) {
      warn_once(warned_pitch, "audio: a pitch of 0 or below plays nothing");
      return;
    }
    const bool spatial = owner.spatial;
    // The buffer survives a recycle inside acquire, because the caller's pointer keeps the clip
    // alive.
    ALuint buffer = buffer_for(clip, spatial);
    if (!buffer) {
      warn_once(warned_buffer, "audio: clip \"" + clip->asset_name + "\" cannot be played");
      return;
    }
    Voice* v = acquire();
    if (!v) {
      warn_once(warned_full, "audio: too many sounds at once; new ones are dropped");
      return;
    }
    v->owner = &owner;
    v->clip = clip;
    v->main = main;
    v->spatial = spatial;
    alSourcei(v->source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcef(v->source, AL_PITCH, pitch);
    alSourcef(v->source, AL_MAX_GAIN, kMaxGain);
    alSourcef(v->source, AL_GAIN, std::max(0.0f, volume));
    // Only the source's own clip loops; a looping one-shot would hold its voice until the source
    // is stopped.
    alSourcei(v->source, AL_LOOPING, main && owner.loop ? AL_TRUE : AL_FALSE);
    // Other sounds sit at zero relative to the listener, so they keep their volume and stay
    // centred wherever the camera goes.
    alSourcei(v->source, AL_SOURCE_RELATIVE, spatial ? AL_FALSE : AL_TRUE);
    if (spatial) {
      place(*v);
    } else {
      const ALfloat zero[3] = {0, 0, 0};
      alSourcefv(v->source, AL_POSITION, zero);
    }
    alSourcePlay(v->source);
  }

  void stop_owner(const AudioSource* owner, bool main_only) {
    for (auto& v : voices)
      if (v.clip && v.owner == owner && (!main_only || v.main)) release(v);
  }

  void place_listener(Engine& e) {
    Camera* cam = Camera::main(e);
    // Without a main camera the listener stays where it last was.
    if (!cam) return;
    GameObject& o = cam->game_object();
    ALfloat pos[3], orient[6];
    to_al(o.position(), pos);
    // OpenAL takes the orientation as six numbers: forward first, then up.
    to_al(o.forward(), orient);
    to_al(o.up(), orient + 3);
    alListenerfv(AL_POSITION, pos);
    alListenerfv(AL_ORIENTATION, orient);
  }

  // No context is set, so current() fails and nothing reaches OpenAL.
  static std::unique_ptr<Impl> silent(Log& log, const std::string& why) {
    log.line("audio: " + why + "; running without sound");
    auto impl = std::make_unique<Impl>();
    impl->log = &log;
    return impl;
  }

  // Sound through an open device and its context, made current.
  static std::unique_ptr<Impl> opened(Log& log, ALCdevice* device, ALCcontext* context) {
    auto impl = std::make_unique<Impl>();
    impl->log = &log;
    impl->device = device;
    impl->context = context;
    alcMakeContextCurrent(context);
    // The extension query answers for the current context, so it must follow the call above.
    impl->float_buffers = alIsExtensionPresent("AL_EXT_FLOAT32");
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    return impl;
  }
};

OpenALAudio::OpenALAudio(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, as unique_ptr needs to delete it.
OpenALAudio::~OpenALAudio() = default;

// Never returns null: on failure the result is a silent object that callers use in the same way.
// An empty name means the default device.
std::unique_ptr<OpenALAudio> OpenALAudio::open_device(Log& log, const std::string& device_name) {
  ALCdevice* device = alcOpenDevice(device_name.empty() ? nullptr : device_name.c_str());
  if (!device) return std::unique_ptr<OpenALAudio>(new OpenALAudio(Impl::silent(log, "no sound device could be opened")));
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context) {
    alcCloseDevice(device);
    return std::unique_ptr<OpenALAudio>(new OpenALAudio(Impl::silent(log, "the sound device refused a context")));
  }
  return std::unique_ptr<OpenALAudio>(new OpenALAudio(Impl::opened(log, device, context)));
}

std::unique_ptr<OpenALAudio> OpenALAudio::open_loopback(Log& log, int sample_rate) {
  // Loopback functions belong to an extension, so they are looked up at run time.
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") || !open)
    return std::unique_ptr<OpenALAudio>(new OpenALAudio(Impl::silent(log, "no loopback device")));
  ALCdevice* device = open(nullptr);
  if (!device) return std::unique_ptr<OpenALAudio>(new OpenALAudio(Impl::silent(log, "no loopback device")));
  // Fixes the format that render hands out. HRTF and the limiter are off, so the output is the
  // plain mix and may go beyond 1.
  const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                          ALC_FREQUENCY, sample_rate, ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};
  ALCcontext* context = alcCreateContext(device, attrs);
  auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(device, "alcRenderSamplesSOFT"));
  if (!context || !render) {
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    return std::unique_ptr<OpenALAudio>(new OpenALAudio(Impl::silent(log, "the loopback device refused stereo float output")));
  }
  auto impl = Impl::opened(log, device, context);
  impl->render_samples = render;
  return std::unique_ptr<OpenALAudio>(new OpenALAudio(std::move(impl)));
}

bool OpenALAudio::has_device() const { return impl_->context != nullptr; }

void OpenALAudio::play(const AudioSource& source, const std::shared_ptr<AudioClip>& clip, float pitch, float volume) {
  if (impl_->current()) impl_->start(source, clip, pitch, volume, false);
}

void OpenALAudio::play_clip(const AudioSource& source) {
  if (!impl_->current()) return;
  // Playing the clip again restarts it, while one-shots from the same source go on.
  impl_->stop_owner(&source, true);
  impl_->start(source, source.clip, source.pitch, source.volume, true);
}

void OpenALAudio::stop(const AudioSource& source) {
  if (impl_->current()) impl_->stop_owner(&source, false);
}

void OpenALAudio::end_frame() {
  if (!impl_->current()) return;
  // Finished voices go first, so the loop below does not place them.
  impl_->recycle();
  impl_->place_listener(engine());
  for (auto& v : impl_->voices) impl_->place(v);
}

// Releasing the voices also clears their owner pointers, which place would otherwise follow in the
// next frame.
void OpenALAudio::on_component_destroyed(Component& c) {
  // A destroyed source's sounds end with it.
  if (auto* s = dynamic_cast<AudioSource*>(&c); s && impl_->current()) impl_->stop_owner(s, false);
}

bool OpenALAudio::render(std::vector<float>& out, int frames) {
  if (!impl_->render_samples || !impl_->current() || frames < 0) return false;
  // Two floats per frame: 480 frames give 960 values. When the call returns false, out is left as
  // it was.
  out.assign(static_cast<size_t>(frames) * 2, 0.0f);
  impl_->render_samples(impl_->device, out.data(), frames);
  return true;
}

size_t OpenALAudio::voices_playing() {
  if (!impl_->current()) return 0;
  size_t n = 0;
  for (auto& v : impl_->voices) {
    // Starts as stopped for each voice, so free ones are not counted.
    ALint state = AL_STOPPED;
    if (v.clip) alGetSourcei(v.source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) ++n;
  }
  return n;
}

std::unique_ptr<AudioSystem> make_openal_audio(Log& log) { return OpenALAudio::open_device(log); }

}  // namespace engine::openal
