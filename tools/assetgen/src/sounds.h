// Synthesized creature sounds: one clip per clip field of a species, chosen by the field's
// name (steps, splashes, breathing, sniffs, chews, bites, swallows, wind, slips, growls and
// the numbered calls), pitched by the animal's size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/result.h"

namespace assetgen {

constexpr int kSampleRate = 22050;

struct Sound {
  std::vector<float> samples;  // mono, -1..1
  float seconds() const { return static_cast<float>(samples.size()) / kSampleRate; }
};

// `body_length` in model units sets the voice; `prefix` names the numbered calls ("Rap").
Sound synthesize(const std::string& clip_field, const std::string& prefix, float body_length);

// 16-bit PCM mono WAV; false with `error` set on failure.
engine::Status write_wav(const std::filesystem::path& file, const Sound& s);

}  // namespace assetgen
