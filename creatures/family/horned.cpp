// Horned species: styra_cs, tric_cs.
#include <array>

#include "creatures/family/families.h"

namespace creatures {
namespace {

using namespace family_tables;

// =======================================================================================
// Roster
// =======================================================================================

const std::vector<Bone> kHornedBones = bone_list({{Spine0, Spine2}, {Neck0, Neck3}, Head, {Tail0, Tail8}});

// The clip list has to cover every clip that styra_sounds names. The eight fixed names serve the
// shared events, and the closing "Styra", 4 matches the growls Styra1 to Styra4. The bones are the
// ones horned_posing bends: Spine0 to Spine2, Neck0 to Neck3, Head and Tail0 to Tail8.
// kHornedBones must stay defined above, since objects at namespace scope are initialised from top
// to bottom.
const Roster styra_roster{"styra_cs", "Styra", kHornedBones, TailType::Pelvis, 4, kWalkerPose,
                          clip_list({"Medstep", "Medsplash", "Sniff2", "Chew", "Slip", "Largestep", "Largesplash",
                                     "Idleherb"},
                                    "Styra", 4)};
// Same bones, pose inputs and fixed clips as styra_cs. A clip added to horned_sounds has to be
// added to both rosters, because the two lists are written out separately.
const Roster tric_roster{"tric_cs", "Tric", kHornedBones, TailType::Pelvis, 4, kWalkerPose,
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
// Generated controller
// =======================================================================================

// The states the generated controller plays for the keys and number keys above.
const ControllerStates horned_controller{
    .keys = {{A, {"Strafe1+"}}, {D, {"Strafe1-"}}, {Shift | W, {"Run"}}, {Space | W, {"Step1"}},
             {Space | S, {"WalkGrowl-"}}, {W, {"Walk"}}, {S, {"Walk-"}}},
    .stand = {"Stand1A"},
    .second_stance = {"Stand2A"},
    .idles = {"Stand1B", "Stand1C", "Stand1D", "Stand2A", "Stand2B", "Stand2C"},
    .second_stance_idles = {"Stand2B", "Stand2C"},
    .activities = kMealSitSleep,
};

// =======================================================================================
// Motion chain
// =======================================================================================

// styra_cs and tric_cs share one chain. Both walk with half the turn, and unlike the other
// four-legged species they pair "Strafe2+" with "Strafe1+" (left) and "Strafe2-" with "Strafe1-".
std::vector<MotionRule> horned_chain() {
  // Rule 7 has no condition and so serves the states that rules 1 to 6 leave over, which is why it
  // stands last. Rule 3 reuses advance with a negative speed and turn factor -0.5 against 0.5 in
  // rule 2, so walking back turns by the same half but the other way. Step1Attack and Step2Attack
  // count as running below 0.2, RunAttackB below 0.5. The sound names are keys into horned_sounds:
  // RunAttackB, for instance, asks for "Growl" at frame 2 and "Slip" at frame 6, so a new name
  // here needs an entry there.
  return {
      /* 1 */ {{next({"Stand1A", "Stand2A", "EatA", "EatC"})}, brake(0.25f), {}},
      /* 2 */ {{current({"Walk", "WalkGrowl", "Step1", "Step2", "Step2ToWalk", "Step2ToEatA", "Step2ToEatC",
                         "Step1ToStand2C"})},
               advance(0.05f, 0.25f, 0.5f),
               {on("WalkGrowl", {{"Growl", 1}, {"Step", 6}, {"Step", 13}}), on("Walk", {{"Step", 6}, {"Step", 13}}),
                always({{"Step", 9}})}},
      /* 3 */ {{current({"Walk-", "WalkGrowl-", "Step1-", "Step2-", "Step1ToWalk-", "Step2-ToSit", "Step1-ToStand1C",
                         "Step1-ToStand1D"})},
               advance(-0.05f, 0.1f, -0.5f),
               {on("WalkGrowl-", {{"Growl", 1}, {"Step", 4}, {"Step", 11}}), on("Walk-", {{"Step", 4}, {"Step", 11}}),
                always({{"Step", 9}})}},
      /* 4 */ {{either({"Strafe1+", "Strafe2+"})},
               sidestep_left(0.001f, 0.1f, 0.5f),
               {always({{"Step", 5}, {"Step", 12}})}},
      /* 5 */ {{either({"Strafe1-", "Strafe2-"})},
               sidestep_right(0.001f, 0.1f, 0.5f),
               {always({{"Step", 5}, {"Step", 12}})}},
      /* 6 */ {{either("Run"), current({"RunGrowl", "Step2ToRun", "RunAttackA"}),
                current({"Step1Attack", "Step2Attack"}).below(0.2f), current("RunAttackB").below(0.5f)},
               advance(0.4f, 0.1f),
               {on(either("Run"), {{"Step", 3}, {"Step", 6}}), on("Step2ToRun", {{"Step", 3}, {"Step", 6}}),
                on({"RunGrowl", "RunAttackA", "Step1Attack", "Step2Attack"}, {{"Growl", 2}, {"Step", 3}, {"Step", 6}}),
                on("RunAttackB", {{"Growl", 2}, {"Slip", 6}})}},
      /* 7 */ {{},
               rest(0.1f),
               {on("EatA", {{"Chew", 10}}), on("EatB", {{"Chew", 1}, {"Chew", 4}, {"Chew", 8}, {"Chew", 12}}),
                on("SleepLoop", {{"Sleep", 2}}), on("SitGrowl", {{"Growl", 2}}),
                on({"Stand1B", "Stand2B"}, {{"Growl", 2}, {"Slip", 3}}),
                on("Stand1C", {{"Growl", 2}, {"Step", 5}, {"Step", 6}, {"Sniff", 9}}),
                on("Stand1D", {{"Sniff", 1}, {"Growl", 4}, {"Step", 9}, {"Step", 11}}), on("Stand2C", {{"Sniff", 1}}),
                on({"Stand1Attack", "Stand2Attack"}, {{"Growl", 2}, {"Step", 5}, {"Step", 6}}),
                reviving({"Rise1", "Rise2"}, {{"Growl", 3}}), dying("Die1", {{"Growl", 2}, {"Die", 12}}),
                dying("Die2", {{"Growl", 2}, {"Die", 10}})}},
  };
}

// Each species holds its own vector, built by a separate call. The contents are equal, so a value
// meant for one species needs a parameter on horned_chain, as the other families have.
const std::vector<MotionRule> styra_chain = horned_chain();
const std::vector<MotionRule> tric_chain = horned_chain();

// =======================================================================================
// Sounds
// =======================================================================================

// As proto_cs (creatures/family/dime_pachy_proto.cpp), with the species' own growls.
SoundTable horned_sounds(ClipRule growl) {
  // These entries answer the sound names requested in horned_chain. "Slip" pairs its own clip on
  // land with the large splash in water. "Sleep" reuses the Idleherb clip at pitch 1.5 to 1.75 and
  // "Sniff" plays Sniff2 at 1.2 to 1.5, and die_event gets a pair of values that the other
  // families leave out. The growl rule is taken by value and moved into the last entry, so nothing
  // after that entry may read it.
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

// The four names must agree with the count 4 in styra_roster; a fifth growl means raising that
// count as well.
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
                    .posing = &horned_posing, .controller = &horned_controller};
// Only the roster, chain and sounds are tric_cs's own. Control, posing and controller are pointers
// to the tables styra_cs uses, so an edit to one of those changes both species.
const Species tric{.roster = &tric_roster, .control = &horned_control, .chain = &tric_chain, .sounds = &tric_sounds,
                   .posing = &horned_posing, .controller = &horned_controller};

// The size is spelled out in the type. Raising it without adding an entry would still compile and
// leave a null pointer at the end, so change both together.
const std::array<const Species*, 2> kFamily = {&styra, &tric};

}  // namespace

// The span views kFamily without copying it and stays valid until static objects are destroyed.
// The rosters, chains and sound tables behind the pointers are filled during static
// initialisation, so a caller that runs earlier, such as another source file's global initialiser,
// could find them still empty.
std::span<const Species* const> horned_family() { return kFamily; }

}  // namespace creatures
