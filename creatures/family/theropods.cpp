// Large theropods: carn_cs, bary_cs, rex_cs, spino_cs.
#include <array>

#include "creatures/family/families.h"

namespace creatures {
namespace {

using namespace family_tables;

// =======================================================================================
// Roster
// =======================================================================================

const std::vector<Bone> kTheropodBones = bone_list({{Spine0, Spine2}, {Neck0, Neck2}, Head, {Tail1, Tail6}});

// The eight clips named here are the ones carn_sounds refers to, and the prefix "Carn" with 4 goes
// with its Carn1 to Carn4. When a sound event is given another clip, keep this list in step with
// it.
const Roster carn_roster{"carn_cs", "Carn", kTheropodBones, TailType::Root, 3, kWalkerPose,
                         clip_list({"Medstep", "Medsplash", "Largestep", "Largesplash", "Idlecarn", "Bite", "Swallow",
                                    "Sniff1"},
                                   "Carn", 4)};
// Differs from carn_roster only in the names and the clip prefix; bones, tail type and walker pose
// are the same, which lets both species use one posing table.
const Roster bary_roster{"bary_cs", "Bary", kTheropodBones, TailType::Root, 3, kWalkerPose,
                         clip_list({"Medstep", "Medsplash", "Largestep", "Largesplash", "Idlecarn", "Bite", "Swallow",
                                    "Sniff1"},
                                   "Bary", 4)};
// The count is 5 here because rex_sounds also uses Rex5 as a growl. There is no Medstep or
// Medsplash: the footstep uses Bigstep, and Largesplash serves both footstep and death.
const Roster rex_roster{"rex_cs", "Rex", kTheropodBones, TailType::Root, 3, kWalkerPose,
                        clip_list({"Bigstep", "Largesplash", "Largestep", "Idlecarn", "Bite", "Swallow", "Sniff1"}, "Rex", 5)};
// Has the same step and splash clips as rex_roster, but a count of 4, since spino_sounds goes no
// further than Spino4.
const Roster spino_roster{"spino_cs", "Spino", kTheropodBones, TailType::Root, 3, kWalkerPose,
                          clip_list({"Bigstep", "Largesplash", "Largestep", "Idlecarn", "Carngrowl1", "Carngrowl2", "Bite",
                                     "Swallow", "Sniff1"},
                                    "Spino", 4)};

// =======================================================================================
// Player control
// =======================================================================================

const Control theropod_control{
    .state_rules = {{Space, 2}, {Shift | W, 3}, {W, 1}, {S, -2}, {A, 10}, {D, -10}},
    .turn = 2, .turn_rate = 0.05f, .settle_rate = 0.05f,
    .left_button = LeftButton::AttackBool,
    .idle_keys = idle_keys(8), .idle_aliases = {{AliasKey::E, 1}}, .keeps_idle_100 = false,
    .steering_excluded = {"EatA", "EatB", "EatC", "Die1", "Die2", "SleepLoop", "Stand2B", "Stand2D"},
};

// =======================================================================================
// Generated controller
// =======================================================================================

// The states the generated controller plays for the keys and number keys above.
const ControllerStates theropod_controller{
    .keys = {{A, {"Strafe1+"}}, {D, {"Strafe1-"}}, {Shift | W, {"Run"}}, {W, {"Walk"}}, {S, {"Step1-"}}, {Space, {}}},
    .stand = {"Stand1A"},
    .second_stance = {"Stand2A"},
    .idles = {"Stand1B", "Stand1C", "Stand2A", "Stand2B", "Stand2C", "Stand2D"},
    .second_stance_idles = {"Stand2B", "Stand2C", "Stand2D"},
    .activities = {.eat = {"EatA"},
                   .eat_more = {"EatB", "EatC"},
                   .fall_asleep = {"Stand2ToSleep"},
                   .sleep = {"SleepLoop"},
                   .wake_up = {"SleepToStand2"}},
};

// =======================================================================================
// Motion chain
// =======================================================================================

// The chain of carn_cs; the other members differ only in these values.
struct TheropodPace {
  // First argument of advance for walking, and for the early part of the transitions that end in a
  // stand or a meal; the second argument is 0.1 for every member.
  float walk;             // rule 2
  // Also drives the early part of "Step1Attack" and "Step2Attack", so raising it lengthens those
  // lunges as well as the run.
  float run;              // rule 4
  // Falls between the two "Step" events of rule 7, at frames 6 and 13, in the values used below.
  int stand_attack_bite;  // frame of "Bite" in "Stand1Attack" and "Stand2Attack"
};

// Rules run from particular states to the general case: rule 7 has no condition, so it has to stay
// last as the fallback, for example for "Stand1Attack". One-shot transitions are split by progress
// at 0.6. "WalkToStand2" at 0.3 matches rule 2 and advances at p.walk; at 0.8 it matches rule 1
// and brakes. "Step1Attack" is split the same way between rules 4 and 1, so its "Bite" at frame 5
// is listed with the early part and its "Step" at frame 9 with the late one. Change the 0.6 in
// rules 1, 2 and 4 together, or a transition gets a gap or an overlap.
std::vector<MotionRule> theropod_chain(const TheropodPace& p) {
  return {
      /* 1 */ {{either({"Stand1A", "Stand2A"}),
                current({"WalkToStand2", "RunToStand1", "Step1+", "Step2+", "Step2ToStand1C", "Step2ToEatA",
                         "Step2ToEatC", "Step1Attack", "Step2Attack"})
                    .above(0.6f)},
               brake(0.5f),
               {on(current({"Step1Attack", "Step2Attack"}).above(0.6f), {{"Step", 9}})}},
      /* 2 */ {{current({"Walk", "WalkGrowl", "Stand1ToWalk", "Stand2ToWalk"}),
                current({"WalkToStand2", "RunToStand1", "Step1+", "Step2+", "Step2ToStand1C", "Step2ToEatA",
                         "Step2ToEatC"})
                    .below(0.6f)},
               advance(p.walk, 0.1f),
               {on("WalkGrowl", {{"Growl", 1}, {"Step", 6}, {"Step", 13}}), on("Walk", {{"Step", 6}, {"Step", 13}}),
                on("Stand2ToWalk", {{"Step", 13}}), always({{"Step", 8}, {"Step", 13}})}},
      /* 3 */ {{current({"Step1-", "Step2-", "Step1ToStand2B", "Step1ToStand2D", "Step1ToSleep"}).above(0.4f)},
               retreat(-0.3f, 0.1f),
               {always({{"Step", 12}})}},
      /* 4 */ {{current({"Run", "RunGrowl", "RunAttackA", "RunAttackB", "WalkAttackA", "WalkAttackB", "Stand1ToRun",
                         "Stand2ToRun"}),
                current({"Step1Attack", "Step2Attack"}).below(0.6f)},
               advance(p.run, 0.1f),
               {on("RunGrowl", {{"Growl", 1}, {"Step", 6}, {"Step", 13}}), on("Run", {{"Step", 6}, {"Step", 13}}),
                on({"Stand1ToRun", "Stand2ToRun"}, {{"Step", 8}}),
                on({"Step1Attack", "Step2Attack"}, {{"Atk", 2}, {"Bite", 5}}),
                always({{"Atk", 2}, {"Step", 6}, {"Bite", 10}, {"Step", 13}})}},
      /* 5 */ {{current({"Strafe1+", "Strafe2-"})}, sidestep_left(0.01f, 0.1f), {always({{"Step", 6}, {"Step", 13}})}},
      /* 6 */ {{current({"Strafe1-", "Strafe2+"})}, sidestep_right(0.01f, 0.1f), {always({{"Step", 6}, {"Step", 13}})}},
      /* 7 */ {{},
               rest(0.1f),
               {on("EatA", {{"Eat", 4}}), on("SleepLoop", {{"Sleep", 2}}), on({"Stand1B", "Stand2C"}, {{"Growl", 1}}),
                on("Stand1C", {{"Sniff", 4}, {"Sniff", 7}, {"Sniff", 10}}),
                on("Stand2B", {{"Bite", 4}, {"Bite", 6}, {"Bite", 8}}), on("Stand2D", {{"Sniff", 1}}),
                on({"Stand1Attack", "Stand2Attack"}, {{"Step", 6}, {"Bite", p.stand_attack_bite}, {"Step", 13}}),
                reviving({"Rise1", "Rise2"}, {{"Growl", 3}}), dying("Die1", {{"Atk", 1}, {"Die", 12}}),
                dying("Die2", {{"Atk", 1}, {"Die", 10}})}},
  };
}

// Rule 2 advances with 0.3 and rule 4 with 0.5; a standing attack has its events at frames 6
// (step), 7 (bite) and 13 (step).
const std::vector<MotionRule> carn_chain = theropod_chain({.walk = 0.3f, .run = 0.5f, .stand_attack_bite = 7});
// Same paces as carn_chain; only the standing bite comes one frame later, at 8.
const std::vector<MotionRule> bary_chain = theropod_chain({.walk = 0.3f, .run = 0.5f, .stand_attack_bite = 8});
// The quicker pair of paces: 0.35 against 0.3 walking and 0.6 against 0.5 running, with the bite
// at frame 7 as in carn_chain.
const std::vector<MotionRule> rex_chain = theropod_chain({.walk = 0.35f, .run = 0.6f, .stand_attack_bite = 7});
// Equal to rex_chain in value but a separate object, so tuning one species leaves the other as it
// is.
const std::vector<MotionRule> spino_chain = theropod_chain({.walk = 0.35f, .run = 0.6f, .stand_attack_bite = 7});

// =======================================================================================
// Sounds
// =======================================================================================

SoundTable theropod_sounds(SoundEvent step, ClipRule atk, ClipRule growl) {
  // Takes only what differs between members: the footstep, the attack voice and the growl voice.
  // The parameters are taken by value and moved, so each may be used just once in the body. The
  // event names must match those in theropod_chain, where a frame entry such as {"Bite", 10}
  // refers to the event by its name. The clips fixed here (Largestep, Largesplash, Bite, Swallow,
  // Sniff1, Idlecarn) are listed in all four rosters; a new member's roster needs them too.
  return {
      std::move(step),
      die_event("Largestep", "Largesplash"),
      event("Bite", clip("Bite"), 0.5f).with_pitch(0.75f, 1),
      event("Eat", clip("Swallow"), 0.1f),
      event("Sniff", clip("Sniff1"), 0.5f),
      event("Sleep", clip("Idlecarn"), 0.25f),
      event("Atk", std::move(atk)),
      event("Growl", std::move(growl)),
  };
}

// The voices are split by use: Carn3 and Carn4 for "Atk", which the chain places in attacks and at
// frame 1 of both deaths, Carn1 and Carn2 for "Growl", which it places in growling, idling and
// rising states.
const SoundTable carn_sounds = theropod_sounds(step_event("Medstep", "Medsplash", 0.5f, 0.75f),
                                               one_of({"Carn3", "Carn4"}), one_of({"Carn1", "Carn2"}));
// Footstep and voice split follow carn_sounds, with the Bary clips in place of the Carn ones.
const SoundTable bary_sounds = theropod_sounds(step_event("Medstep", "Medsplash", 0.5f, 0.75f),
                                               one_of({"Bary3", "Bary4"}), one_of({"Bary1", "Bary2"}));
// Growls draw on three clips, Rex1, Rex2 and Rex5, while attacks keep to 3 and 4 as in the other
// members.
const SoundTable rex_sounds = theropod_sounds(step_event("Bigstep", "Largesplash", 0.5f, 0.75f),
                                              one_of({"Rex3", "Rex4"}), one_of({"Rex1", "Rex2", "Rex5"}));
// Shares the heavier Bigstep footstep with rex_sounds but has two growl clips instead of three.
const SoundTable spino_sounds = theropod_sounds(step_event("Bigstep", "Largesplash", 0.5f, 0.75f),
                                                one_of({"Spino3", "Spino4"}), one_of({"Spino1", "Spino2"}));

// =======================================================================================
// Posing
// =======================================================================================

using namespace bend_terms;

// carn_cs, bary_cs, rex_cs, spino_cs
const PosingTable theropod_posing{
    .shaping = shaping(25, -12, 12, RollRule::FromUnclamped, 1 / 24.0f, 8, 0.05f),
    .bends = {bend({Spine0}, -P, 0, 0),
              bend({Spine1, Spine2}, -P, 0, -Y - B),
              bend({{Neck0, Neck2}, Head}, -P, R, -Y - B),
              bend({{Tail1, Tail6}}, 0, 0, B)},
    .resting_states = {"Die1", "Die2", "Rise1", "Rise2", "Stand2ToSleep", "SleepToStand2", "SleepLoop"},
    .ground = planted(),
    .mass_factor = 20,
};

// =======================================================================================
// Species rows
// =======================================================================================

const Species carn{.roster = &carn_roster, .control = &theropod_control, .chain = &carn_chain, .sounds = &carn_sounds,
                   .posing = &theropod_posing, .controller = &theropod_controller};
// Roster, chain and sounds are its own; control, posing and controller point to the same objects
// as in the other rows, so an edit to one of those changes all four species.
const Species bary{.roster = &bary_roster, .control = &theropod_control, .chain = &bary_chain, .sounds = &bary_sounds,
                   .posing = &theropod_posing, .controller = &theropod_controller};
// Mass comes from the shared posing table as scale times 20: at scale 1.5 it is 30, the same as
// for a carn_cs of that scale. A separate weight would need a separate PosingTable.
const Species rex{.roster = &rex_roster, .control = &theropod_control, .chain = &rex_chain, .sounds = &rex_sounds,
                  .posing = &theropod_posing, .controller = &theropod_controller};
// The shared shaping takes roll from the unclamped angles: a yaw of 30 and a pitch of 12 give a
// roll of 30 * 12 / 24 = 15, although the yaw itself is then cut to 25.
const Species spino{.roster = &spino_roster, .control = &theropod_control, .chain = &spino_chain,
                    .sounds = &spino_sounds, .posing = &theropod_posing, .controller = &theropod_controller};

// Keep the size equal to the number of rows: too many entries fail to compile, but too few leave
// null pointers at the end.
const std::array<const Species*, 4> kFamily = {&carn, &bary, &rex, &spino};

}  // namespace

// The span views an array with static storage, so it stays valid and the caller owns nothing. The
// tables behind the rows are filled during static initialisation; another file's static
// initialiser could read them too early.
std::span<const Species* const> theropods_family() { return kFamily; }

}  // namespace creatures
