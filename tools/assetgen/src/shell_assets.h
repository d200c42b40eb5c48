// The app shell's assets: artwork (shell_art.h), spoken lines synthesized with espeak-ng, the
// fade overlay's clips and controller, the rays' opacity clip and the menu's small models.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/result.h"

namespace assetgen {

// One spoken line: a sound asset synthesized from the text in the given espeak-ng voice.
// Several parts are joined with a short pause (a prompt said in both languages).
struct SpokenPart {
  const char* voice;  // espeak-ng voice name: "es", "en-us"
  const char* text;
};
struct SpokenLine {
  const char* file;  // below the asset root
  std::vector<SpokenPart> parts;
};
const std::vector<SpokenLine>& spoken_lines();

engine::Status write_shell_speech(const std::filesystem::path& root);
engine::Status write_shell_clips(const std::filesystem::path& root);
engine::Status write_shell_models(const std::filesystem::path& root);

// Everything of the shell, after the species (the help pictures show a generated page).
engine::Status generate_shell(const std::filesystem::path& root);

}  // namespace assetgen
