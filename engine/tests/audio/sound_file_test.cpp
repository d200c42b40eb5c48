/*
 * Writes generated tones to a temporary directory and reads them back, first through the sound
 * file functions directly and then through an AssetStore that uses the registered loader. Lossless
 * formats are compared by sample and Vorbis by overall level. Broken data and an unsupported
 * extension must come back as errors that say what went wrong.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine_openal/openal.h"
#include "mix_helpers.h"

using namespace engine;
using namespace engine::openal;
namespace fs = std::filesystem;

namespace {

// The process id in the directory name keeps test processes running at the same time from deleting
// each other's files.
struct SoundFileTest : testing::Test {
  fs::path dir = fs::temp_directory_path() / ("dinoar_sound_test_" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(SoundFileTest, WavFlacAndOggRoundTrip) {
  auto clip = mix_test::tone(441, 0.25f, 0.5f, "tone");
  struct Case {
    const char* name;
    float tolerance;  // lossy Vorbis is compared by level, the others sample by sample
  } cases[] = {{"a.wav", 1e-4f}, {"a.flac", 1e-4f}, {"a.ogg", -1}};
  // A negative tolerance selects the comparison by level.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto written = write_sound_file(dir / c.name, *clip);
    ASSERT_TRUE(written) << written.error();
    auto loaded = load_sound_file(dir / c.name);
    ASSERT_TRUE(loaded) << loaded.error();
    auto back = *loaded;
    EXPECT_EQ(back->channels, 1);
    EXPECT_EQ(back->sample_rate, mix_test::kRate);
    // The length may differ by up to 2048 samples out of 11025 (0.25 s at 44100 Hz).
    ASSERT_NEAR(static_cast<float>(back->samples.size()), static_cast<float>(clip->samples.size()), 2048);
    if (c.tolerance > 0) {
      float worst = 0;
      for (size_t i = 0; i < clip->samples.size(); ++i)
        worst = std::max(worst, std::fabs(back->samples[i] - clip->samples[i]));
      EXPECT_LT(worst, c.tolerance);
    } else {
      EXPECT_NEAR(mix_test::rms(back->samples) / mix_test::rms(clip->samples), 1.0f, 0.05f);
    }
  }
}

TEST_F(SoundFileTest, AssetStoreLoadsClipsAndReportsBrokenFiles) {
  auto clip = mix_test::tone(441, 0.1f, 0.5f, "tone");
  fs::create_directories(dir / "sounds");
  auto written = write_sound_file(dir / "sounds" / "step.wav", *clip);
  ASSERT_TRUE(written) << written.error();
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // load below.
  std::ofstream(dir / "sounds" / "broken.ogg") << "not a sound at all";

  AssetStore assets;
  assets.add_root(dir);
  register_sound_file_loader(assets);
  auto step = assets.load<AudioClip>("sounds/step.wav");
  ASSERT_TRUE(step) << step.error();
  // The asset name is the path relative to the root, with no trace of the temporary directory.
  EXPECT_EQ((*step)->asset_name, "sounds/step.wav");
  EXPECT_NEAR((*step)->length_seconds(), 0.1f, 1e-3f);

  auto broken = assets.load<AudioClip>("sounds/broken.ogg");
  EXPECT_FALSE(broken);
  EXPECT_NE(broken.error().find("broken.ogg"), std::string::npos) << broken.error();
  // The extension picks the format, so a valid clip is still refused under a name ending in .mp3.
  auto mp3 = write_sound_file(dir / "x.mp3", *clip);
  EXPECT_FALSE(mp3);
  EXPECT_NE(mp3.error().find("unknown extension"), std::string::npos) << mp3.error();
}

}  // namespace
