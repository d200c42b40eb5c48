// Species with a chain of their own: dime_cs, pachy_cs, proto_cs.
#include <array>

#include "creatures/family/families.h"

namespace creatures {
namespace {

using namespace family_tables;

// =======================================================================================
// Roster
// =======================================================================================


const Roster dime_roster{"dime_cs", "Dime", bone_list({{Spine0, Spine3}, {Neck0, Neck2}, Head, {Tail0, Tail8}}),
                         TailType::Pelvis, 4, kWalkerPose,
                         clip_list({"Medstep", "Medsplash", "Sniff2", "Bite", "Swallow", "Largestep", "Largesplash",
                                    "Idlecarn"},
                                   "Dime", 4)};
// The bone ranges match the ones pachy_posing bends: Spine0 to Spine2, Neck0 to Neck2, Head and
// Tail1 to Tail6. The tail starts at Tail1, not Tail0 as in dime_cs and proto_cs, so both tables
// have to keep that start when either is edited. The five named clips, together with the "Pachy"
// prefix and its count of 4, cover what pachy_sounds asks for, "Pachy1" to "Pachy4" included.
const Roster pachy_roster{"pachy_cs", "Pachy",
                          bone_list({{Spine0, Spine2}, {Neck0, Neck2}, Head, {Tail1, Tail6}}), TailType::Root, 3, kWalkerPose,
                          clip_list({"Medstep", "Medsplash", "Sniff2", "Chew", "Idleherb"}, "Pachy", 4)};
// Neck0 to Neck3 gives one more neck bone than dime_cs has, and proto_posing bends the same range.
// "Slip" and "Largesplash" are both needed by the "Slip" event in proto_sounds, and "Largesplash"
// also serves its die event.
const Roster proto_roster{"proto_cs", "Proto",
                          bone_list({{Spine0, Spine2}, {Neck0, Neck3}, Head, {Tail0, Tail8}}), TailType::Pelvis, 4, kWalkerPose,
                          clip_list({"Medstep", "Medsplash", "Sniff2", "Chew", "Slip", "Largestep", "Largesplash",
                                     "Idleherb"},
                                    "Proto", 4)};

// =======================================================================================
// Player control
// =======================================================================================

// dime_cs steers its spine at twice the mouse movement.
const Control dime_control{
    .state_rules = {{Space | W, 2}, {Shift | W, 3}, {W, 1}, {Space | S, -2}, {S, -1}, {A, 10}, {D, -10}},
    .turn = 1.5f, .turn_rate = 0.05f, .settle_rate = 0.1f,
    .left_button = LeftButton::AttackBool,
    .idle_keys = idle_keys(7), .idle_aliases = {{AliasKey::E, 1}}, .keeps_idle_100 = false,
    .steering_excluded = {"EatA", "EatB", "EatC", "Die1", "Die2", "Stand2C", "Stand2ToSleep", "SleepLoop"},
    .yaw_factor = 2, .pitch_factor = 2,
};

// pachy_cs writes "Attack" as an integer 1 or 0.
const Control pachy_control{
    .state_rules = {{Shift | W, 2}, {W, 1}, {S, -1}, {A, 4}, {D, -4}},
    .turn = 2, .turn_rate = 0.05f, .settle_rate = 0.05f,
    .left_button = LeftButton::AttackInt,
    .idle_keys = idle_keys(7), .idle_aliases = {{AliasKey::E, 3}}, .keeps_idle_100 = false,
    .steering_excluded = {"EatC", "Die", "SleepLoop", "StandC"},
};

// Shift | W stands ahead of plain W because holding both keys satisfies either rule; with W first,
// the value 3 would give way to 1. The key combinations are the same five that proto_controller
// maps to states, so a key added here needs a state there too. yaw_factor and pitch_factor are
// left out and keep the defaults of Control, unlike in dime_control.
const Control proto_control{
    .state_rules = {{Shift | W, 3}, {W, 1}, {S, -1}, {A, 10}, {D, -10}},
    .turn = 2, .turn_rate = 0.05f, .settle_rate = 0.1f,
    .left_button = LeftButton::AttackBool,
    .idle_keys = idle_keys(8), .idle_aliases = {{AliasKey::E, 2}}, .keeps_idle_100 = false,
    .steering_excluded = {"StandB", "EatC", "SleepLoop", "Die"},
};

// =======================================================================================
// Generated controller
// =======================================================================================

// The states the generated controllers play for the keys and number keys above.
const ControllerStates dime_controller{
    .keys = {{A, {"Strafe1+"}}, {D, {"Strafe1-"}}, {Shift | W, {"Run"}}, {Space | W, {"Step1"}},
             {Space | S, {"Step1-"}}, {W, {"Walk"}}, {S, {"Step1-"}}},
    .stand = {"Stand1A"},
    .second_stance = {"Stand2A"},
    .idles = {"Stand1B", "Stand1C", "Stand2A", "Stand2B", "Stand2C"},
    .second_stance_idles = {"Stand2B", "Stand2C"},
    .activities = {.eat = {"EatA"},
                   .eat_more = {"EatB", "EatC"},
                   .fall_asleep = {"Stand2ToSleep"},
                   .sleep = {"SleepLoop"},
                   .wake_up = {"Stand2ToSleep-"}},
};

// The state names have to be spelled as in pachy_chain, because the chain picks its rule by name.
// A plays "Strafe+", which rule 5 moves with sidestep_left; D plays "Strafe-", which rule 6 moves
// with sidestep_right. The idles have no rule of their own and fall through to rule 7, where
// "StandB" and "StandD" ask for "Growl" and "StandC" for "Sniff". There is one stance, so the
// second_stance fields stay at their defaults.
const ControllerStates pachy_controller{
    .keys = {{A, {"Strafe+"}}, {D, {"Strafe-"}}, {Shift | W, {"Run"}}, {W, {"Walk"}}, {S, {"Walk-"}}},
    .stand = {"StandA"},
    .idles = {"StandB", "StandC", "StandD"},
    .activities = {.eat = {"EatA"},
                   .eat_more = {"EatB", "EatC"},
                   .fall_asleep = {"StandToSleep"},
                   .sleep = {"SleepLoop"}},
};

// The activities come from the shared kMealSitSleep, so editing that constant changes this species
// along with any other that uses it. It is an inline variable defined ahead of this one through
// the header, which guarantees that it is initialised before it is read here. Its sit states need
// no motion rule: they drop to rule 7 of proto_chain, where "SitGrowl" asks for its growl.
const ControllerStates proto_controller{
    .keys = {{A, {"Strafe+"}}, {D, {"Strafe-"}}, {Shift | W, {"Run"}}, {W, {"Walk"}}, {S, {"Walk-"}}},
    .stand = {"StandA"},
    .idles = {"StandB", "StandC", "StandD", "StandE"},
    .activities = kMealSitSleep,
};

// =======================================================================================
// Motion chain
// =======================================================================================

const std::vector<MotionRule> dime_chain = {
    /* 1 */ {{either({"Stand1A", "Stand2A"})}, brake(0.2f), {}},
    /* 2 */ {{either("Walk"), current("WalkGrowl"),
              either({"Step1", "Step2", "Stand2ToWalk", "Step2ToStand1C", "StepAttack1", "StepAttack2"})},
             advance(0.1f, 0.2f),
             {on("Walk", {{"Step", 6}, {"Step", 13}}), on("WalkGrowl", {{"Growl", 2}, {"Step", 6}, {"Step", 13}}),
              on({"StepAttack1", "StepAttack2"}, {{"Atk", 2}, {"Bite", 4}}), always({{"Step", 8}})}},
    /* 3 */ {{either({"Step1-", "Step2-", "Step1ToSleep", "Step1ToStand2C", "Step2ToEatA", "Step2ToEatC"})},
             retreat(-0.1f, 0.1f),
             {always({{"Step", 8}})}},
    /* 4 */ {{either({"Strafe1-", "Strafe2+"})}, sidestep_right(0.001f, 0.1f, 0.5f), {always({{"Step", 6}, {"Step", 13}})}},
    /* 5 */ {{either({"Strafe1+", "Strafe2-"})}, sidestep_left(0.001f, 0.1f, 0.5f), {always({{"Step", 6}, {"Step", 13}})}},
    /* 6 */ {{either({"Run", "WalkAttack", "Step2ToRun"}), current("RunGrowl")},
             advance(0.3f, 0.1f),
             {on("Run", {{"Step", 6}, {"Step", 13}}), on("RunGrowl", {{"Growl", 2}, {"Step", 6}, {"Step", 13}}),
              on("WalkAttack", {{"Atk", 2}, {"Bite", 4}}), always({{"Step", 8}})}},
    /* 7 */ {{},
             rest(0.2f),
             {on("EatA", {{"Eat", 4}}), on("Stand2C", {{"Sniff", 1}}), on("SleepLoop", {{"Sleep", 2}}),
              on("Stand1B", {{"Growl", 1}}), on("Stand1C", {{"Sniff", 4}, {"Sniff", 7}, {"Sniff", 10}}),
              on("Stand2B", {{"Bite", 4}, {"Bite", 6}, {"Bite", 8}}),
              on({"Stand1Attack", "Stand2Attack"}, {{"Step", 6}, {"Bite", 8}, {"Step", 13}}),
              reviving({"Rise1", "Rise2"}, {{"Growl", 3}}), dying("Die1", {{"Atk", 1}, {"Die", 12}}),
              dying("Die2", {{"Atk", 1}, {"Die", 12}})}},
};

// Rule 1 does not end the chain: a creature in "StandA" is braked and moved by it and then
// again by the first later rule that matches (the rest rule when no other does).
const std::vector<MotionRule> pachy_chain = {
    /* 1 */ {{either("StandA")}, brake(0.5f), {}, /*continues=*/true},
    /* 2 */ {{either("Walk"), current("WalkGrowl")},
             advance(0.2f, 0.1f),
             {on("WalkGrowl", {{"Growl", 1}, {"Step", 6}, {"Step", 13}}), always({{"Step", 6}, {"Step", 13}})}},
    /* 3 */ {{either("Walk-"), current("WalkGrowl-")},
             retreat(-0.175f, 0.1f),
             {on("WalkGrowl-", {{"Growl", 1}, {"Step", 6}, {"Step", 13}}), always({{"Step", 6}, {"Step", 13}})}},
    /* 4 */ {{either("Run"), current("RunGrowl"), current("RunAttack").below(0.6f)},
             advance(0.45f, 0.5f),
             {on("RunGrowl", {{"Growl", 1}, {"Step", 6}, {"Step", 13}}),
              on("RunAttack", {{"Atk", 3}, {"Step", 6}, {"Step", 13}}), always({{"Step", 6}, {"Step", 13}})}},
    /* 5 */ {{either("Strafe+")}, sidestep_left(0.001f, 0.1f), {always({{"Step", 6}, {"Step", 13}})}},
    /* 6 */ {{either("Strafe-")}, sidestep_right(0.001f, 0.1f), {always({{"Step", 6}, {"Step", 13}})}},
    /* 7 */ {{},
             rest(0.5f),
             {on("EatA", {{"Chew", 10}}), on("EatB", {{"Chew", 1}, {"Chew", 4}, {"Chew", 8}, {"Chew", 12}}),
              on("SleepLoop", {{"Sleep", 2}}), on({"StandB", "StandD"}, {{"Growl", 2}}), on("StandC", {{"Sniff", 1}}),
              on("StandAttack", {{"Atk", 2}, {"Step", 3}}), reviving({"Rise"}, {{"Growl", 3}}),
              dying("Die", {{"Atk", 1}, {"Die", 12}})}},
};

// Rules are tried from the top and the first match ends the chain, since none here sets continues.
// Rule 1 looks at the next state, so a creature blending from "Walk" into "StandA" already brakes
// although rule 2 would match its current state. The two attacks with a below(0.5f) limit are
// split: under it "WalkAttack" advances by rule 2 and asks for "Growl" 3 and "Step" 4, past it
// rule 7 rests the creature and asks for "Growl" 8 and "Step" 9. Rule 7 has no condition, so it
// must stay last.
const std::vector<MotionRule> proto_chain = {
    /* 1 */ {{next({"StandA", "EatA", "EatC"})}, brake(0.25f), {}},
    /* 2 */ {{current({"Walk", "WalkGrowl"}), current("WalkAttack").below(0.5f)},
             advance(0.05f, 0.1f),
             {on("WalkGrowl", {{"Growl", 2}, {"Step", 5}, {"Step", 12}}), on("Walk", {{"Step", 5}, {"Step", 12}}),
              on("WalkAttack", {{"Growl", 3}, {"Step", 4}})}},
    /* 3 */ {{current({"Walk-", "WalkGrowl-"})},
             retreat(-0.05f, 0.1f),
             {on("WalkGrowl-", {{"Growl", 2}, {"Step", 3}, {"Step", 9}}), on("Walk-", {{"Step", 3}, {"Step", 9}})}},
    /* 4 */ {{either("Strafe+")}, sidestep_left(0.001f, 0.1f, 0.5f), {always({{"Step", 5}, {"Step", 12}})}},
    /* 5 */ {{either("Strafe-")}, sidestep_right(0.001f, 0.1f, 0.5f), {always({{"Step", 5}, {"Step", 12}})}},
    /* 6 */ {{current({"Run", "RunAttackA"}), current("RunGrowl"), current("RunAttackB").below(0.5f)},
             advance(0.4f, 0.1f),
             {on("Run", {{"Step", 6}, {"Step", 10}}), on({"RunAttackA", "RunGrowl"}, {{"Growl", 2}, {"Step", 6}, {"Step", 10}}),
              on("RunAttackB", {{"Growl", 2}, {"Slip", 4}})}},
    /* 7 */ {{},
             rest(0.1f),
             {on("EatA", {{"Chew", 10}}), on("EatB", {{"Chew", 1}, {"Chew", 4}, {"Chew", 8}, {"Chew", 12}}),
              on("SleepLoop", {{"Sleep", 2}}), on("SitGrowl", {{"Growl", 2}}),
              on("WalkAttack", {{"Growl", 8}, {"Step", 9}}), on("RunAttackB", {{"Slip", 7}}),
              on("StandB", {{"Sniff", 2}, {"Sniff", 5}, {"Sniff", 8}}),
              on("StandC", {{"Growl", 2}, {"Step", 5}, {"Step", 6}, {"Sniff", 9}}),
              on("StandD", {{"Growl", 2}, {"Slip", 3}}),
              on("StandE", {{"Sniff", 1}, {"Growl", 4}, {"Step", 9}, {"Step", 11}}),
              reviving({"Rise"}, {{"Growl", 3}}), dying("Die", {{"Growl", 2}, {"Die", 11}})}},
};

// =======================================================================================
// Sounds
// =======================================================================================

const SoundTable dime_sounds = {
    step_event("Medstep", "Medsplash", 0.3f, 0.6f),
    die_event("Largestep", "Largesplash"),
    event("Bite", clip("Bite"), 0.5f).with_pitch(0.75f, 1),
    event("Eat", clip("Swallow"), 0.1f),
    event("Sniff", clip("Sniff2"), 0.5f),
    event("Sleep", clip("Idlecarn"), 0.25f),
    event("Atk", clip("Dime2")),
    event("Growl", one_of({"Dime1", "Dime3", "Dime4"})),
};

// The event names are the link to pachy_chain: a name requested there needs an entry here. For
// example, "StandAttack" requests "Atk" 2, which plays "Pachy2" or "Pachy4", and then "Step" 3,
// which goes to the step event. The die event reuses the medium step and splash, as pachy_roster
// lists no large ones.
const SoundTable pachy_sounds = {
    step_event("Medstep", "Medsplash", 0.3f, 0.6f),
    die_event("Medstep", "Medsplash"),
    event("Chew", clip("Chew"), 0.1f),
    event("Sniff", clip("Sniff2"), 0.5f),
    event("Sleep", clip("Idleherb"), 0.25f),
    event("Atk", one_of({"Pachy2", "Pachy4"})),
    event("Growl", one_of({"Pachy1", "Pachy3"})),
};

// There is no "Atk" or "Bite" entry because proto_chain never requests them; its attacks and its
// death ask for "Growl" instead. A rule copied over from another species therefore needs its sound
// names changed or an entry added. "Slip" takes a pair of clips through land_water, and it is
// requested by "RunAttackB" and "StandD".
const SoundTable proto_sounds = {
    step_event("Medstep", "Medsplash", 0.3f, 0.6f),
    die_event("Largestep", "Largesplash", {1.5f, 1.75f}),
    event("Slip", land_water("Slip", "Largesplash"), 0.5f),
    event("Sniff", clip("Sniff2"), 0.25f).with_pitch(1.2f, 1.5f),
    event("Chew", clip("Chew"), 0.1f),
    event("Sleep", clip("Idleherb"), 0.5f).with_pitch(1.5f, 1.75f),
    event("Growl", one_of({"Proto1", "Proto2", "Proto3", "Proto4"})),
};

// =======================================================================================
// Posing
// =======================================================================================

using namespace bend_terms;

// The bends reach the same bones that dime_roster lists. Spine and tail take the same term with
// opposite signs, so the tail swings against the body. With B at 10 and Y at 4, each spine bone
// gets 10 in the third place, each tail bone -10, and neck and head 6. Changing the sign in one of
// the first two rows without the other would lose that opposition.
const PosingTable dime_posing{
    .shaping = shaping(30, -15, 20, RollRule::FromClamped, 0.03125f, -4, 0.05f),
    .bends = {bend({{Neck0, Neck2}, Head}, P, -R, B - Y),
              bend({{Spine0, Spine3}}, 0, 0, B),
              bend({{Tail0, Tail8}}, 0, 0, -B)},
    .resting_states = {"Die1", "Die2", "Rise1", "Rise2", "Stand2ToSleep", "Stand2ToSleep-", "SleepLoop"},
    .ground = planted(),
    .mass_factor = 6,
};

// Bends as the large theropods.
const PosingTable pachy_posing{
    .shaping = shaping(25, -12, 12, RollRule::FromUnclamped, 1 / 24.0f, 8, 0.05f),
    .bends = {bend({Spine0}, -P, 0, 0),
              bend({Spine1, Spine2}, -P, 0, -Y - B),
              bend({{Neck0, Neck2}, Head}, -P, R, -Y - B),
              bend({{Tail1, Tail6}}, 0, 0, B)},
    .resting_states = {"StandToSleep", "SleepLoop", "StandToSleep-", "Die", "Rise"},
    .ground = planted(),
    .mass_factor = 12,
};

// The spine bend fades from one bone to the next: with B at 10, Spine0 gets 20, Spine1 15 and
// Spine2 10, while each tail bone gets -10. That is why the spine needs three rows where
// dime_posing manages with one range. The four sit states under resting_states are those
// kMealSitSleep gives the controller, so renaming one means changing it in both places.
const PosingTable proto_posing{
    .shaping = shaping(20, -15, 15, RollRule::FromClamped, 0.0625f, -4, 0.05f),
    .bends = {bend({{Neck0, Neck3}, Head}, P, R, B - Y),
              bend({Spine0}, 0, 0, 2 * B),
              bend({Spine1}, 0, 0, 1.5f * B),
              bend({Spine2}, 0, 0, B),
              bend({{Tail0, Tail8}}, 0, 0, -B)},
    .resting_states = {"Die", "Rise", "Sitting+", "Sitting-", "SitLoop", "SitGrowl", "SleepLoop"},
    .ground = planted(),
    .mass_factor = 10,
};

// =======================================================================================
// Species rows
// =======================================================================================

const Species dime{.roster = &dime_roster, .control = &dime_control, .chain = &dime_chain, .sounds = &dime_sounds,
                   .posing = &dime_posing, .controller = &dime_controller};
// The row only points at its tables and owns none of them. They are namespace-scope constants, so
// the pointers hold for the whole run, and a table replaced by a temporary or a local would leave
// the row dangling.
const Species pachy{.roster = &pachy_roster, .control = &pachy_control, .chain = &pachy_chain, .sounds = &pachy_sounds,
                    .posing = &pachy_posing, .controller = &pachy_controller};
// State and event names tie the tables together, which shows when one input is followed through:
// Shift and W give 3 in proto_control and "Run" in proto_controller, rule 6 of proto_chain
// advances that state with advance(0.4f, 0.1f) and requests "Step" 6 and 10, and proto_sounds
// resolves those requests through its step event. A name changed in one table has to be changed
// along the entire path.
const Species proto{.roster = &proto_roster, .control = &proto_control, .chain = &proto_chain, .sounds = &proto_sounds,
                    .posing = &proto_posing, .controller = &proto_controller};

// The count is written by hand and has to grow with the list. A fourth row without it fails to
// compile, but a count larger than the list compiles and fills the remaining slots with null
// pointers, which a reader of the family would then meet.
const std::array<const Species*, 3> kFamily = {&dime, &pachy, &proto};

}  // namespace

// The only name this file exports; the tables sit in the unnamed namespace. The span is a view of
// kFamily, which has static storage, so callers may keep it and must not free anything. The
// pointers are fixed before any dynamic initialisation, but the tables behind them hold vectors
// built at start-up, so another file's static initialiser must not read through them.
std::span<const Species* const> dime_pachy_proto_family() { return kFamily; }

}  // namespace creatures
