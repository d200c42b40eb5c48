// Sound files decoded through libsndfile (WAV, FLAC, Ogg Vorbis and what else it knows).
#include "engine_openal/openal.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = fuzz::as_file("sounds/fuzz.wav", data, size);
  auto clip = engine::openal::load_sound_file(file);
  if (clip && (*clip)->channels > 0 && (*clip)->samples.size() % static_cast<size_t>((*clip)->channels) != 0) __builtin_trap();
  if (!clip && clip.error().empty()) __builtin_trap();
  return 0;
}
