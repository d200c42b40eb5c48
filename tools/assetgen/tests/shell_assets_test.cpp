// The app shell's generated assets: pictures that show something, white icons that take a
// tint, the creature cut out of its page, spoken lines with a voice in them, and the fade and
// ray clips wired as the shell's components expect.
#include <algorithm>
#include <cmath>
#include <set>

#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine_openal/openal.h"
#include "fixture.h"
#include "shell_art.h"
#include "shell_assets.h"
#include "shell_draw.h"
#include "sounds.h"

namespace assetgen::testing {
namespace {

// Drawing text fills cairo's and fontconfig's caches; they are freed when the tests are done.
struct FontCaches : ::testing::Environment {
  void TearDown() override { shell_art::release_font_caches(); }
};
const auto* const kFontCaches = ::testing::AddGlobalTestEnvironment(new FontCaches);

// Share of the image's pixels that are at least half opaque.
double coverage(const Image& img) {
  size_t n = 0;
  for (size_t i = 3; i < img.rgba.size(); i += 4) n += img.rgba[i] >= 128;
  return static_cast<double>(n) / (static_cast<double>(img.width) * img.height);
}

TEST(ShellArt, EveryPictureShowsSomethingAndIconsAreWhiteOnClear) {
  for (const ShellTexture& t : shell_textures(asset_root())) {
    SCOPED_TRACE(t.path);
    const Image img = t.make();
    ASSERT_GT(img.width, 0);
    const double c = coverage(img);
    EXPECT_GT(c, 0.03);
    if (t.path.find("/icon_") == std::string::npos) continue;
    EXPECT_LT(c, 0.8) << "a glyph, not a filled square";
    // Opaque pixels are white (the shadow below is dark and faint): the scenes tint them.
    size_t white = 0, opaque = 0;
    for (size_t i = 0; i < img.rgba.size(); i += 4)
      if (img.rgba[i + 3] > 230) {
        ++opaque;
        white += std::min({img.rgba[i], img.rgba[i + 1], img.rgba[i + 2]}) > 235;
      }
    EXPECT_GT(static_cast<double>(white) / opaque, 0.95);
  }
}

TEST(ShellArt, HelpPicturesShowTheGeneratedPageAndItsCreatureCutOut) {
  // The help pictures differ with and without the generated page to draw from.
  const fs::path none = fs::temp_directory_path() / ("shell_art_no_pages_" + std::to_string(getpid()));
  const auto with = shell_textures(asset_root()), without = shell_textures(none);
  for (size_t i = 0; i < with.size(); ++i) {
    if (with[i].path.find("help_camera") == std::string::npos) continue;
    EXPECT_NE(with[i].make().rgba, without[i].make().rgba) << "the page art is read from pages/";
  }
}

// A fresh folder per test with the shell's assets of one kind.
fs::path fresh(const std::string& what) {
  const fs::path d = fs::temp_directory_path() / ("shell_assets_" + what + "_" + std::to_string(getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

TEST(ShellSpeech, EveryLineIsSpokenInBothLanguages) {
  const fs::path root = fresh("speech");
  auto written = write_shell_speech(root);
  ASSERT_TRUE(written) << written.error();
  std::set<std::string> files;
  for (const SpokenLine& line : spoken_lines()) {
    SCOPED_TRACE(line.file);
    files.insert(line.file);
    auto loaded = engine::openal::load_sound_file(root / line.file);
    ASSERT_TRUE(loaded) << loaded.error();
    const auto clip = *loaded;
    EXPECT_GT(clip->length_seconds(), 0.6f);
    float peak = 0;
    for (float v : clip->samples) peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.1f) << "a voice, not silence";
  }
  for (int page = 1; page <= 4; ++page)
    for (const char* lang : {"es", "en"})
      EXPECT_TRUE(files.count("sounds/shell/help" + std::to_string(page) + "_" + lang + ".wav")) << page << lang;
  fs::remove_all(root);
}

TEST(ShellClips, TheFadeEndsWithOnFadeCompleteAndTheRaysAnimateTheirOpacity) {
  const fs::path root = fresh("clips");
  auto written = write_shell_clips(root);
  ASSERT_TRUE(written) << written.error();
  engine::AssetStore assets;
  assets.add_root(root);
  engine::register_animation_loaders(assets);
  auto loaded_fade = assets.load<engine::AnimatorController>("controllers/shell/fade.json");
  ASSERT_TRUE(loaded_fade) << loaded_fade.error();
  const auto fade = *loaded_fade;
  ASSERT_GE(fade->parameter_index(engine::name_hash("FadeOut")), 0);
  EXPECT_EQ(fade->parameters[static_cast<size_t>(fade->parameter_index(engine::name_hash("FadeOut")))].type,
            engine::ParameterType::Trigger);
  const int out = fade->state_index(engine::name_hash("FadeOut"));
  ASSERT_GE(out, 0);
  const engine::StateDef& s = fade->states[static_cast<size_t>(out)];
  EXPECT_FALSE(s.loop);
  ASSERT_EQ(s.events.size(), 1u);
  EXPECT_EQ(s.events[0].function, "OnFadeComplete");
  EXPECT_FLOAT_EQ(s.events[0].time, s.length) << "at the fade's end";

  auto loaded_ray = assets.load<engine::AnimationClip>("clips/shell/ray_alpha.json");
  ASSERT_TRUE(loaded_ray) << loaded_ray.error();
  const auto ray = *loaded_ray;
  EXPECT_EQ(ray->name, "RayAlphaCurve");
  ASSERT_EQ(ray->floats.size(), 1u);
  EXPECT_EQ(ray->floats[0].component, "RayBehavior");
  EXPECT_EQ(ray->floats[0].field, "AlphaCurve");
  EXPECT_EQ(ray->floats[0].sample(0), 0.0f) << "fades in from nothing";
  fs::remove_all(root);
}

}  // namespace
}  // namespace assetgen::testing
