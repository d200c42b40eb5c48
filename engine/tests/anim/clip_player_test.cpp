/*
 * Checks that a clip read from JSON drives a component's float field and calls its methods as
 * engine frames pass. The fixture writes the clip, installs animation and loads a scene that names
 * its components by type. The tests then advance time with e.frame and read the results from the
 * probe's field and counter.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "engine/anim/animation.h"
#include "engine/anim/animation_system.h"
#include "engine/anim/clip_player.h"
#include "engine/engine.h"
#include "engine/reflect.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

class RayProbe : public Component {
 public:
  float AlphaCurve = 0;
  int resets = 0;
  void ResetRay() { ++resets; }
};

// A scene with one ray whose clip player plays "RayAlphaCurve" from a clip file:
// alpha 0 -> 1 -> 0 over one second, "ResetRay" at 0.5 s.
struct RayScene {
  // Test cases run in parallel processes: each gets its own folder.
  fs::path root = fs::temp_directory_path() / ("dinoar_clip_player_test_" + std::to_string(::getpid()));
  // Must stay declared after root: members are initialized in declaration order, and this
  // initializer reads root.
  Engine e{EngineConfig{1, {root}}};
  RayProbe* ray = nullptr;
  ClipPlayer* player = nullptr;

  explicit RayScene(bool loop) {
    // Registered before the scene loads, because the scene, the curve and the event refer to the
    // type, field and method by these strings.
    TypeBuilder<RayProbe>("RayProbe").field("AlphaCurve", &RayProbe::AlphaCurve).method("ResetRay", &RayProbe::ResetRay).add();
    fs::create_directories(root / "clips");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the scene load below.
    std::ofstream(root / "clips" / "ray.json") << R"({"name": "RayAlphaCurve", "loop": )" << (loop ? "true" : "false") << R"(,
      "curves": [{"component": "RayProbe", "field": "AlphaCurve", "keys": [[0, 0], [0.5, 1], [1, 0]]}],
      "events": [{"time": 0.5, "function": "ResetRay"}]})";
    install_animation(e);
    auto scene = SceneLoader::load_json(nlohmann::json::parse(R"({"objects": [{"name": "Ray", "components": [
        {"type": "RayProbe"},
        {"type": "ClipPlayer", "clips": ["clips/ray.json"], "clip": "RayAlphaCurve"}]}]})"),
                                        "rays.json", e.assets());
    EXPECT_TRUE(scene) << scene.error();
    e.set_scene(scene ? std::move(*scene) : std::unique_ptr<Scene>());
    GameObject* obj = e.scene()->find("Ray");
    ray = obj->get_component<RayProbe>();
    player = obj->get_component<ClipPlayer>();
  }
};

}  // namespace

TEST(ClipPlayer, AnimatesAFloatFieldWithItsOwnSpeedAndFiresEvents) {
  RayScene s(false);
  s.player->set_speed("RayAlphaCurve", 2);
  EXPECT_FLOAT_EQ(s.player->speed("RayAlphaCurve"), 2);
  // At speed 2, 0.125 s moves the clip to 0.25 s, halfway up the rise to 1, so alpha is 0.5.
  s.e.frame(0.125f);
  EXPECT_TRUE(s.player->is_playing("RayAlphaCurve"));
  EXPECT_NEAR(s.ray->AlphaCurve, 0.5f, 1e-5f);
  EXPECT_EQ(s.ray->resets, 0);
  s.e.frame(0.125f);
  EXPECT_NEAR(s.ray->AlphaCurve, 1.0f, 1e-5f);
  EXPECT_EQ(s.ray->resets, 1);
  for (int i = 0; i < 4; ++i) s.e.frame(0.125f);
  EXPECT_FALSE(s.player->is_playing()) << "a clip that plays once stops at its end";
  EXPECT_NEAR(s.ray->AlphaCurve, 0.0f, 1e-5f);
  EXPECT_EQ(s.ray->resets, 1);
}

TEST(ClipPlayer, LoopingClipRepeatsItsEvents) {
  RayScene s(true);
  // Events fall at 0.5, 1.5 and 2.5 s, and the last frame lands on the third, where alpha peaks.
  for (int i = 0; i < 20; ++i) s.e.frame(0.125f);  // 2.5 s
  EXPECT_TRUE(s.player->is_playing());
  EXPECT_EQ(s.ray->resets, 3);
  EXPECT_NEAR(s.ray->AlphaCurve, 1.0f, 1e-5f);
}

TEST(ClipPlayer, UnknownClipNamesAreRefused) {
  RayScene s(false);
  s.e.frame(0);
  EXPECT_FALSE(s.player->play("Nope"));
  // Setting a speed for an unknown name stores nothing: it still reads 0, not 3.
  s.player->set_speed("Nope", 3);
  EXPECT_EQ(s.player->speed("Nope"), 0);
  EXPECT_TRUE(s.player->is_playing("RayAlphaCurve"));
  s.player->stop();
  EXPECT_FALSE(s.player->is_playing());
}
