// Test signals and measurements on interleaved stereo output.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "engine/assets.h"
#include "engine/math.h"

namespace mix_test {

constexpr int kRate = 44100;

inline std::shared_ptr<engine::AudioClip> tone(float hz, float seconds, float amplitude, const char* name) {
  auto c = std::make_shared<engine::AudioClip>();
  c->asset_name = name;
  c->sample_rate = kRate;
  c->channels = 1;
  c->samples.resize(static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < c->samples.size(); ++i)
    c->samples[i] = amplitude * std::sin(2 * engine::kPi * hz * static_cast<float>(i) / kRate);
  return c;
}

// Left channel between two times, in seconds.
inline std::vector<float> left(const std::vector<float>& stereo, float from, float to) {
  std::vector<float> out;
  for (size_t f = static_cast<size_t>(from * kRate); f < static_cast<size_t>(to * kRate) && 2 * f < stereo.size(); ++f)
    out.push_back(stereo[2 * f]);
  return out;
}

inline float rms(const std::vector<float>& x) {
  double s = 0;
  for (float v : x) s += double(v) * v;
  return x.empty() ? 0.0f : static_cast<float>(std::sqrt(s / x.size()));
}

// Amplitude of the `hz` component (a whole number of its cycles should fit the window).
inline float amplitude_at(const std::vector<float>& x, float hz) {
  double re = 0, im = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    double ph = 2 * M_PI * hz * static_cast<double>(i) / kRate;
    re += x[i] * std::cos(ph);
    im += x[i] * std::sin(ph);
  }
  return x.empty() ? 0.0f : static_cast<float>(2 * std::sqrt(re * re + im * im) / x.size());
}

// Seconds from the first to the last sample above `threshold` (left channel).
inline float sounding_seconds(const std::vector<float>& stereo, float threshold) {
  long first = -1, last = -1;
  for (size_t f = 0; 2 * f < stereo.size(); ++f)
    if (std::fabs(stereo[2 * f]) > threshold) {
      if (first < 0) first = static_cast<long>(f);
      last = static_cast<long>(f);
    }
  return first < 0 ? 0.0f : static_cast<float>(last - first + 1) / kRate;
}

}  // namespace mix_test
