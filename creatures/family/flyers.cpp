// Flyers: dimo_cs, ptera_cs, quet_cs.
#include <array>

#include "creatures/family/families.h"

namespace creatures {
namespace {

using enum Bone;
using enum PoseField;

// =======================================================================================
// Roster
// =======================================================================================

const std::vector<PoseField> kFlyerPose = {SpineYaw, SpinePitch, SpineRoll, Balance, FlyRoll, FlyPitch, Ang, VelZ, VelY};

const Roster dimo_roster{"dimo_cs", "Dimo", "Dimorphodon", bone_list({Root, WingR, WingL, {Neck0, Neck3}, Head, {Tail0, Tail5}}),
                         TailType::LowSpine, 2, kFlyerPose,
                         clip_list({"Smallstep", "Smallsplash", "Idlecarn", "Bite", "Sniff2", "Swallow", "Wind", "Medstep",
                                    "Medsplash"},
                                   "Dimo", 3)};
const Roster ptera_roster{"ptera_cs", "Ptera", "Pteranodon", bone_list({Root, WingR, WingL, {Neck0, Neck6}, Head}),
                          TailType::None, 2, kFlyerPose,
                          clip_list({"Smallstep", "Smallsplash", "Swallow", "Idlecarn", "Bite", "Sniff2", "Wind", "Bigstep",
                                     "Largesplash"},
                                    "Ptera", 3)};
const Roster quet_roster{"quet_cs", "Quet", "Quetzalcoatlus", bone_list({Root, WingR, WingL, {Neck0, Neck6}, Head}),
                         TailType::None, 2, kFlyerPose,
                         clip_list({"Medstep", "Medsplash", "Swallow", "Idlecarn", "Sniff2", "Wind", "Bigstep", "Largesplash"},
                                   "Quet", 3)};

// =======================================================================================
// Player control
// =======================================================================================

const Control flyer_control{
    .state_rules = {{Shift | Space | W, 2}, {Shift | W, 3}, {Shift, -3}, {Space, 2}, {W, 1}, {S, -1}, {A, 10}, {D, -10}},
    .turn = 2, .turn_rate = 0.05f, .settle_rate = 0.05f,
    .left_button = LeftButton::AttackBool,
    .idle_keys = idle_keys(7), .idle_aliases = {{AliasKey::E, 3}}, .keeps_idle_100 = false,
    .steering_excluded = {"EatA", "EatB", "EatC", "StandB", "SleepLoop", "Fall", "Die1", "Die2"},
};

// =======================================================================================
// Motion chain
// =======================================================================================

// (motion chains of this family; an empty chain leaves the creature where it stands)
const std::vector<MotionRule> dimo_chain = {};
const std::vector<MotionRule> ptera_chain = {};
const std::vector<MotionRule> quet_chain = {};

// =======================================================================================
// Sounds
// =======================================================================================

const SoundTable dimo_sounds = {
    step_event("Smallstep", "Smallsplash", 0.3f, 0.6f),
    die_event("Medstep", "Medsplash", {0.8f, 1}),
    event("Bite", clip("Bite"), 0.5f).with_pitch(1.5f, 1.75f),
    event("Eat", clip("Swallow"), 0.1f).with_pitch(3, 3.25f),
    event("Sniff", clip("Sniff2"), 0.5f).with_pitch(1.5f, 1.75f),
    event("Sleep", clip("Idlecarn"), 0.25f).with_pitch(3, 3.25f),
    event("Atk", clip("Dimo2")).with_pitch(1.5f, 1.75f),
    event("Growl", one_of({"Dimo1", "Dimo3"})).with_pitch(1.5f, 1.75f),
    event("Wind", clip("Wind"), 0.5f),
};

const SoundTable ptera_sounds = {
    step_event("Smallstep", "Smallsplash", 0.3f, 0.6f),
    die_event("Bigstep", "Largesplash", {0.8f, 1}),
    event("Bite", clip("Bite"), 0.5f).with_pitch(1.5f, 1.75f),
    event("Eat", clip("Swallow"), 0.1f).with_pitch(3, 3.25f),
    event("Sniff", clip("Sniff2"), 0.5f),
    event("Sleep", clip("Idlecarn"), 0.25f).with_pitch(3, 3.25f),
    event("Atk", one_of({"Ptera1", "Ptera3"})).with_pitch(1.5f, 1.75f),
    event("Growl", clip("Ptera2")),
    event("Wind", clip("Wind"), 0.5f),
};

// quet_cs's "Bite" leaves the source's pitch as the previous event set it.
const SoundTable quet_sounds = {
    step_event("Medstep", "Medsplash", 0.3f, 0.6f),
    die_event("Bigstep", "Largesplash"),
    event("Bite", clip("Bigstep"), 0.5f).keeping_pitch(),
    event("Eat", clip("Swallow"), 0.1f),
    event("Sniff", clip("Sniff2"), 0.5f),
    event("Sleep", clip("Idlecarn"), 0.25f),
    event("Atk", one_of({"Quet1", "Quet3"})),
    event("Growl", clip("Quet2")),
    event("Wind", clip("Wind"), 0.5f),
};

// =======================================================================================
// Posing
// =======================================================================================

using namespace bend_terms;

const std::vector<std::string> kFlyerResting = {"Die1", "Die2", "StandToSleep", "SleepToStand", "Rise", "SleepLoop"};

const PosingTable dimo_posing{
    .shaping = flyer_shaping(20, 15, 1 / 24.0f, 16),
    .bends = {bend({Root}, flyRoll, flyPitch, 0),
              bend({WingR}, 0, 1.5f * B, 0),
              bend({WingL}, 0, -1.5f * B, 0),
              bend({{Neck0, Neck3}, Head}, -R, -P, -Y - B),
              bend({{Tail0, Tail5}}, 0, 0, B)},
    .resting_states = kFlyerResting,
    .ground = flyer(1, 1),
    .mass_factor = 2,
};

const PosingTable ptera_posing{
    .shaping = flyer_shaping(15, 12, 1 / 24.0f, 16),
    .bends = {bend({Root}, flyRoll, flyPitch, 0),
              bend({WingR}, 0, 1.5f * B, 0),
              bend({WingL}, 0, -1.5f * B, 0),
              bend({{Neck0, Neck6}, Head}, -R, -P, -Y - B)},
    .resting_states = kFlyerResting,
    .ground = flyer(0.1f, 0.1f),
    .mass_factor = 2,
};

// In flight the neck bends as in ptera_cs; on the ground its axes turn.
const PosingTable quet_posing{
    .shaping = flyer_shaping(15, 12, 1 / 24.0f, 16),
    .bends = {bend({Root}, flyRoll, flyPitch, 0),
              bend({WingR}, 0, 1.5f * B, 0),
              bend({WingL}, 0, -1.5f * B, 0)},
    .by_state = {{.states = {"Dive", "Glide", "GlideGrowl", "Flight", "FlightGrowl"},
                  .in_states = {bend({{Neck0, Neck6}, Head}, -R, -P, -Y - B)},
                  .otherwise = {bend({{Neck0, Neck4}}, -Y - B, -P, R),
                                bend({Neck5}, -Y - B, -P * 0.5f, R),
                                bend({Neck6}, -Y - B, P / -3, R),
                                bend({Head}, -Y - B, -P * 0.25f, R)}}},
    .resting_states = kFlyerResting,
    .ground = flyer(0.1f, 0.1f),
    .mass_factor = 2,
};

// =======================================================================================
// Species rows
// =======================================================================================

const Species dimo{.roster = &dimo_roster, .control = &flyer_control, .chain = &dimo_chain, .sounds = &dimo_sounds,
                   .posing = &dimo_posing};
const Species ptera{.roster = &ptera_roster, .control = &flyer_control, .chain = &ptera_chain, .sounds = &ptera_sounds,
                    .posing = &ptera_posing};
const Species quet{.roster = &quet_roster, .control = &flyer_control, .chain = &quet_chain, .sounds = &quet_sounds,
                   .variants = {.first_renderer_without_eyes = true}, .posing = &quet_posing};

const std::array<const Species*, 3> kFamily = {&dimo, &ptera, &quet};

}  // namespace

std::span<const Species* const> flyers_family() { return kFamily; }

}  // namespace creatures
