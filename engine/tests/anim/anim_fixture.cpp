/*
 * Builds small clips and controllers in memory for the animator tests and steps an animator
 * through time. Clips are looked up by name in a caller's map, and a controller that does not load
 * is reported as a test failure and returned as null.
 */
#include "anim_fixture.h"

#include <gtest/gtest.h>

namespace anim_test {

std::shared_ptr<engine::AnimationClip> slide(const std::string& name, const std::string& path, float from, float to,
                                             float length) {
  auto c = std::make_shared<engine::AnimationClip>();
  c->name = name;
  engine::BoneCurve curve;
  curve.path = path;
  curve.times = {0, length};
  curve.values = {{from, 0, 0, 0}, {to, 0, 0, 0}};
  c->bones.push_back(curve);
  c->fit_length();
  return c;
}

std::shared_ptr<engine::AnimatorController> controller(
    const nlohmann::json& j, const std::map<std::string, std::shared_ptr<engine::AnimationClip>>& clips) {
  auto lookup = [&clips](const std::string& n) -> engine::Result<std::shared_ptr<engine::AnimationClip>> {
    auto it = clips.find(n);
    if (it == clips.end()) return engine::Error{"no clip " + n};
    return it->second;
  };
  auto c = engine::AnimatorController::from_json(j, "test.json", lookup);
  EXPECT_TRUE(c) << c.error();
  return c.value_or(nullptr);
}

std::string controller_error(const nlohmann::json& j) {
  auto c = engine::AnimatorController::from_json(j, "test.json", nullptr);
  EXPECT_FALSE(c);
  return c.error();
}

void run(engine::Animator& a, float seconds, float dt) {
  // Adding 0.5 rounds to the nearest frame: 0.25 s at 1/64 gives 16, even if the division lands
  // just below.
  const int frames = static_cast<int>(seconds / dt + 0.5f);
  for (int i = 0; i < frames; ++i) a.evaluate(dt);
}

}  // namespace anim_test
