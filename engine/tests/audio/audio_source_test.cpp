/*
 * Plays clips through an AudioSource and checks two outputs: the "sound" events sent to the
 * engine's event sink, and the voices recorded by a capturing audio system that stands in for real
 * output. The two are compared separately because they carry different volumes. Later tests take
 * parts of this setup away, leaving out the clip, the enabled state or the audio system, and the
 * last one builds the source from scene JSON instead of code.
 */
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/engine.h"
#include "engine/reflect.h"
#include "engine_headless/headless.h"

using namespace engine;
using engine::headless::CapturingAudioSystem;

namespace {

// Only the name matters to the checks; the 441 constant samples just make the clip non-empty.
std::shared_ptr<AudioClip> named_clip(const std::string& name) {
  auto c = std::make_shared<AudioClip>();
  c->asset_name = name;
  c->samples.assign(441, 0.1f);
  return c;
}

// The engine owns the audio system and the scene, so audio and source are borrowed pointers that
// hold only while the engine keeps that system and scene.
struct AudioSourceTest : testing::Test {
  Engine engine;
  CapturingAudioSystem* audio = nullptr;
  std::vector<nlohmann::json> events;
  AudioSource* source = nullptr;

  void SetUp() override {
    audio = static_cast<CapturingAudioSystem*>(engine.add_system(std::make_unique<CapturingAudioSystem>()));
    engine.set_event_sink([this](const nlohmann::json& e) {
      // Other engine events are dropped here, so the tests can count entries and index them
      // directly.
      if (e["event"] == "sound") events.push_back(e);
    });
    Scene* scene = engine.set_scene(std::make_unique<Scene>("sounds"));
    GameObject* dino = scene->create_object("Dino");
    // Made as a child of Dino so that the reported object is a full path, "Dino/Rap", not just a
    // name.
    source = scene->create_object("Rap", dino)->add_component<AudioSource>();
  }
};

TEST_F(AudioSourceTest, OneShotReportsObjectClipPitchAndVolume) {
  auto step = named_clip("sounds/Smallstep.wav");
  auto bite = named_clip("sounds/Bite.wav");
  source->volume = 0.8f;
  source->pitch = 1.2f;
  source->play_one_shot(step, 0.5f);
  source->play_one_shot(bite);  // the pitch stays until changed
  source->pitch = 3;
  source->play_one_shot(step, 0.025f);

  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]["object"], "Dino/Rap");
  EXPECT_EQ(events[0]["clip"], "sounds/Smallstep.wav");
  EXPECT_FLOAT_EQ(events[0]["pitch"].get<float>(), 1.2f);
  // The event reports the scale passed to play_one_shot, here 0.5, while the captured voice below
  // has the source volume multiplied in: 0.8 * 0.5 = 0.4.
  EXPECT_FLOAT_EQ(events[0]["volume"].get<float>(), 0.5f);
  EXPECT_FLOAT_EQ(events[1]["pitch"].get<float>(), 1.2f);
  EXPECT_FLOAT_EQ(events[1]["volume"].get<float>(), 1.0f);
  EXPECT_FLOAT_EQ(events[2]["pitch"].get<float>(), 3.0f);
  EXPECT_TRUE(events[2].contains("frame"));

  ASSERT_EQ(audio->played.size(), 3u);
  EXPECT_EQ(audio->played[1].clip, "sounds/Bite.wav");
  EXPECT_FLOAT_EQ(audio->played[0].volume, 0.4f) << "source volume times the scale";
  EXPECT_FLOAT_EQ(audio->played[2].pitch, 3.0f);
  EXPECT_TRUE(audio->played[2].one_shot);
}

TEST_F(AudioSourceTest, NothingPlaysWithoutClipOrWhileSwitchedOff) {
  auto step = named_clip("step");
  source->play_one_shot(nullptr);
  source->set_enabled(false);
  source->play_one_shot(step);
  // Enabled again first, so the next silence can come only from the inactive game object.
  source->set_enabled(true);
  source->game_object().set_active(false);
  source->play_one_shot(step);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(audio->played.empty());
}

TEST_F(AudioSourceTest, WorksWithoutAnAudioService) {
  Engine bare;
  std::vector<nlohmann::json> seen;
  bare.set_event_sink([&](const nlohmann::json& e) { seen.push_back(e); });
  Scene* scene = bare.set_scene(std::make_unique<Scene>("quiet"));
  auto* s = scene->create_object("Dino")->add_component<AudioSource>();
  s->play_one_shot(named_clip("step"), 0.3f);
  // No clip was ever set on this source, so this call also covers play() with nothing to play.
  s->play();
  bool sound = false;
  for (auto& e : seen) sound = sound || e["event"] == "sound";
  EXPECT_TRUE(sound) << "traces still list the one-shot";
}

TEST_F(AudioSourceTest, SceneFieldsAndPlayOnAwake) {
  register_audio_types();
  AssetStore assets;
  // Stored under the same key that the JSON gives as "clip", so the loader finds it without a file
  // on disk.
  assets.put<AudioClip>("sounds/wind.wav", named_clip("sounds/wind.wav"));
  auto scene = SceneLoader::load_json(nlohmann::json::parse(R"({"objects": [{"name": "Ptera", "components": [
      {"type": "AudioSource", "clip": "sounds/wind.wav", "pitch": 1.5, "volume": 0.25, "loop": true,
       "play_on_awake": true, "spatial": true}]}]})"),
                                      "birds.json", assets);
  ASSERT_TRUE(scene) << scene.error();
  engine.set_scene(std::move(*scene));
  auto* s = engine.scene()->find("Ptera")->get_component<AudioSource>();
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->loop && s->spatial);
  // No frame has run yet: setting the scene is enough to start a play_on_awake source.
  ASSERT_EQ(audio->played.size(), 1u);
  EXPECT_FALSE(audio->played[0].one_shot);
  EXPECT_EQ(audio->played[0].clip, "sounds/wind.wav");
  EXPECT_FLOAT_EQ(audio->played[0].pitch, 1.5f);
  EXPECT_FLOAT_EQ(audio->played[0].volume, 0.25f);

  auto bad = SceneLoader::load_json(nlohmann::json::parse(R"({"objects": [{"name": "P", "components": [
      {"type": "AudioSource", "clip": "sounds/missing.wav"}]}]})"),
                                    "bad.json", assets);
  EXPECT_FALSE(bad);
  // A clip that can't be found fails the whole load, and the error gives object, component and
  // field.
  EXPECT_NE(bad.error().find("P/AudioSource/clip"), std::string::npos) << bad.error();
}

}  // namespace
