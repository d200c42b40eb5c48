// The animator controller of a species (JSON, the format of engine/animator.h): every state
// its tables name, the parameters "State", "Idle" (default 0), "Attack" or "Rise" as its
// left button writes them and "Onground", and transitions that follow its key table:
// movement keys through "State", number keys through "Idle" (idles, eat, drink, sit, sleep,
// die), the left button through "Attack" or "Rise". Left without input the creature
// wanders on its own: idles, a walk, a rest, and back.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "creatures/species.h"

namespace assetgen {

// States the controller holds beyond the tables' ones ("Drink", a standing state if the
// tables name none).
std::vector<std::string> controller_extra_states(const creatures::Species& s, const std::vector<std::string>& table);

struct StateInfo {
  bool loop = true;
  float length = 1;  // seconds of one pass
};

// `states` maps every suffix the controller holds to its clip's shape.
nlohmann::json build_controller(const creatures::Species& s, const std::map<std::string, StateInfo>& states,
                                const std::string& model_path);

}  // namespace assetgen
