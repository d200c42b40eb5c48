// Controllers and clips built in code for the animator tests.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/anim/animation.h"
#include "engine/anim/animator.h"

namespace anim_test {

// A clip that moves the node at `path` along x from `from` to `to` over `length` seconds.
std::shared_ptr<engine::AnimationClip> slide(const std::string& name, const std::string& path, float from, float to,
                                             float length);

// Builds a controller from JSON; clips are looked up by name in `clips`. Fails the test on error.
std::shared_ptr<engine::AnimatorController> controller(
    const nlohmann::json& j, const std::map<std::string, std::shared_ptr<engine::AnimationClip>>& clips = {});

// The error a controller JSON gives.
std::string controller_error(const nlohmann::json& j);

// Steps the animator by `seconds` in frames of `dt`.
void run(engine::Animator& a, float seconds, float dt = 1.0f / 64);

}  // namespace anim_test
