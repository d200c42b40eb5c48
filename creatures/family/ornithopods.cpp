// Rearing ornithopods: igua_cs, oura_cs, para_cs.
#include <array>

#include "creatures/family/families.h"

namespace creatures {
namespace {

using enum Bone;
using enum PoseField;

// =======================================================================================
// Roster
// =======================================================================================

const std::vector<Bone> kOrnithopodBones = bone_list({{Spine0, Spine2}, {Neck0, Neck3}, Head, {Tail0, Tail8}});

const Roster igua_roster{"igua_cs", "Igua", "Iguanodon", kOrnithopodBones, TailType::Pelvis, 4,
                         {SpineYaw, SpinePitch, SpineRoll, Balance, Ang, VelZ},
                         clip_list({"Medstep", "Medsplash", "Chew", "Largestep", "Largesplash", "Sniff2", "Idleherb"},
                                   "Igua", 3)};
// oura_cs has no spineRoll.
const Roster oura_roster{"oura_cs", "Oura", "Ouranosaurus", kOrnithopodBones, TailType::Pelvis, 4,
                         {SpineYaw, SpinePitch, Balance, Ang, VelZ},
                         clip_list({"Medstep", "Medsplash", "Chew", "Largestep", "Largesplash", "Sniff2", "Idleherb"},
                                   "Oura", 3)};
const Roster para_roster{"para_cs", "Para", "Parasaurolophus", kOrnithopodBones, TailType::Pelvis, 4,
                         {SpineYaw, SpinePitch, SpineRoll, Balance, Ang, VelZ},
                         clip_list({"Medstep", "Medsplash", "Chew", "Largestep", "Largesplash", "Sniff2", "Idleherb"},
                                   "Para", 4)};

// =======================================================================================
// Player control
// =======================================================================================

const Control ornithopod_control{
    .state_rules = {{Space | W, 2}, {Shift | W, 3}, {W, 1}, {Space | S, -2}, {S, -1}, {A, 10}, {D, -10}},
    .turn = 1, .turn_rate = 0.05f, .settle_rate = 0.05f,
    .left_button = LeftButton::RiseBool,
    .idle_keys = idle_keys(7), .idle_aliases = {{AliasKey::E, 1}}, .keeps_idle_100 = false,
    .steering_excluded = {"Stand1D", "EatC", "Rise1", "Rise2", "Rise1-", "Rise2-", "Die1", "Die2"},
};

// =======================================================================================
// Motion chain
// =======================================================================================

// (motion chains of this family; an empty chain leaves the creature where it stands)
const std::vector<MotionRule> igua_chain = {};
const std::vector<MotionRule> oura_chain = {};
const std::vector<MotionRule> para_chain = {};

// =======================================================================================
// Sounds
// =======================================================================================

SoundTable ornithopod_sounds(ClipRule growl) {
  return {
      step_event("Medstep", "Medsplash", 0.3f, 0.6f),
      die_event("Largestep", "Largesplash"),
      event("Hit", land_water("Largestep", "Largesplash")),
      event("Sniff", clip("Sniff2"), 0.5f),
      event("Chew", clip("Chew"), 0.1f),
      event("Sleep", clip("Idleherb"), 0.25f),
      event("Growl", std::move(growl)),
  };
}

const SoundTable igua_sounds = ornithopod_sounds(one_of({"Igua1", "Igua2", "Igua3"}));
const SoundTable oura_sounds = ornithopod_sounds(one_of({"Oura1", "Oura2", "Oura3"}));
const SoundTable para_sounds = [] {
  SoundTable t = ornithopod_sounds(one_of({"Para1", "Para2"}));
  t.push_back(event("Call", one_of({"Para3", "Para4"})));
  return t;
}();

// =======================================================================================
// Posing
// =======================================================================================

using namespace bend_terms;

const std::vector<std::string> kOrnithopodResting = {"Die1",     "Die2",    "Die1-",    "Die2-",    "Sitting+",
                                                     "Sitting-", "SitLoop", "SitGrowl", "SleepLoop"};

const PosingTable igua_posing{
    .shaping = shaping(30, -15, 20, RollRule::FromClamped, 0.015625f, -8, 0.05f),
    .bends = {bend({{Neck0, Neck3}, Head}, P + R, -Y, R - Y + B),
              bend({{Spine0, Spine2}}, 0, 0, B),
              bend({{Tail0, Tail8}}, 0, 0, -B)},
    .resting_states = kOrnithopodResting,
    .ground = planted(),
    .mass_factor = 20,
};

// No roll: oura_cs has no spineRoll.
const PosingTable oura_posing{
    .shaping = shaping(30, -15, 20, RollRule::None, 0, -8, 0.05f),
    .bends = {bend({{Neck0, Neck2}}, P, B - Y, 0),
              bend({Neck3, Head}, P, B - Y, -Y),
              bend({{Spine0, Spine2}}, 0, 0, B),
              bend({{Tail0, Tail8}}, 0, 0, -B)},
    .resting_states = kOrnithopodResting,
    .ground = planted(),
    .mass_factor = 20,
};

const PosingTable para_posing{
    .shaping = shaping(20, -15, 15, RollRule::FromClamped, 0.015625f, -8, 0.05f),
    .bends = igua_posing.bends,
    .resting_states = kOrnithopodResting,
    .ground = planted(),
    .mass_factor = 20,
};

// =======================================================================================
// Species rows
// =======================================================================================

const Species igua{.roster = &igua_roster, .control = &ornithopod_control, .chain = &igua_chain, .sounds = &igua_sounds,
                   .posing = &igua_posing};
const Species oura{.roster = &oura_roster, .control = &ornithopod_control, .chain = &oura_chain, .sounds = &oura_sounds,
                   .posing = &oura_posing};
const Species para{.roster = &para_roster, .control = &ornithopod_control, .chain = &para_chain, .sounds = &para_sounds,
                   .posing = &para_posing};

const std::array<const Species*, 3> kFamily = {&igua, &oura, &para};

}  // namespace

std::span<const Species* const> ornithopods_family() { return kFamily; }

}  // namespace creatures
