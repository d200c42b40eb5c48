// Tail-swinging armoured species: kent_cs, steg_cs, anky_cs.
#include <array>

#include "creatures/family/families.h"

namespace creatures {
namespace {

using namespace family_tables;

// =======================================================================================
// Roster
// =======================================================================================


const Roster kent_roster{"kent_cs", "Kent", bone_list({{Spine0, Spine2}, {Neck0, Neck3}, Head, {Tail0, Tail8}}),
                         TailType::Pelvis, 4, kWalkerPose,
                         clip_list({"Medstep", "Medsplash", "Sniff2", "Chew", "Largestep", "Largesplash", "Idleherb"},
                                   "Kent", 3)};
// Equal to kent_roster except for the names, which is what lets the two share plated_posing and
// its nine tail bones.
const Roster steg_roster{"steg_cs", "Steg", bone_list({{Spine0, Spine2}, {Neck0, Neck3}, Head, {Tail0, Tail8}}),
                         TailType::Pelvis, 4, kWalkerPose,
                         clip_list({"Medstep", "Medsplash", "Sniff2", "Chew", "Largestep", "Largesplash", "Idleherb"},
                                   "Steg", 3)};
// The tail ends at Tail5, so this species cannot use plated_posing, whose tail bend runs to Tail8.
// It also lists Sniff1 in place of Sniff2 and four growls in place of three; anky_sounds has to
// follow both.
const Roster anky_roster{"anky_cs", "Anky", bone_list({{Spine0, Spine2}, {Neck0, Neck3}, Head, {Tail0, Tail5}}),
                         TailType::Pelvis, 4, kWalkerPose,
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
// Generated controller
// =======================================================================================

// The states the generated controller plays for the keys and number keys above.
const ControllerStates tailswing_controller{
    .keys = {{A, {"Strafe1+"}}, {D, {"Strafe1-"}}, {Shift | W, {"Run"}}, {Space | W, {"Step1"}},
             {Space | S, {"Step1-"}}, {W, {"Walk"}}, {S, {"Walk-"}}, {Space, {"Stand1ToAttackA"}},
             {Ctrl, {"Stand1ToAttackB"}}},
    .stand = {"Stand1A"},
    .second_stance = {"Stand2A"},
    .idles = {"Stand1B", "Stand1C", "Stand2A", "Stand2B", "Stand2C"},
    .second_stance_idles = {"Stand2B", "Stand2C"},
    .activities = kMealSitSleep,
};

// =======================================================================================
// Motion chain
// =======================================================================================

// The chain of kent_cs; its backward walk turns the same way as its forward walk.
// The other members differ only in these values.
struct TailswingTraits {
  // Also the speed of the Step states and of the moves from Step2 into eating or standing, since
  // rule 2 treats them all as walking.
  float walk;         // rule 2
  // The sign is what sends the animal backward, because rule 3 calls advance and not retreat. A
  // positive value would move it forward during "Walk-".
  float back;         // rule 3, negative
  float run;          // rule 6
  // Positive for both sides: sidestep_left and sidestep_right supply the direction.
  float strafe;       // rules 4 and 5
  float strafe_turn;  // turn factor of the sidesteps
  // Requests for the SitGrowl state. The second one differs by species: "Step" at frame 8 for
  // kent_cs and steg_cs, "Hit" at frame 8 for anky_cs.
  std::vector<SoundRequest> sit_growl;
  // Requests for AttackLoopGrowl; anky_cs adds a "Hit" at frame 5 to the growl. "Hit" may be used
  // only where the species' sound table has that entry.
  std::vector<SoundRequest> attack_loop_growl;
};

// The two request lists are named objects inside a const reference, so they are copied into the
// rules and the caller's traits can be temporary.
std::vector<MotionRule> tailswing_chain(const TailswingTraits& p) {
  // Rule 7 is the one that the other families lack. It gives the two attack states reached with
  // Space and Ctrl to swing, with "Growl" at frame 2 and "Sniff" at frame 4, and it must come
  // before rule 8, which has no condition and would treat them as rest. AttackC makes the same two
  // sounds but stays in rule 8, so it does not swing. Rule 3 passes 1 as the turn factor to keep
  // the turn of the forward walk. Walk and "Walk-" step at frames 5 and 12, the other states of
  // rules 2 and 3 once, at frame 9.
  return {
      /* 1 */ {{either({"Stand1A", "Stand2A"})}, brake(0.1f), {}},
      /* 2 */ {{current({"Walk", "WalkGrowl", "Step1", "Step2", "Step2ToWalk", "Step2ToEatA", "Step2ToEatC",
                         "Step2ToStand1C"})},
               advance(p.walk, 0.1f),
               {on("WalkGrowl", {{"Growl", 1}, {"Step", 5}, {"Step", 12}}), on("Walk", {{"Step", 5}, {"Step", 12}}),
                always({{"Step", 9}})}},
      /* 3 */ {{current({"Step1-", "Step2-", "Step1ToWalk-", "Walk-", "Step2-ToSit", "Step2-ToStand2C"})},
               advance(p.back, 0.1f, 1),
               {on("Walk-", {{"Step", 5}, {"Step", 12}}), always({{"Step", 9}})}},
      /* 4 */ {{current({"Strafe1+", "Strafe2-"})},
               sidestep_left(p.strafe, 0.1f, p.strafe_turn),
               {always({{"Step", 5}, {"Step", 12}})}},
      /* 5 */ {{current({"Strafe1-", "Strafe2+"})},
               sidestep_right(p.strafe, 0.1f, p.strafe_turn),
               {always({{"Step", 5}, {"Step", 12}})}},
      /* 6 */ {{current({"Run", "Step2ToRun", "RunGrowl"})},
               advance(p.run, 0.1f),
               {on("RunGrowl", {{"Growl", 2}, {"Step", 5}, {"Step", 12}}), always({{"Step", 5}, {"Step", 12}})}},
      /* 7 */ {{either({"Stand1ToAttackA", "Stand1ToAttackB"})}, swing(), {always({{"Growl", 2}, {"Sniff", 4}})}},
      /* 8 */ {{},
               rest(0.1f),
               {on("EatA", {{"Chew", 10}}), on("EatB", {{"Chew", 1}, {"Chew", 4}, {"Chew", 8}, {"Chew", 12}}),
                on("SleepLoop", {{"Sleep", 2}}), on("SitGrowl", p.sit_growl),
                on("AttackC", {{"Growl", 2}, {"Sniff", 4}}), on("AttackLoopGrowl", p.attack_loop_growl),
                on("Stand2ToAttack", {{"Step", 5}}), on("AttackToStand2", {{"Step", 11}}),
                on({"Stand1B", "Stand1C", "Stand2B"}, {{"Growl", 2}}), on("Stand2C", {{"Sniff", 2}}),
                reviving({"Rise1", "Rise2"}, {{"Growl", 3}}), dying("Die1", {{"Growl", 2}, {"Die", 12}}),
                dying("Die2", {{"Growl", 2}, {"Die", 10}})}},
  };
}

// Forward and backward speeds are equal in size here, and running at 0.2 is four times the walk.
// Neither request list contains "Hit", so tailswing_sounds is enough for this chain.
const std::vector<MotionRule> kent_chain = tailswing_chain({.walk = 0.05f, .back = -0.05f, .run = 0.2f,
                                                            .strafe = 0.001f, .strafe_turn = 1,
                                                            .sit_growl = {{"Growl", 2}, {"Step", 8}},
                                                            .attack_loop_growl = {{"Growl", 2}}});
// Walking at 0.06 is the single difference from kent_cs. The backward speed stays at -0.05, so
// steg_cs is a little slower going back than forward.
const std::vector<MotionRule> steg_chain = tailswing_chain({.walk = 0.06f, .back = -0.05f, .run = 0.2f,
                                                            .strafe = 0.001f, .strafe_turn = 1,
                                                            .sit_growl = {{"Growl", 2}, {"Step", 8}},
                                                            .attack_loop_growl = {{"Growl", 2}}});
// Every trait differs from kent_cs: the sidestep is ten times as fast, 0.01 against 0.001, but
// turns by half. Both request lists contain "Hit", which ties this chain to anky_sounds.
const std::vector<MotionRule> anky_chain = tailswing_chain({.walk = 0.085f, .back = -0.085f, .run = 0.25f,
                                                            .strafe = 0.01f, .strafe_turn = 0.5f,
                                                            .sit_growl = {{"Growl", 2}, {"Hit", 8}},
                                                            .attack_loop_growl = {{"Growl", 2}, {"Hit", 5}}});

// =======================================================================================
// Sounds
// =======================================================================================

SoundTable tailswing_sounds(ClipRule growl) {
  // Has no "Hit" entry, as the two species that use it never request one. If "Hit" is put into the
  // traits of kent_cs or steg_cs, it must be added here too. "Sniff" also sounds during the tail
  // swing, at frame 4 of rule 7, so changing its clip or its 0.5 alters the attack as well as
  // Stand2C.
  return {
      step_event("Medstep", "Medsplash", 0.3f, 0.6f),
      die_event("Largestep", "Largesplash"),
      event("Sniff", clip("Sniff2"), 0.5f),
      event("Chew", clip("Chew"), 0.1f),
      event("Sleep", clip("Idleherb"), 0.25f),
      event("Growl", std::move(growl)),
  };
}

// Three names for the count of 3 in kent_roster.
const SoundTable kent_sounds = tailswing_sounds(one_of({"Kent1", "Kent2", "Kent3"}));
const SoundTable steg_sounds = tailswing_sounds(one_of({"Steg1", "Steg2", "Steg3"}));
// Written out in full because it adds "Hit" and plays Sniff1, the clip its roster lists, where the
// shared function plays Sniff2. The step, death, chew and sleep entries repeat the values of
// tailswing_sounds, so a change meant for the whole family has to be made in both places.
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

// Lists the dying, reviving and sitting states along with SleepLoop. "Rise1" and "Rise2" belong
// here because rule 8 of the chain marks them as reviving. The attack states are not listed. Both
// posing tables below read this vector, so it must come first.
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

// Neck, head and spine bend as in plated_posing, and R is negated in both, unlike in
// horned_posing. The differences are the tail, which stops at Tail5 to fit anky_roster, and the
// first shaping value, 25 instead of 30. If the roster's tail changes, this range has to change
// with it.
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
                   .posing = &plated_posing, .controller = &tailswing_controller};
// Shares its posing with kent_cs, so tuning plated_posing for one moves the other too.
const Species steg{.roster = &steg_roster, .control = &tailswing_control, .chain = &steg_chain, .sounds = &steg_sounds,
                   .posing = &plated_posing, .controller = &tailswing_controller};
// Its roster, chain, sounds and posing depend on each other through the short tail, the "Hit"
// requests and Sniff1, so none of the four can be replaced by a kent_cs table alone.
const Species anky{.roster = &anky_roster, .control = &tailswing_control, .chain = &anky_chain, .sounds = &anky_sounds,
                   .posing = &anky_posing, .controller = &tailswing_controller};

// Holds addresses and not copies, so each row keeps a single instance that every reader of the
// family sees.
const std::array<const Species*, 3> kFamily = {&kent, &steg, &anky};

}  // namespace

// The conversion from array to span takes the length from the array type, so a new species changes
// nothing here. As with the tables above, the result is meant for use once static initialisation
// has finished.
std::span<const Species* const> tailswing_family() { return kFamily; }

}  // namespace creatures
