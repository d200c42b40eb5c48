/*
 * Synthesizes sound effects from noise, sine and sawtooth waves and writes clips as 16-bit mono
 * WAV files. synthesize picks a recipe by the sound's name and derives a size factor from the body
 * length, which lowers the pitch of many recipes for bigger animals. The recipes are methods of
 * Synth and share one random generator, so adding, removing or reordering a draw changes
 * everything generated after it. They return samples at arbitrary levels, which normalize brings
 * to a common peak. write_wav can also be used alone and clamps what it is given.
 */
#include "sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "engine/math.h"
#include "paint.h"

namespace assetgen {

namespace {

constexpr float kTau = 2 * engine::kPi;

// A second-order filter with its coefficients already divided by a0. z1 and z2 carry its memory
// from sample to sample, so each sound needs its own instance, fed in time order.
struct Biquad {
  float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
  // Passes f at gain 1 and fades on both sides; a larger q narrows the band, which is roughly f /
  // q wide, so 600 Hz with q 0.6 spans about 1000 Hz. The clamp keeps w at 0.9 pi or less: past pi
  // the sine turns negative and the filter would become unstable.
  static Biquad band(float f, float q) {
    const float w = kTau * std::clamp(f, 20.0f, kSampleRate * 0.45f) / kSampleRate, al = std::sin(w) / (2 * q);
    const float a0 = 1 + al;
    return {al / a0, 0, -al / a0, -2 * std::cos(w) / a0, (1 - al) / a0};
  }
  // Gain is 1 at zero frequency; the default q gives a flat passband without a bump at the cutoff.
  static Biquad low(float f, float q = 0.707f) {
    const float w = kTau * std::clamp(f, 20.0f, kSampleRate * 0.45f) / kSampleRate, al = std::sin(w) / (2 * q);
    const float c = std::cos(w), a0 = 1 + al;
    return {(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - al) / a0};
  }
  // Mirror image of low: a constant input dies away to zero, and the gain nears 1 at the top of
  // the range.
  static Biquad high(float f, float q = 0.707f) {
    const float w = kTau * std::clamp(f, 20.0f, kSampleRate * 0.45f) / kSampleRate, al = std::sin(w) / (2 * q);
    const float c = std::cos(w), a0 = 1 + al;
    return {(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - al) / a0};
  }
  float operator()(float x) {
    const float y = b0 * x + z1;
    // The order matters: z1 needs the old z2, so z2 is updated last.
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool starts(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }
bool ends_with(const std::string& s, const char* p) {
  const size_t n = std::char_traits<char>::length(p);
  return s.size() >= n && s.compare(s.size() - n, n, p) == 0;
}

// Holds the recipes together with the random generator and the size factor they draw on. A size of
// 1 leaves frequencies unscaled, and it must be above zero because it is used as a divisor.
class Synth {
 public:
  Synth(const std::string& name, float size) : rng_(seed_of(name.c_str())), size_(size) {}

  float noise() { return rng_.range(-1.0f, 1.0f); }
  float jitter(float lo, float hi) { return rng_.range(lo, hi); }

  // Low thump with a gritty contact: footfalls.
  Sound step(float seconds, float freq) {
    // f slides from 1.6 times freq to freq during the first third: for 150 Hz and 0.18 s, from 240
    // to 150 within 0.06 s. The thump's decay follows the length, while the gritty contact always
    // fades with a 20 ms constant.
    Sound s = blank(seconds);
    Biquad grit = Biquad::band(freq * 6, 1.2f);
    for (size_t i = 0; i < s.samples.size(); ++i) {
      const float t = static_cast<float>(i) / kSampleRate;
      const float f = freq * (1.6f - 0.6f * std::min(1.0f, t / seconds * 3));
      const float body = std::sin(kTau * f * t) * std::exp(-t / (seconds * 0.22f));
      const float hit = grit(noise()) * std::exp(-t / 0.02f);
      s.samples[i] = body + 0.7f * hit;
    }
    return s;
  }

  Sound splash(float seconds, float bright) {
    Sound s = blank(seconds);
    Biquad b = Biquad::band(900 * bright, 0.8f), hi = Biquad::high(400);
    for (size_t i = 0; i < s.samples.size(); ++i) {
      const float t = static_cast<float>(i) / kSampleRate;
      // A 10 ms ramp avoids a click at the start; the decay then scales with the length.
      const float env = std::min(1.0f, t / 0.01f) * std::exp(-t / (seconds * 0.3f));
      s.samples[i] = hi(b(noise())) * env * 2;
    }
    bubbles(s, 6, 500 * bright, seconds * 0.8f);
    return s;
  }

  // Mixes short blips into an existing sound, at random starts within the first spread seconds.
  // The factor 1 + 2 * t / len grows from 1 to 3, which makes each one chirp upwards. Whatever
  // runs past the end is cut off.
  void bubbles(Sound& s, int count, float freq, float spread) {
    for (int k = 0; k < count; ++k) {
      const float start = jitter(0.0f, spread), len = jitter(0.03f, 0.08f), f0 = freq * jitter(0.7f, 1.6f);
      for (float t = 0; t < len; t += 1.0f / kSampleRate) {
        const size_t i = static_cast<size_t>((start + t) * kSampleRate);
        if (i >= s.samples.size()) break;
        s.samples[i] += 0.35f * std::sin(kTau * f0 * (1 + 2 * t / len) * t) * std::exp(-t / (len * 0.4f));
      }
    }
  }

  // Slow breaths; carnivores snore a little.
  Sound breathing(float seconds, bool snore) {
    Sound s = blank(seconds);
    Biquad lp = Biquad::low(700 / size_), growl = Biquad::low(200);
    // Two breaths fill the clip: 2.8 s gives 1.4 s each. The squared sine is zero at both ends of
    // a breath, so they join without a click.
    const float breath = seconds / 2;
    const float f0 = 60 / size_;
    for (size_t i = 0; i < s.samples.size(); ++i) {
      const float t = static_cast<float>(i) / kSampleRate;
      const float ph = std::fmod(t, breath) / breath;
      const float env = std::pow(std::sin(engine::kPi * ph), 2.0f) * (ph < 0.45f ? 0.7f : 1.0f);
      float v = lp(noise()) * env * 1.5f;
      // The snore sounds only in the second half of a breath and flutters 28 times a second.
      if (snore && ph > 0.5f) v += growl(std::sin(kTau * f0 * t) * (0.5f + 0.5f * std::sin(kTau * 28 * t))) * env;
      s.samples[i] = v;
    }
    return s;
  }

  Sound sniff(int count, float seconds, float bright) {
    Sound s = blank(seconds);
    Biquad hp = Biquad::high(1500 * bright), bp = Biquad::band(3000 * bright, 1.5f);
    const float gap = seconds / (count + 0.5f);
    for (size_t i = 0; i < s.samples.size(); ++i) {
      const float t = static_cast<float>(i) / kSampleRate;
      const float ph = std::fmod(t, gap) / gap;
      // The first half of every gap is a burst shaped like half a sine wave, the second half is
      // silent.
      const float env = ph < 0.5f ? std::sin(engine::kPi * ph * 2) : 0.0f;
      s.samples[i] = (hp(noise()) + bp(noise())) * env;
    }
    return s;
  }

  Sound chew(int bites, float seconds) {
    Sound s = blank(seconds);
    for (int k = 0; k < bites; ++k) {
      // Each bite stays in its own slot: six in 0.9 s have 0.15 s each, start 0.015 to 0.075 s
      // into it and last 0.06 s, so they neither overlap nor run past the end.
      const float at = seconds * (k + jitter(0.1f, 0.5f)) / bites;
      crunch(s, at, jitter(900, 1800), 0.06f);
    }
    Biquad lp = Biquad::low(250);
    for (size_t i = 0; i < s.samples.size(); ++i) s.samples[i] += 0.2f * lp(noise());
    return s;
  }

  void crunch(Sound& s, float at, float freq, float len) {
    Biquad r = Biquad::band(freq, 4);
    for (float t = 0; t < len; t += 1.0f / kSampleRate) {
      const size_t i = static_cast<size_t>((at + t) * kSampleRate);
      if (i >= s.samples.size()) break;
      // About three samples in ten are six times stronger than the others, and these irregular
      // spikes make the noise crackle. It is added to what is already in the sound.
      s.samples[i] += r(noise() * (rng_.value() < 0.3f ? 3.0f : 0.5f)) * std::exp(-t / (len * 0.3f)) * 3;
    }
  }

  Sound bite() {
    // Two crunches 80 ms apart, the second duller and longer, over a short thump that is deeper
    // for larger animals.
    Sound s = blank(0.32f);
    crunch(s, 0.0f, 2500, 0.05f);
    for (size_t i = 0; i < s.samples.size(); ++i) {
      const float t = static_cast<float>(i) / kSampleRate;
      s.samples[i] += 0.8f * std::sin(kTau * (120 / size_) * t) * std::exp(-t / 0.05f);
    }
    crunch(s, 0.08f, 1200, 0.08f);
    return s;
  }

  Sound swallow() {
    Sound s = blank(0.6f);
    Biquad lp = Biquad::low(900);
    for (size_t i = 0; i < s.samples.size(); ++i) {
      const float t = static_cast<float>(i) / kSampleRate;
      // f falls from 420 to 210 over the 0.6 s, before division by the size.
      const float f = (420 - 350 * t) / size_;
      const float env = std::sin(engine::kPi * std::min(1.0f, t / 0.6f));
      s.samples[i] = lp(std::sin(kTau * f * t) + 0.2f * noise()) * env;
    }
    bubbles(s, 2, 300, 0.4f);
    return s;
  }

  Sound wind(float seconds) {
    Sound s = blank(seconds);
    Biquad b = Biquad::band(600, 0.6f);
    for (size_t i = 0; i < s.samples.size(); ++i) {
      const float t = static_cast<float>(i) / kSampleRate;
      // The half sine swells and fades across the clip, with gusts at 1.3 Hz on top. The
      // fractional power needs a base that is not negative, which holds because t stays below
      // seconds.
      const float env = std::pow(std::sin(engine::kPi * t / seconds), 1.5f) * (0.7f + 0.3f * std::sin(kTau * 1.3f * t));
      s.samples[i] = b(noise()) * env * 2.5f;
    }
    return s;
  }

  Sound slip() {
    Sound s = blank(0.7f);
    Biquad b = Biquad::band(1800, 1.2f);
    for (size_t i = 0; i < s.samples.size(); ++i) {
      const float t = static_cast<float>(i) / kSampleRate;
      // Chopping the noise 45 times a second gives it a rasping stutter.
      const float am = 0.5f + 0.5f * std::sin(kTau * 45 * t);
      s.samples[i] = b(noise()) * am * std::exp(-t / 0.35f) * 3;
    }
    return s;
  }

  // A voiced cry: a buzzing source with a pitch contour, shaped by two formants.
  Sound voice(float seconds, float f0, float rise, float rough, float brightness, int trills) {
    // rise bends the pitch along half a sine: with f0 = 100, a rise of 0.5 peaks at 150 midway and
    // returns, and -0.25 dips to 75. trills counts the wobbles over the whole cry, and 0 turns
    // them off. rough deepens a 33 Hz flutter and adds noise, while brightness moves the formants
    // and the lowpass upwards.
    Sound s = blank(seconds);
    Biquad f1 = Biquad::band(f0 * 3.2f * brightness, 3), f2 = Biquad::band(f0 * 7.5f * brightness, 4);
    Biquad lp = Biquad::low(f0 * 14 * brightness);
    float phase = 0;
    for (size_t i = 0; i < s.samples.size(); ++i) {
      const float t = static_cast<float>(i) / kSampleRate, u = t / seconds;
      float f = f0 * (1 + rise * std::sin(engine::kPi * u)) * (1 + 0.015f * std::sin(kTau * 5.3f * t));
      if (trills) f *= 1 + 0.18f * std::sin(kTau * trills * u);
      // The phase is accumulated rather than computed from t, so the changing pitch causes no
      // jumps. Keeping it within 0 to 1 also preserves float precision.
      phase += f / kSampleRate;
      phase -= std::floor(phase);
      const float saw = 2 * phase - 1;
      const float am = 1 - rough * (0.5f + 0.5f * std::sin(kTau * 33 * t));
      // Fades in over the first 8 percent and out over the last quarter.
      const float env = std::min(1.0f, u / 0.08f) * std::min(1.0f, (1 - u) / 0.25f);
      const float src = (saw + rough * 0.4f * noise()) * am;
      s.samples[i] = lp(f1(src) * 1.4f + f2(src) * 0.8f) * env;
    }
    return s;
  }

  static Sound blank(float seconds) {
    Sound s;
    // The sample count is rounded down, and the recipes size their loops by it.
    s.samples.assign(static_cast<size_t>(seconds * kSampleRate), 0.0f);
    return s;
  }

 private:
  engine::Random rng_;
  float size_;
};

void normalize(Sound& s, float peak = 0.9f) {
  // The tiny floor avoids a division by zero: a silent sound stays silent, and an empty one passes
  // through unchanged.
  float m = 1e-6f;
  for (float v : s.samples) m = std::max(m, std::fabs(v));
  for (float& v : s.samples) v *= peak / m;
}

// The numbered calls of a species ("Rap3"): index picks the contour, size the pitch.
Sound call(Synth& syn, int index, float size) {
  // Larger animals sound lower: size 1 gives 190 Hz and size 2 gives 95, kept within 35 to 420.
  const float f0 = std::clamp(190.0f / size, 35.0f, 420.0f);
  // Numbers beyond 5 wrap round: 7 is a growl again, while 0 and 6 fall to the default hoot.
  switch (index % 6) {
    case 1: return syn.voice(1.6f, f0, -0.25f, 0.55f, 1.0f, 0);              // growl
    case 2: return syn.voice(1.2f, f0 * 1.3f, 0.35f, 0.25f, 1.3f, 0);        // bark
    case 3: return syn.voice(1.9f, f0 * 0.9f, 0.5f, 0.35f, 1.1f, 0);         // roar
    case 4: return syn.voice(1.4f, f0 * 1.8f, 0.2f, 0.1f, 1.5f, 5);          // call
    case 5: return syn.voice(1.1f, f0 * 1.1f, -0.4f, 0.7f, 0.9f, 0);         // snarl
    default: return syn.voice(1.7f, f0 * 1.5f, 0.15f, 0.2f, 1.2f, 3);        // hoot
  }
}

}  // namespace

Sound synthesize(const std::string& name, const std::string& prefix, float body_length) {
  // The square root softens the effect of length: 10 gives size 1 and 40 gives 2. Lengths below 1
  // count as 1, about 0.32, so the size never reaches zero.
  const float size = std::sqrt(std::max(1.0f, body_length) / 10.0f);
  // Seeded from prefix and name together, so the seed depends on the species as well as on the
  // kind of sound.
  Synth syn(prefix + "/" + name, size);
  Sound s;
  // The order decides: fixed names win over the prefix test further down. For prefix "Rap", the
  // name "Rap3" reaches call with index 3, a roar. A suffix that is not a number counts as 0, and
  // names matching nothing get a plain mid-length cry.
  if (name == "Smallstep") s = syn.step(0.18f, 150);
  else if (name == "Medstep") s = syn.step(0.3f, 95);
  else if (name == "Largestep") s = syn.step(0.45f, 62);
  else if (name == "Bigstep") s = syn.step(0.6f, 45);
  else if (name == "Smallsplash") s = syn.splash(0.35f, 1.6f);
  else if (name == "Medsplash") s = syn.splash(0.5f, 1.0f);
  else if (name == "Largesplash") s = syn.splash(0.8f, 0.7f);
  else if (name == "Idleherb") s = syn.breathing(2.8f, false);
  else if (name == "Idlecarn") s = syn.breathing(2.4f, true);
  else if (starts(name, "Sniff")) s = syn.sniff(ends_with(name, "2") ? 2 : 3, ends_with(name, "2") ? 0.4f : 0.55f, ends_with(name, "2") ? 1.3f : 1.0f);
  else if (name == "Chew") s = syn.chew(6, 0.9f);
  else if (name == "Bite") s = syn.bite();
  else if (name == "Swallow") s = syn.swallow();
  else if (name == "Wind") s = syn.wind(1.6f);
  else if (name == "Slip") s = syn.slip();
  else if (starts(name, "Carngrowl")) s = syn.voice(1.5f, 70 / size, ends_with(name, "2") ? 0.3f : -0.2f, 0.6f, 0.9f, 0);
  else if (starts(name, prefix.c_str()) && name.size() > prefix.size())
    s = call(syn, std::atoi(name.c_str() + prefix.size()), size);
  else s = syn.voice(1.2f, 120 / size, 0.2f, 0.4f, 1.0f, 0);
  normalize(s);
  return s;
}

engine::Status write_wav(const std::filesystem::path& file, const Sound& s) {
  std::ofstream out(file, std::ios::binary);
  if (!out) return engine::Error{file.string() + ": cannot write"};
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t bytes = static_cast<uint32_t>(s.samples.size() * 2);
  out.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: the 44-byte header less 8, plus the samples.
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kSampleRate);
  // Bytes per second, then bytes per frame and bits per sample; with one channel of 16 bits a
  // frame takes 2 bytes. These must agree with the data written below.
  u32(kSampleRate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(bytes);
  std::vector<int16_t> pcm(s.samples.size());
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<int16_t>(std::lround(std::clamp(s.samples[i], -1.0f, 1.0f) * 32767));
  out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(bytes));
  // A stream stays failed after an error, so this one test covers the header writes as well.
  if (!out) return engine::Error{file.string() + ": write failed"};
  return {};
}

}  // namespace assetgen
