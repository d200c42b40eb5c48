// A test controller for a species: every state its tables name, as one-second looping
// states without clips, the parameters of player control, and any extra transitions.
#pragma once

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "creatures/species.h"
#include "engine/anim/animator.h"

namespace creatures::testing {

nlohmann::json controller_json(const Species& s, const std::vector<nlohmann::json>& transitions);
std::shared_ptr<engine::AnimatorController> make_controller(const Species& s, const std::vector<nlohmann::json>& transitions);

}  // namespace creatures::testing
