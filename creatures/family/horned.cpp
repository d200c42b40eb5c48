// Horned species: styra_cs, tric_cs.
#include <array>

#include "creatures/family/families.h"

namespace creatures {
namespace {

using enum Bone;
using enum PoseField;

// =======================================================================================
// Roster
// =======================================================================================

const std::vector<Bone> kHornedBones = bone_list({{Spine0, Spine2}, {Neck0, Neck3}, Head, {Tail0, Tail8}});
const std::vector<PoseField> kHornedPose = {SpineYaw, SpinePitch, SpineRoll, Balance, Ang, VelZ};

const Roster styra_roster{"styra_cs", "Styra", "Styracosaurus", kHornedBones, TailType::Pelvis, 4, kHornedPose,
                          clip_list({"Medstep", "Medsplash", "Sniff2", "Chew", "Slip", "Largestep", "Largesplash",
                                     "Idleherb"},
                                    "Styra", 4)};
const Roster tric_roster{"tric_cs", "Tric", "Triceratops", kHornedBones, TailType::Pelvis, 4, kHornedPose,
                         clip_list({"Medstep", "Medsplash", "Sniff2", "Chew", "Slip", "Largestep", "Largesplash",
                                    "Idleherb"},
                                   "Tric", 4)};

// =======================================================================================
// Player control
// =======================================================================================

const Control horned_control{
    .state_rules = {{Space | W, 2}, {Shift | W, 3}, {W, 1}, {Space | S, -2}, {S, -1}, {A, 10}, {D, -10}},
    .turn = 1.5f, .turn_rate = 0.025f, .settle_rate = 0.025f,
    .left_button = LeftButton::AttackBool,
    .idle_keys = idle_keys(8), .idle_aliases = {{AliasKey::E, 1}}, .keeps_idle_100 = false,
    .steering_excluded = {"Stand2C", "EatC", "SleepLoop", "Die1", "Die2"},
};

// =======================================================================================
// Motion chain
// =======================================================================================

// (motion chains of this family; an empty chain leaves the creature where it stands)
const std::vector<MotionRule> styra_chain = {};
const std::vector<MotionRule> tric_chain = {};

// =======================================================================================
// Sounds
// =======================================================================================

// As proto_cs (creatures/family/own.cpp), with the species' own growls.
SoundTable horned_sounds(ClipRule growl) {
  return {
      step_event("Medstep", "Medsplash", 0.3f, 0.6f),
      die_event("Largestep", "Largesplash", {1.5f, 1.75f}),
      event("Slip", land_water("Slip", "Largesplash"), 0.5f),
      event("Sniff", clip("Sniff2"), 0.25f).with_pitch(1.2f, 1.5f),
      event("Chew", clip("Chew"), 0.1f),
      event("Sleep", clip("Idleherb"), 0.5f).with_pitch(1.5f, 1.75f),
      event("Growl", std::move(growl)),
  };
}

const SoundTable styra_sounds = horned_sounds(one_of({"Styra1", "Styra2", "Styra3", "Styra4"}));
const SoundTable tric_sounds = horned_sounds(one_of({"Tric1", "Tric2", "Tric3", "Tric4"}));

// =======================================================================================
// Posing
// =======================================================================================

using namespace bend_terms;

// styra_cs, tric_cs
const PosingTable horned_posing{
    .shaping = shaping(20, -15, 15, RollRule::FromClamped, 0.0625f, -4, 0.05f),
    .bends = {bend({{Neck0, Neck3}, Head}, P, R, B - Y),
              bend({{Spine0, Spine2}}, 0, 0, B),
              bend({{Tail0, Tail8}}, 0, 0, -B)},
    .resting_states = {"Die1", "Die2", "Rise1", "Rise2", "Sitting+", "Sitting-", "SitLoop", "SitGrowl", "SleepLoop"},
    .ground = planted(),
    .mass_factor = 20,
};

// =======================================================================================
// Species rows
// =======================================================================================

const Species styra{.roster = &styra_roster, .control = &horned_control, .chain = &styra_chain, .sounds = &styra_sounds,
                    .posing = &horned_posing};
const Species tric{.roster = &tric_roster, .control = &horned_control, .chain = &tric_chain, .sounds = &tric_sounds,
                   .posing = &horned_posing};

const std::array<const Species*, 2> kFamily = {&styra, &tric};

}  // namespace

std::span<const Species* const> horned_family() { return kFamily; }

}  // namespace creatures
