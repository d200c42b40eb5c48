// The species rows of each family file, for the registry in creatures/species.cpp.
#pragma once

#include <span>

#include "creatures/posing.h"
#include "creatures/species.h"

namespace creatures {

// The names the family tables are written in: bones, pose fields and keys unqualified, and
// the table constructors (a family file says `using namespace family_tables;`).
namespace family_tables {
using enum Bone;
using enum PoseField;
using enum KeyBits;
using namespace table;
}  // namespace family_tables

// The resting activities most families share: a meal with two further courses, a sit with
// its growl, a sleep loop.
inline const Activities kMealSitSleep{.eat = {"EatA"},
                                      .eat_more = {"EatB", "EatC"},
                                      .sit_down = {"Sitting+"},
                                      .sit = {"SitLoop"},
                                      .sit_more = {"SitGrowl"},
                                      .sit_up = {"Sitting-"},
                                      .sleep = {"SleepLoop"}};

// Pose state "S, ang, velZ" of the roster: the walking species without velY.
inline const std::vector<PoseField> kWalkerPose = {PoseField::SpineYaw, PoseField::SpinePitch, PoseField::SpineRoll,
                                                   PoseField::Balance,  PoseField::Ang,        PoseField::VelZ};

std::span<const Species* const> bipeds_family();            // rap, troo, dilo, ovi, galli, comp
std::span<const Species* const> theropods_family();         // carn, bary, rex, spino
std::span<const Species* const> ornithopods_family();       // igua, oura, para
std::span<const Species* const> tailswing_family();         // kent, steg, anky
std::span<const Species* const> horned_family();            // styra, tric
std::span<const Species* const> longneck_family();          // arge, brach
std::span<const Species* const> dime_pachy_proto_family();  // dime, pachy, proto
std::span<const Species* const> flyers_family();            // dimo, ptera, quet

}  // namespace creatures
