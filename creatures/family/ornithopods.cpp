// Rearing ornithopods: igua_cs, oura_cs, para_cs.
#include <array>

#include "creatures/family/families.h"

namespace creatures {
namespace {

using namespace family_tables;

// =======================================================================================
// Roster
// =======================================================================================

const std::vector<Bone> kOrnithopodBones = bone_list({{Spine0, Spine2}, {Neck0, Neck3}, Head, {Tail0, Tail8}});

// The pose inputs are written out because the species differ in them. SpineRoll has to be present
// since igua_posing uses R with RollRule::FromClamped. The 3 matches the growls Igua1 to Igua3.
const Roster igua_roster{"igua_cs", "Igua", kOrnithopodBones, TailType::Pelvis, 4,
                         {SpineYaw, SpinePitch, SpineRoll, Balance, Ang, VelZ},
                         clip_list({"Medstep", "Medsplash", "Chew", "Largestep", "Largesplash", "Sniff2", "Idleherb"},
                                   "Igua", 3)};
// oura_cs has no spineRoll.
const Roster oura_roster{"oura_cs", "Oura", kOrnithopodBones, TailType::Pelvis, 4,
                         {SpineYaw, SpinePitch, Balance, Ang, VelZ},
                         clip_list({"Medstep", "Medsplash", "Chew", "Largestep", "Largesplash", "Sniff2", "Idleherb"},
                                   "Oura", 3)};
// The 4 covers two uses: para_sounds takes Para1 and Para2 as growls and Para3 and Para4 as calls.
// SpineRoll is listed because para_posing takes over the igua_cs bends, which contain R.
const Roster para_roster{"para_cs", "Para", kOrnithopodBones, TailType::Pelvis, 4,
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
// Generated controller
// =======================================================================================

// The states the generated controller plays for the keys and number keys above.
const ControllerStates ornithopod_controller{
    .keys = {{A, {"Strafe1+"}}, {D, {"Strafe1-"}}, {Shift | W, {"Run"}}, {Space | W, {"Step1"}},
             {Space | S, {"Step1-"}}, {W, {"Walk"}}, {S, {"Walk-"}}},
    .stand = {"Stand1A"},
    .idles = {"Stand1B", "Stand1C", "Stand1D", "Stand2B", "Stand2C"},
    .second_stance_idles = {"Stand2B", "Stand2C"},
    .activities = kMealSitSleep,
};

// =======================================================================================
// Motion chain
// =======================================================================================

// The chain of igua_cs; oura_cs is identical and para_cs calls where the others growl.
std::vector<MotionRule> ornithopod_chain(const char* call) {
  // The call argument replaces "Growl" in WalkGrowl at frame 1 and in Stand1C, Stand2C and
  // Rise1Growl at frame 2; other growls, such as those in RunGrowl and Rise2, stay "Growl" for
  // every species. Steps and rises count as walking below 0.8, and from there on they no longer
  // match rule 2 or 3. Rules 4 and 5 pair opposite signs, "Strafe1+" with "Strafe2-", because the
  // sidesteps of the second stance are named the other way round. Rule 7, without a condition,
  // handles the rest and must stay last.
  return {
      /* 1 */ {{next({"Stand1A", "Rise1Stand", "Rise2Stand"})}, brake(0.1f), {}},
      /* 2 */ {{current({"Walk", "WalkGrowl", "Step2ToWalk"}),
                current({"Step1", "Step2", "Rise1Step+", "Rise2Step+", "Step2ToEatA", "Step2ToEatC"}).below(0.8f)},
               advance(0.05f, 0.1f),
               {on("WalkGrowl", {{call, 1}, {"Step", 5}, {"Step", 12}}), on("Walk", {{"Step", 5}, {"Step", 12}}),
                always({{"Step", 9}})}},
      /* 3 */ {{current({"Walk-", "Step1ToWalk-", "Step1ToStand1D", "Step2-ToSit"}),
                current({"Rise1Step-", "Rise2Step-", "Step1-", "Step2-"}).below(0.8f)},
               retreat(-0.05f, 0.1f),
               {on("Walk-", {{"Step", 5}, {"Step", 12}}), always({{"Step", 9}})}},
      /* 4 */ {{either({"Strafe1+", "Strafe2-"})}, sidestep_left(0.001f, 0.1f), {always({{"Step", 5}, {"Step", 12}})}},
      /* 5 */ {{either({"Strafe1-", "Strafe2+"})}, sidestep_right(0.001f, 0.1f), {always({{"Step", 5}, {"Step", 12}})}},
      /* 6 */ {{either("Run"), current({"Step2ToRun", "RunGrowl"})},
               advance(0.4f, 0.1f),
               {on("RunGrowl", {{"Growl", 2}, {"Step", 5}, {"Step", 12}}), always({{"Step", 5}, {"Step", 12}})}},
      /* 7 */ {{},
               rest(0.1f),
               {on("EatA", {{"Chew", 10}}), on("EatB", {{"Chew", 1}, {"Chew", 4}, {"Chew", 8}, {"Chew", 12}}),
                on("SleepLoop", {{"Sleep", 2}}),
                on({"SitGrowl", "Stand1B", "Stand2B", "Rise1", "Rise2", "Rise2Growl"}, {{"Growl", 2}}),
                on({"Stand1C", "Stand2C", "Rise1Growl"}, {{call, 2}}), on("Stand1D", {{"Sniff", 2}}),
                on({"Rise1-", "Rise2-"}, {{"Hit", 7}}), reviving({"Die1-", "Die2-"}, {{"Growl", 3}}),
                dying("Die1", {{"Growl", 2}, {"Die", 12}}), dying("Die2", {{"Growl", 2}, {"Die", 10}})}},
  };
}

// Passing "Growl" makes the replaceable requests the same as the fixed ones, so this chain needs
// no "Call" sound.
const std::vector<MotionRule> igua_chain = ornithopod_chain("Growl");
const std::vector<MotionRule> oura_chain = ornithopod_chain("Growl");
// From here on para_cs depends on a "Call" entry in its sound table: Stand1C, for example, asks
// for "Call" at frame 2. para_sounds supplies it.
const std::vector<MotionRule> para_chain = ornithopod_chain("Call");

// =======================================================================================
// Sounds
// =======================================================================================

SoundTable ornithopod_sounds(ClipRule growl) {
  // Covers the requests of igua_cs and oura_cs completely, and those of para_cs except "Call".
  // "Hit", requested at frame 7 of "Rise1-" and "Rise2-", is a plain sound here: unlike the
  // long-necked version it does not set the body dead, so coming down from a rear leaves the
  // animal alive.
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

// All three clips go into one pool, so the growls of walking, sitting and dying draw on the same
// names.
const SoundTable igua_sounds = ornithopod_sounds(one_of({"Igua1", "Igua2", "Igua3"}));
const SoundTable oura_sounds = ornithopod_sounds(one_of({"Oura1", "Oura2", "Oura3"}));
// Built in a lambda so that an entry can be added to the shared table before the result becomes
// const.
const SoundTable para_sounds = [] {
  // Two growls only, because Para3 and Para4 are kept for the call. Adding them here would let a
  // call be heard where the chain asks for a growl.
  SoundTable t = ornithopod_sounds(one_of({"Para1", "Para2"}));
  // Without this entry the "Call" requests in para_chain would have no sound to refer to. The name
  // must match the string passed to ornithopod_chain letter for letter.
  t.push_back(event("Call", one_of({"Para3", "Para4"})));
  return t;
}();

// =======================================================================================
// Posing
// =======================================================================================

using namespace bend_terms;

// "Rise1" and "Rise2" are absent on purpose of their role here: in this family they are rearing
// states that growl, and getting up from death is "Die1-" and "Die2-", which are listed. The
// armoured and horned species use "Rise1" and "Rise2" for reviving, so the lists cannot be swapped
// between families.
const std::vector<std::string> kOrnithopodResting = {"Die1",     "Die2",    "Die1-",    "Die2-",    "Sitting+",
                                                     "Sitting-", "SitLoop", "SitGrowl", "SleepLoop"};

// Neck and head mix the inputs across axes: R is added to the first and third component, while Y
// is in the second and third. With P = 10, R = 2, Y = 4 and B = 1 each of these bones gets 12, -4
// and -1. The spine takes B and the tail -B, so the two bend in opposite directions. The same
// bends serve para_cs.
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

// Takes its bends from igua_posing, which must therefore be initialised first; placed above it,
// this table would read an empty list. A change to the igua_cs bends reaches para_cs as well. What
// sets the two apart is the shaping, with 20 and 15 where igua_cs has 30 and 20.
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
                   .posing = &igua_posing, .controller = &ornithopod_controller};
// oura_cs needs its own posing table to go with its roster: one lists no SpineRoll and the other
// uses RollRule::None and no R. Pointing this row at igua_posing would bring in bends that depend
// on a roll the roster lacks.
const Species oura{.roster = &oura_roster, .control = &ornithopod_control, .chain = &oura_chain, .sounds = &oura_sounds,
                   .posing = &oura_posing, .controller = &ornithopod_controller};
// Control and controller are common to all three species, so a state renamed in either must exist
// for igua_cs and oura_cs too.
const Species para{.roster = &para_roster, .control = &ornithopod_control, .chain = &para_chain, .sounds = &para_sounds,
                   .posing = &para_posing, .controller = &ornithopod_controller};

// Three entries for a size of three; a missing one would be filled with a null pointer and not
// reported by the compiler.
const std::array<const Species*, 3> kFamily = {&igua, &oura, &para};

}  // namespace

// Hands out a view of static storage, so callers neither own nor free anything. The elements are
// const pointers to const rows, which keeps the shared tables read-only for them.
std::span<const Species* const> ornithopods_family() { return kFamily; }

}  // namespace creatures
