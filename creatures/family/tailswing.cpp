// Tail-swinging armoured species: kent_cs, steg_cs, anky_cs.
#include <array>

#include "creatures/family/families.h"

namespace creatures {
namespace {

using enum Bone;
using enum PoseField;

// =======================================================================================
// Roster
// =======================================================================================

const std::vector<PoseField> kTailswingPose = {SpineYaw, SpinePitch, SpineRoll, Balance, Ang, VelZ};

const Roster kent_roster{"kent_cs", "Kent", "Kentrosaurus", bone_list({{Spine0, Spine2}, {Neck0, Neck3}, Head, {Tail0, Tail8}}),
                         TailType::Pelvis, 4, kTailswingPose,
                         clip_list({"Medstep", "Medsplash", "Sniff2", "Chew", "Largestep", "Largesplash", "Idleherb"},
                                   "Kent", 3)};
const Roster steg_roster{"steg_cs", "Steg", "Stegosaurus", bone_list({{Spine0, Spine2}, {Neck0, Neck3}, Head, {Tail0, Tail8}}),
                         TailType::Pelvis, 4, kTailswingPose,
                         clip_list({"Medstep", "Medsplash", "Sniff2", "Chew", "Largestep", "Largesplash", "Idleherb"},
                                   "Steg", 3)};
const Roster anky_roster{"anky_cs", "Anky", "Ankylosaurus", bone_list({{Spine0, Spine2}, {Neck0, Neck3}, Head, {Tail0, Tail5}}),
                         TailType::Pelvis, 4, kTailswingPose,
                         clip_list({"Medstep", "Medsplash", "Idleherb", "Sniff1", "Chew", "Largestep", "Largesplash"},
                                   "Anky", 4)};

// =======================================================================================
// Player control
// =======================================================================================

const Control tailswing_control{
    .state_rules = {{Space | W, 2}, {Shift | W, 3}, {W, 1}, {Space | S, -2}, {S, -1}, {A, 10}, {D, -10},
                    {Space, 100}, {Ctrl, -100}},
    .turn = 1, .turn_rate = 0.05f, .settle_rate = 0.05f,
    .left_button = LeftButton::AttackBool,
    .idle_keys = idle_keys(7), .idle_aliases = {{AliasKey::E, 1}}, .keeps_idle_100 = false,
    .steering_excluded = {"Stand2C", "EatC", "SleepLoop", "Die1", "Die2"},
};

// =======================================================================================
// Motion chain
// =======================================================================================

// (motion chains of this family; an empty chain leaves the creature where it stands)
const std::vector<MotionRule> kent_chain = {};
const std::vector<MotionRule> steg_chain = {};
const std::vector<MotionRule> anky_chain = {};

// =======================================================================================
// Sounds
// =======================================================================================

SoundTable tailswing_sounds(ClipRule growl) {
  return {
      step_event("Medstep", "Medsplash", 0.3f, 0.6f),
      die_event("Largestep", "Largesplash"),
      event("Sniff", clip("Sniff2"), 0.5f),
      event("Chew", clip("Chew"), 0.1f),
      event("Sleep", clip("Idleherb"), 0.25f),
      event("Growl", std::move(growl)),
  };
}

const SoundTable kent_sounds = tailswing_sounds(one_of({"Kent1", "Kent2", "Kent3"}));
const SoundTable steg_sounds = tailswing_sounds(one_of({"Steg1", "Steg2", "Steg3"}));
const SoundTable anky_sounds = {
    step_event("Medstep", "Medsplash", 0.3f, 0.6f),
    die_event("Largestep", "Largesplash"),
    event("Hit", land_water("Largestep", "Largesplash")),
    event("Sniff", clip("Sniff1"), 0.5f),
    event("Chew", clip("Chew"), 0.1f),
    event("Sleep", clip("Idleherb"), 0.25f),
    event("Growl", one_of({"Anky1", "Anky2", "Anky3", "Anky4"})),
};

// =======================================================================================
// Posing
// =======================================================================================

using namespace bend_terms;

const std::vector<std::string> kTailswingResting = {"Die1",     "Die2",    "Rise1",    "Rise2",    "Sitting+",
                                                    "Sitting-", "SitLoop", "SitGrowl", "SleepLoop"};

// kent_cs, steg_cs
const PosingTable plated_posing{
    .shaping = shaping(30, -10, 15, RollRule::FromClamped, 0.03125f, -8, 0.05f),
    .bends = {bend({{Neck0, Neck3}, Head}, P, -R, B - Y),
              bend({{Spine0, Spine2}}, 0, 0, B),
              bend({{Tail0, Tail8}}, 0, 0, -B)},
    .resting_states = kTailswingResting,
    .ground = planted(),
    .mass_factor = 20,
};

const PosingTable anky_posing{
    .shaping = shaping(25, -10, 15, RollRule::FromClamped, 0.03125f, -8, 0.05f),
    .bends = {bend({{Neck0, Neck3}, Head}, P, -R, B - Y),
              bend({{Spine0, Spine2}}, 0, 0, B),
              bend({{Tail0, Tail5}}, 0, 0, -B)},
    .resting_states = kTailswingResting,
    .ground = planted(),
    .mass_factor = 20,
};

// =======================================================================================
// Species rows
// =======================================================================================

const Species kent{.roster = &kent_roster, .control = &tailswing_control, .chain = &kent_chain, .sounds = &kent_sounds,
                   .posing = &plated_posing};
const Species steg{.roster = &steg_roster, .control = &tailswing_control, .chain = &steg_chain, .sounds = &steg_sounds,
                   .posing = &plated_posing};
const Species anky{.roster = &anky_roster, .control = &tailswing_control, .chain = &anky_chain, .sounds = &anky_sounds,
                   .posing = &anky_posing};

const std::array<const Species*, 3> kFamily = {&kent, &steg, &anky};

}  // namespace

std::span<const Species* const> tailswing_family() { return kFamily; }

}  // namespace creatures
