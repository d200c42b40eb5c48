// Renders through OpenAL Soft's loopback device and checks what was mixed.
#include <gtest/gtest.h>

#include "engine_openal/openal.h"
#include "engine/engine.h"
#include "engine/render/render.h"
#include "mix_helpers.h"

using namespace engine;
using namespace engine::openal;
using namespace mix_test;

namespace {

// Skipping in SetUp also keeps the test body from running, so the tests may use audio and source
// without null checks.
struct OpenALMixTest : testing::Test {
  Engine engine;
  OpenALAudio* audio = nullptr;
  AudioSource* source = nullptr;

  void SetUp() override {
    auto a = OpenALAudio::open_loopback(engine.log(), kRate);
    if (!a->has_device()) GTEST_SKIP() << "OpenAL Soft has no loopback device here";
    audio = static_cast<OpenALAudio*>(engine.add_system(std::move(a)));
    Scene* scene = engine.set_scene(std::make_unique<Scene>("mix"));
    source = scene->create_object("Dino")->add_component<AudioSource>();
  }
  // Mixes the next stretch of output on demand, so time in these tests is counted in rendered
  // frames: 0.5 s is 22050 of them. Successive calls carry on from where the last one stopped, and
  // voices still sounding continue into the next buffer.
  std::vector<float> render(float seconds) {
    std::vector<float> out;
    EXPECT_TRUE(audio->render(out, static_cast<int>(seconds * kRate)));
    return out;
  }
};

TEST_F(OpenALMixTest, PitchTwoPlaysTwiceAsFastForHalfAsLong) {
  auto clip = tone(441, 0.5f, 0.5f, "tone");
  source->play_one_shot(clip);
  // One second outlasts the 0.5 s tone, so the first one-shot has ended before the faster one
  // starts and the two recordings don't mix.
  auto normal = render(1.0f);
  source->pitch = 2;
  source->play_one_shot(clip);
  auto fast = render(1.0f);

  float t1 = sounding_seconds(normal, 0.01f), t2 = sounding_seconds(fast, 0.01f);
  EXPECT_NEAR(t1, 0.5f, 0.01f);
  EXPECT_NEAR(t2 / t1, 0.5f, 0.02f);
  // At pitch 2 the tone lasts about 0.25 s, and this window lies inside it. The 441 Hz tone should
  // now show up at 882 Hz.
  auto window = left(fast, 0.05f, 0.2f);
  EXPECT_GT(amplitude_at(window, 882), 4 * amplitude_at(window, 441)) << "an octave up";
}

TEST_F(OpenALMixTest, VolumeScaleHalvesTheLevel) {
  auto clip = tone(441, 0.5f, 0.5f, "tone");
  source->play_one_shot(clip, 1.0f);
  // The window leaves out the first and last 0.1 s, so the start and end of the tone don't affect
  // the level. Rendering 0.5 s plays the tone to its end before the next one-shot.
  float full = rms(left(render(0.5f), 0.1f, 0.4f));
  source->play_one_shot(clip, 0.5f);
  float half = rms(left(render(0.5f), 0.1f, 0.4f));
  // Guards the ratios below: near silence would make the division meaningless.
  ASSERT_GT(full, 0.05f);
  EXPECT_NEAR(half / full, 0.5f, 0.01f);
  source->volume = 0.5f;
  source->play_one_shot(clip, 0.5f);
  float quarter = rms(left(render(0.5f), 0.1f, 0.4f));
  EXPECT_NEAR(quarter / full, 0.25f, 0.01f) << "source volume and scale multiply";
}

// Timeline from the first one-shot: low sounds from 0 to 0.6 s, high from 0.2 to 0.8 s, and the
// second buffer covers 0.2 to 0.8 s.
TEST_F(OpenALMixTest, OneShotsOverlapWithoutCuttingEachOther) {
  auto low = tone(300, 0.6f, 0.3f, "low");
  auto high = tone(1200, 0.6f, 0.3f, "high");
  source->play_one_shot(low);
  auto before = render(0.2f);
  source->play_one_shot(high);
  EXPECT_EQ(audio->voices_playing(), 2u);
  auto after = render(0.6f);

  // Whole cycles fit both windows, as amplitude_at wants: 30 cycles of 300 Hz in 0.1 s here, then
  // 90 of 300 Hz and 360 of 1200 Hz in 0.3 s.
  float low_alone = amplitude_at(left(before, 0.05f, 0.15f), 300);
  auto both = left(after, 0.05f, 0.35f);  // 0.25 s to 0.55 s after the first one-shot
  ASSERT_GT(low_alone, 0.05f);
  EXPECT_NEAR(amplitude_at(both, 300) / low_alone, 1.0f, 0.03f) << "the first one-shot goes on";
  // Both clips have amplitude 0.3, so the low tone heard alone also serves as the reference for
  // the high one.
  EXPECT_NEAR(amplitude_at(both, 1200) / low_alone, 1.0f, 0.03f) << "the second one sounds at its own level";
  // This window is 0.65 s to 0.75 s on the common timeline, past the low tone's end at 0.6 s.
  EXPECT_LT(amplitude_at(left(after, 0.45f, 0.55f), 300), 0.01f) << "the first ended on time";
}

TEST_F(OpenALMixTest, PlayRestartsTheSourcesOwnClipAndStopSilences) {
  auto low = tone(300, 2.0f, 0.3f, "low");
  source->clip = low;
  source->play();
  render(0.1f);
  source->play();  // restarts rather than doubling
  EXPECT_EQ(audio->voices_playing(), 1u);
  source->play_one_shot(tone(1200, 2.0f, 0.3f, "high"));
  // Two voices are sounding here, the source's own clip and a one-shot; stop() must end both.
  source->stop();
  EXPECT_EQ(audio->voices_playing(), 0u);
  EXPECT_LT(rms(left(render(0.2f), 0.05f, 0.2f)), 1e-4f);
}

TEST_F(OpenALMixTest, DestroyedSourceFallsSilent) {
  source->play_one_shot(tone(300, 2.0f, 0.3f, "low"));
  render(0.1f);
  engine.destroy(&source->game_object());
  // The voice count is read after a full frame, so the destroyed object has been dealt with by
  // then. The clip lasts 2 s and could not have ended by itself.
  engine.frame(0.02f);
  EXPECT_EQ(audio->voices_playing(), 0u);
}

// Right channel of interleaved stereo between two times, in seconds.
std::vector<float> right(const std::vector<float>& stereo, float from, float to) {
  // Dropping the first sample moves each right sample to an even index, where left() reads. The
  // input must hold at least one sample; the zero added at the end restores the original length.
  std::vector<float> shifted(stereo.begin() + 1, stereo.end());
  shifted.push_back(0);
  return left(shifted, from, to);
}

TEST_F(OpenALMixTest, SpatialSourcesAreHeardFromTheMainCamera) {
  GameObject* cam = engine.scene()->create_object("Camera");
  cam->tag = "MainCamera";
  cam->add_component<Camera>();
  source->spatial = true;
  auto clip = tone(441, 0.5f, 0.5f, "tone");
  struct Case {
    const char* what;
    Vec3 source_at;
    float camera_yaw;
    bool louder_right;
  } cases[] = {
      {"to the right", {3, 0, 0}, 0, true},
      {"to the left", {-3, 0, 0}, 0, false},
      {"ahead, camera turned left", {0, 0, 3}, -90, true},
  };
  // In the third case the camera's yaw of -90 makes it face -X, which puts +Z on its right, so a
  // source at {0, 0, 3} must be louder on the right. It shows that the camera's rotation counts,
  // not just its position.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    source->game_object().local_position = c.source_at;
    cam->set_euler_angles({0, c.camera_yaw, 0});
    engine.frame(0.02f);  // places the listener
    source->play_one_shot(clip);
    // Renders the full length of the tone, so nothing is left over to disturb the next case.
    auto out = render(0.5f);
    float l = rms(left(out, 0.1f, 0.4f)), r = rms(right(out, 0.1f, 0.4f));
    ASSERT_GT(l + r, 0.01f);
    if (c.louder_right)
      EXPECT_GT(r, 2 * l);
    else
      EXPECT_GT(l, 2 * r);
  }
}

TEST(OpenALDevice, AMissingDeviceLogsOnceAndStaysSilent) {
  Engine engine;
  auto a = OpenALAudio::open_device(engine.log(), "no such sound card");
  EXPECT_FALSE(a->has_device());
  // An audio object without a device is still added as a system, so game code can play sounds as
  // usual.
  auto* audio = static_cast<OpenALAudio*>(engine.add_system(std::move(a)));
  Scene* scene = engine.set_scene(std::make_unique<Scene>("quiet"));
  auto* s = scene->create_object("Dino")->add_component<AudioSource>();
  for (int i = 0; i < 3; ++i) {
    s->play_one_shot(tone(300, 0.1f, 0.3f, "low"));
    engine.frame(0.02f);
  }
  int audio_lines = 0;
  // rfind with position 0 tests for a prefix, and the result adds 0 or 1. Three plays and three
  // frames must still leave a single "audio:" line.
  for (auto& line : engine.log().recent()) audio_lines += line.rfind("audio:", 0) == 0;
  EXPECT_EQ(audio_lines, 1);
  std::vector<float> out;
  EXPECT_FALSE(audio->render(out, 100));
  EXPECT_EQ(audio->voices_playing(), 0u);
}

}  // namespace
