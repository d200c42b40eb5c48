// Jumping bipeds: rap_cs, troo_cs, dilo_cs, ovi_cs, galli_cs, comp_cs.
#include <array>

#include "creatures/family/families.h"

namespace creatures {
namespace {

using namespace family_tables;

// =======================================================================================
// Roster
// =======================================================================================

const std::vector<Bone> kRaptorBones = bone_list({{Spine0, Spine5}, {Neck0, Neck3}, Head, {Tail0, Tail11}, Arm1, Arm2});

// The clip order here is the order of Creature::clips, so reordering it moves every index into
// that vector. rap_sounds picks its clips by name, up to Rap6, so the prefix and the count of 6
// have to cover the highest number used there.
const Roster rap_roster{"rap_cs", "Rap", kRaptorBones, TailType::Pelvis, 5,
                        {SpineYaw, SpinePitch, SpineRoll, Balance, Ang, VelY, VelZ},
                        clip_list({"Smallstep", "Smallsplash", "Idlecarn", "Swallow", "Sniff1", "Bite"}, "Rap", 6)};
// Uses the same bones as rap_cs. The clip names and their order differ, with Swallow ahead of
// Idlecarn, and so does the order of the last two pose fields. The lists therefore can't be merged
// without changing the clip order of one species.
const Roster troo_roster{"troo_cs", "Troo", kRaptorBones, TailType::Pelvis, 5,
                         {SpineYaw, SpinePitch, SpineRoll, Balance, Ang, VelZ, VelY},
                         clip_list({"Smallstep", "Smallsplash", "Swallow", "Idlecarn", "Bite"}, "Troo", 6)};
// Field order matches rap_cs (VelY before VelZ), while troo_cs and ovi_cs have the two swapped.
// Keep each roster's own order when copying a row.
const Roster dilo_roster{"dilo_cs", "Dilo", kRaptorBones, TailType::Pelvis, 5,
                         {SpineYaw, SpinePitch, SpineRoll, Balance, Ang, VelY, VelZ},
                         clip_list({"Smallstep", "Smallsplash", "Idlecarn", "Swallow", "Bite"}, "Dilo", 6)};
const Roster ovi_roster{"ovi_cs", "Ovi", kRaptorBones, TailType::Pelvis, 5,
                        {SpineYaw, SpinePitch, SpineRoll, Balance, Ang, VelZ, VelY},
                        clip_list({"Smallstep", "Smallsplash", "Swallow", "Idlecarn", "Bite"}, "Ovi", 6)};
// Has no Arm1 or Arm2, so Creature::bone() returns null for them on this species. galli_posing
// accordingly has no arm bends. The count of 4 matches galli_sounds, which names Galli1 to Galli4.
const Roster galli_roster{"galli_cs", "Galli",
                          bone_list({{Spine0, Spine5}, {Neck0, Neck3}, Head, {Tail0, Tail11}}), TailType::Pelvis, 5,
                          {SpineYaw, SpinePitch, SpineRoll, Balance, Ang, VelZ, VelY},
                          clip_list({"Smallstep", "Smallsplash", "Swallow", "Idlecarn", "Bite"}, "Galli", 4)};
// The tail ends at Tail8 rather than Tail11, and comp_posing bends the same range, so change both
// together. Swallow and Idlecarn are not in the clip list, which is why comp_sounds defines no Eat
// or Sleep event and comp_chain requests neither.
const Roster comp_roster{"comp_cs", "Comp",
                         bone_list({{Spine0, Spine5}, {Neck0, Neck3}, Head, {Tail0, Tail8}, Arm1, Arm2}),
                         TailType::Pelvis, 5, {SpineYaw, SpinePitch, SpineRoll, Balance, Ang, VelZ, VelY},
                         clip_list({"Smallstep", "Smallsplash", "Bite"}, "Comp", 5)};

// =======================================================================================
// Player control
// =======================================================================================

const std::vector<std::string> kRaptorSteeringExcluded = {"SleepLoop", "Die",       "StandE",      "EatA",
                                                          "EatB",      "StandEat", "GroundAttack"};

// rap_cs, troo_cs, dilo_cs, ovi_cs
const Control raptor_control{
    .state_rules = {{Space, 2}, {Shift | W, 4}, {Ctrl | W, 3}, {W, 1}, {S, -1}, {A, 10}, {D, -10}, {Ctrl, -4}},
    .turn = 2, .turn_rate = 0.05f, .settle_rate = 0.05f,
    .left_button = LeftButton::AttackBool,
    .idle_keys = idle_keys(8), .idle_aliases = {{AliasKey::E, 2}}, .keeps_idle_100 = true,
    .steering_excluded = kRaptorSteeringExcluded,
};

// Differs from the raptors in having no plain Ctrl rule and no left button action, in line with
// galli_chain, which tests no attack state. It turns at twice their turn_rate (0.1 against 0.05)
// and has its own exclusion list, with EatC in place of the stand and ground attack states.
const Control galli_control{
    .state_rules = {{Space, 2}, {Shift | W, 4}, {Ctrl | W, 3}, {W, 1}, {S, -1}, {A, 10}, {D, -10}},
    .turn = 2, .turn_rate = 0.1f, .settle_rate = 0.05f,
    .left_button = LeftButton::None,
    .idle_keys = idle_keys(7), .idle_aliases = {{AliasKey::E, 2}}, .keeps_idle_100 = true,
    .steering_excluded = {"SleepLoop", "Die", "EatA", "EatB", "EatC"},
};

// There are no Ctrl rules here, and Shift with W yields 3, the value the raptors get from Ctrl
// with W, instead of 4. A turn of 4 is double the raptors', at half their turn_rate. Alias E gives
// 3 instead of 2, and keeps_idle_100 is off, so raptor_control can't stand in for this table.
const Control comp_control{
    .state_rules = {{Space, 2}, {Shift | W, 3}, {W, 1}, {S, -1}, {A, 10}, {D, -10}},
    .turn = 4, .turn_rate = 0.025f, .settle_rate = 0.05f,
    .left_button = LeftButton::AttackBool,
    .idle_keys = idle_keys(8), .idle_aliases = {{AliasKey::E, 3}}, .keeps_idle_100 = false,
    .steering_excluded = kRaptorSteeringExcluded,
};

// =======================================================================================
// Generated controller
// =======================================================================================

// The states the generated controller plays for the keys and number keys above.
const ControllerStates biped_controller{
    .keys = {{A, {"Strafe+"}}, {D, {"Strafe-"}}, {Shift | W, {"Run"}}, {Ctrl | W, {"Steps+", "WalkGrowl"}},
             {W, {"Walk"}}, {S, {"Walk-", "Steps-"}}, {Space, {"StandJumpUp"}}, {Ctrl, {"GroundAttack"}}},
    .stand = {"StandA"},
    .idles = {"StandB", "StandC", "StandD", "StandE"},
    .activities = {.eat = {"EatA"},
                   .eat_more = {"EatB", "EatC", "StandEat"},
                   .sit_down = {"Sitting+"},
                   .sit = {"SitLoop"},
                   .sit_more = {"SitGrowl"},
                   .sit_up = {"Sitting-"},
                   .fall_asleep = {"Sleep+"},
                   .sleep = {"SleepLoop"},
                   .wake_up = {"Sleep-"}},
};

// =======================================================================================
// Motion chain
// =======================================================================================

// rap_cs, troo_cs, dilo_cs and ovi_cs share the tests and motions; their sound events
// differ by column (rap_cs and troo_cs share one).
struct RaptorRule {
  // Clauses that select the rule. The list is empty for rule 9, which holds the resting motion.
  std::vector<Clause> test;
  Motion motion;
};
// The position in this array is the rule number that kRaptorSounds refers to, so inserting,
// removing or moving a rule means renumbering the sound rows. Rule 9 has an empty test and must
// stay last: its sound rows name states such as EatA and SleepLoop that no earlier test mentions.
// Clauses with time bounds split one state between rules. StandJumpUp, for instance, is named by
// rule 6 only above 0.4, and its sound sits under rule 9 at frame 0.
const std::array<RaptorRule, 9> kRaptorRules = {{
    /* 1 */ {{next("Walk"), current({"Walk", "WalkGrowl", "StandToWalk"}), current("WalkToStand").below(0.5f),
              current("Steps+").below(0.15f), current("StepsGrowl+").below(0.15f),
              current({"Steps+", "StepsGrowl+"}).within(0.45f, 0.65f)},
             advance(0.2f, 0.1f)},
    /* 2 */ {{current({"Steps-", "StepsGrowl-"}).within(0.25f, 0.4f).within(0.75f, 0.85f)}, retreat(-0.2f, 0.1f)},
    /* 3 */ {{next("Run"), current({"Run", "RunGrowl", "RunAttackB", "RunJumpDown"}), current("RunAttackA").below(0.7f),
              current("RunJumpUp").below(0.4f), current("JumpAttack").within(0.5f, 0.7f)},
             advance(0.8f, 0.15f)},
    /* 4 */ {{either("Strafe-")}, sidestep_right(0.001f, 0.1f)},
    /* 5 */ {{either("Strafe+")}, sidestep_left(0.001f, 0.1f)},
    /* 6 */ {{current({"RunJumpUp", "StandJumpUp"}).above(0.4f)}, lift()},
    /* 7 */ {{either("JumpLoopAttack")}, drop(-0.8f, 0.025f)},
    /* 8 */ {{current("JumpLoop")}, drop(-0.8f, 0.05f)},
    /* 9 */ {{}, rest(0.1f)},
}};

using Events = std::vector<SoundRequest>;
// The values 0, 1 and 2 index RaptorSoundRow::columns directly, so their order has to match the
// rap, dilo, ovi order of the parameters of row(). The enum is unscoped so that it converts to an
// index without a cast.
enum RaptorColumn { RapTroo, Dilo, Ovi };

// One row of the raptors' sound events: rule, matching state, one event list per column.
struct RaptorSoundRow {
  // One-based, matching the numbered entries of kRaptorRules. raptor_chain() subtracts 1 and makes
  // no range check, so the value must lie in 1..9.
  int rule;
  SoundBranch branch;  // its events unused; the columns hold them
  std::array<Events, 3> columns;
};
// Takes everything by value and moves it into place, so literal lists in the table below are not
// copied a second time here. The lists land in columns 0, 1 and 2, the values of RapTroo, Dilo and
// Ovi.
RaptorSoundRow row(int rule, SoundBranch b, Events rap, Events dilo, Events ovi) {
  return {rule, std::move(b), {std::move(rap), std::move(dilo), std::move(ovi)}};
}
// For rows where the three columns agree. The list is passed by const reference and copied three
// times, so each column owns its events.
RaptorSoundRow same(int rule, SoundBranch b, const Events& all) { return row(rule, std::move(b), all, all, all); }

// Rows of one rule keep their order here when they become that rule's sound branches. In rule 3
// the row with always() therefore comes after the rows for named states and should stay there. An
// empty column means that species gets no branch at all for the row: StandB has events only for
// dilo_cs, and rule 8 only for ovi_cs. Event names must exist in the sound table of each species
// that uses the column, and the RapTroo column serves two tables.
const std::vector<RaptorSoundRow> kRaptorSounds = {
    same(1, on("Walk", {}), {{"Step", 6}, {"Step", 14}}),
    row(1, on("WalkGrowl", {}), {{"Growl", 2}, {"Step", 6}, {"Step", 14}}, {{"GrowlC", 2}, {"Step", 6}, {"Step", 14}},
        {{"Growl", 2}, {"Step", 6}, {"Step", 14}}),
    same(1, on("StandToWalk", {}), {{"Step", 10}}),
    same(3, on(either("Run"), {}), {{"Step", 4}, {"Step", 12}}),
    row(3, on("RunGrowl", {}), {{"Growl", 1}, {"Step", 4}, {"Step", 12}}, {{"GrowlB", 2}, {"Step", 4}, {"Step", 12}},
        {{"Growl", 2}, {"Step", 4}, {"Step", 12}}),
    same(3, on("RunJumpDown", {}), {{"Step", 2}, {"Step", 3}, {"Step", 12}}),
    row(3, on("RunJumpUp", {}), {{"AtkB", 2}}, {{"GrowlB", 2}}, {{"Atk", 2}}),
    row(3, on("RunAttackB", {}), {{"AtkB", 2}, {"Step", 4}, {"Bite", 9}, {"Step", 12}},
        {{"GrowlC", 2}, {"Step", 4}, {"Bite", 9}, {"Step", 12}}, {{"Atk", 2}, {"Step", 4}, {"Bite", 9}, {"Step", 12}}),
    row(3, always({}), {{"AtkA", 2}, {"Step", 4}, {"Bite", 9}, {"Step", 12}},
        {{"GrowlC", 2}, {"Step", 4}, {"Bite", 9}, {"Step", 12}}, {{"Atk", 2}, {"Step", 4}, {"Bite", 9}, {"Step", 12}}),
    same(4, always({}), {{"Step", 6}, {"Step", 14}}),
    same(5, always({}), {{"Step", 6}, {"Step", 14}}),
    row(7, always({}), {{"AtkB", 2}, {"Bite", 9}}, {{"GrowlC", 2}, {"Bite", 9}}, {{"Atk", 2}, {"Bite", 9}}),
    row(8, always({}), {}, {}, {{"Bite", 2}, {"Bite", 6}, {"Bite", 10}}),
    same(9, on({"WalkToStand", "RunToStand"}, {}), {{"Step", 10}}),
    same(9, on("Steps+", {}), {{"Step", 3}, {"Step", 10}}),
    same(9, on("Steps-", {}), {{"Step", 7}, {"Step", 13}}),
    row(9, on("StepsGrowl+", {}), {{"Step", 3}, {"Growl", 2}, {"Step", 10}}, {{"Step", 3}, {"GrowlA", 2}, {"Step", 10}},
        {{"Step", 3}, {"Growl", 2}, {"Step", 10}}),
    row(9, on("StepsGrowl-", {}), {{"Step", 7}, {"Growl", 2}, {"Step", 13}}, {{"Step", 7}, {"GrowlA", 2}, {"Step", 13}},
        {{"Step", 7}, {"Growl", 2}, {"Step", 13}}),
    row(9, on("StandJumpUp", {}), {{"AtkB", 0}}, {{"GrowlB", 0}}, {{"Atk", 0}}),
    same(9, on("StandJumpDown", {}), {{"Step", 1}, {"Step", 2}}),
    row(9, on("JumpAttack", {}), {{"AtkA", 1}}, {{"GrowlA", 1}}, {{"Atk", 1}}),
    row(9, on("GroundAttack", {}), {{"AtkB", 2}, {"Bite", 4}}, {{"GrowlC", 2}, {"Bite", 4}}, {{"Atk", 2}, {"Bite", 4}}),
    row(9, on({"AttackA", "AttackB"}, {}), {{"AtkB", 2}, {"Bite", 9}}, {{"GrowlC", 2}, {"Bite", 9}},
        {{"Atk", 2}, {"Bite", 9}}),
    same(9, on("EatA", {}), {{"Eat", 2}}),
    row(9, on("StandB", {}), {}, {{"GrowlB", 1}}, {}),
    row(9, on("StandC", {}), {{"Growl", 2}}, {{"GrowlA", 2}}, {{"Growl", 2}}),
    row(9, on("StandD", {}), {{"Call", 1}, {"Call", 4}, {"Call", 8}}, {{"GrowlA", 1}}, {{"Call", 1}, {"Call", 4}, {"Call", 8}}),
    same(9, on("StandE", {}), {{"Bite", 4}, {"Bite", 7}, {"Bite", 9}}),
    same(9, on("SleepLoop", {}), {{"Sleep", 14}}),
    row(9, dying("Die", {}), {{"AtkB", 1}, {"Die", 12}}, {{"GrowlC", 1}, {"Die", 12}}, {{"Atk", 1}, {"Die", 12}}),
    row(9, reviving({"Rise"}, {}), {{"AtkA", 1}}, {{"GrowlB", 1}}, {{"Growl", 1}}),
};

// Builds a complete chain for one column in two passes: first the nine rules with no sounds, then
// the sound rows attached to them. The rules have to be there first because the second pass
// addresses them by number.
std::vector<MotionRule> raptor_chain(RaptorColumn column) {
  std::vector<MotionRule> chain;
  // Copies tests and motions rather than moving them, since the const table is read again for the
  // other two columns. Each chain ends up owning its own clauses.
  for (const RaptorRule& r : kRaptorRules) chain.push_back({r.test, r.motion, {}, false});
  for (const RaptorSoundRow& s : kRaptorSounds) {
    // Skips rows with nothing for this column, so no silent branch enters the chain. For StandB,
    // RapTroo and Ovi stop here and only Dilo goes on. Rule 9 thus gets 17 branches for RapTroo
    // and Ovi but 18 for Dilo.
    if (s.columns[column].empty()) continue;
    // A copy, because the shared row must keep its branch for the other columns. The copy supplies
    // the state match, and its events are replaced on the next line.
    SoundBranch b = s.branch;
    b.events = s.columns[column];
    // Rule 9 goes to chain[8], the last element. Appending preserves the table order within each
    // rule.
    chain[s.rule - 1].sounds.push_back(std::move(b));
  }
  return chain;
}

// These three chains are filled during static initialization, which runs top to bottom within a
// source file. kRaptorRules and kRaptorSounds must therefore stay defined above them; otherwise
// raptor_chain() would read tables that are not yet constructed.
const std::vector<MotionRule> rap_chain = raptor_chain(RapTroo);  // troo_cs uses it as well
const std::vector<MotionRule> dilo_chain = raptor_chain(Dilo);
// The only one of the three chains with a sound under rule 8: Bite at frames 2, 6 and 10 while
// JumpLoop is current.
const std::vector<MotionRule> ovi_chain = raptor_chain(Ovi);

// galli_cs has no stepping, attack or air-attack states.
const std::vector<MotionRule> galli_chain = {
    /* 1 */ {{next("Walk"), current({"Walk", "WalkGrowl"}), either("StandToWalk"), current("WalkToStand").below(0.5f)},
             advance(0.2f, 0.1f),
             {on("Walk", {{"Step", 6}, {"Step", 14}}), on("WalkGrowl", {{"GrowlB", 2}, {"Step", 6}, {"Step", 14}}),
              on("StandToWalk", {{"Step", 10}})}},
    /* 2 */ {{current("Walk-").within(0.25f, 0.4f).within(0.75f, 0.85f)}, retreat(-0.2f, 0.1f), {}},
    /* 3 */ {{next("Run"), current({"Run", "RunGrowl", "RunJumpDown"}), current("RunJumpUp").below(0.4f)},
             advance(0.8f, 0.15f),
             {on(either("Run"), {{"Step", 4}, {"Step", 12}}), on("RunGrowl", {{"GrowlB", 2}, {"Step", 4}, {"Step", 12}}),
              on("RunJumpDown", {{"Step", 2}, {"Step", 3}, {"Step", 12}}), on("RunJumpUp", {{"GrowlA", 2}})}},
    /* 4 */ {{either("Strafe-")}, sidestep_right(0.001f, 0.1f), {always({{"Step", 6}, {"Step", 14}})}},
    /* 5 */ {{either("Strafe+")}, sidestep_left(0.001f, 0.1f), {always({{"Step", 6}, {"Step", 14}})}},
    /* 6 */ {{current({"RunJumpUp", "StandJumpUp"}).above(0.4f)}, lift(), {}},
    /* 7 */ {{current("JumpLoop")}, drop(-0.8f, 0.05f), {}},
    /* 8 */ {{},
             rest(0.1f),
             {on({"WalkToStand", "RunToStand"}, {{"Step", 10}}), on("Walk-", {{"Step", 7}, {"Step", 13}}),
              on("StandJumpUp", {{"GrowlA", 0}}), on("StandJumpDown", {{"Step", 1}, {"Step", 2}}),
              on("EatA", {{"Bite", 3}, {"Bite", 6}, {"Bite", 11}}), on("EatC", {{"Eat", 1}}),
              on("SitGrowl", {{"GrowlB", 1}}), on("StandC", {{"GrowlB", 1}, {"Bite", 3}, {"Bite", 8}}),
              on("StandD", {{"GrowlA", 1}, {"GrowlA", 4}, {"GrowlA", 8}}), on("SleepLoop", {{"Sleep", 14}}),
              dying("Die", {{"GrowlA", 1}, {"Die", 12}}), reviving({"Rise"}, {{"GrowlB", 1}})}},
};

// comp_cs walks without steps, has its own speeds and rests faster.
const std::vector<MotionRule> comp_chain = {
    /* 1 */ {{either("StandA")}, brake(0.5f), {}},
    /* 2 */ {{either("Walk")}, advance(0.2f, 0.025f), {always({{"Step", 8}, {"Step", 7}})}},
    /* 3 */ {{either("Walk-")}, reverse(0.2f, 0.025f), {always({{"Step", 8}, {"Step", 7}})}},
    /* 4 */ {{next("Run"), current({"Run", "RunGrowl", "RunAttackB", "RunJumpDown"}), current("RunAttackA").below(0.9f),
              current("RunJumpUp").below(0.4f), current("JumpAttack").within(0.5f, 0.9f)},
             advance(0.3f, 0.1f),
             {on("Run", {{"Step", 4}, {"Step", 12}}), on("RunGrowl", {{"Growl", 2}, {"Step", 4}, {"Step", 12}}),
              on("RunJumpDown", {{"Step", 2}, {"Step", 3}, {"Step", 12}}), on("RunJumpUp", {{"Atk", 2}}),
              always({{"Atk", 2}, {"Step", 4}, {"Bite", 9}, {"Step", 12}})}},
    /* 5 */ {{either("Strafe-")}, sidestep_right(0.001f, 0.1f), {always({{"Step", 8}, {"Step", 7}})}},
    /* 6 */ {{either("Strafe+")}, sidestep_left(0.001f, 0.1f), {always({{"Step", 8}, {"Step", 7}})}},
    /* 7 */ {{current({"RunJumpUp", "StandJumpUp"}).above(0.4f)}, lift(), {}},
    /* 8 */ {{either("JumpLoopAttack")}, drop(-0.8f, 0.01f), {always({{"Atk", 2}, {"Bite", 9}})}},
    /* 9 */ {{current("JumpLoop")}, drop(-0.8f, 0.05f), {}},
    /* 10 */ {{},
              rest(0.5f),
              {on({"StandJumpUp", "JumpAttack"}, {{"Atk", 0}}), on("StandJumpDown", {{"Step", 1}, {"Step", 2}}),
               on("GroundAttack", {{"Atk", 2}, {"Bite", 4}}), on({"AttackA", "AttackB"}, {{"Atk", 2}, {"Bite", 9}}),
               on("EatA", {{"Bite", 2}}), on({"StandB", "StandC", "StandD"}, {{"Growl", 1}}),
               on("StandE", {{"Call", 1}, {"Call", 4}, {"Call", 8}}), dying("Die", {{"Atk", 1}, {"Die", 12}}),
               reviving({"Rise"}, {{"Growl", 1}})}},
};

// =======================================================================================
// Sounds
// =======================================================================================

const SoundEvent kSmallStep = step_event("Smallstep", "Smallsplash", 0.3f, 0.6f);
// Built from the same two clips as the step event. Both shared events appear in all six sound
// tables, so a change to either is heard on every species in this family.
const SoundEvent kSmallDie = die_event("Smallstep", "Smallsplash", {0.8f, 1});

// The event names are the contract with the chain, while the clips behind them are free to change.
// Clips may serve several events: Rap4 is the Call, at a pitch of 0.9 to 1.1, and also one of the
// AtkB choices, and Rap6 is in both AtkB and Growl.
const SoundTable rap_sounds = {
    kSmallStep,
    kSmallDie,
    event("Bite", clip("Bite"), 0.5f),
    event("Eat", clip("Swallow"), 0.025f).with_pitch(3, 3.5f),
    event("Sleep", clip("Idlecarn"), 0.05f).with_pitch(3, 3.5f),
    event("Call", clip("Rap4")).with_pitch(0.9f, 1.1f),
    event("AtkA", one_of({"Rap2", "Rap3"})),
    event("AtkB", one_of({"Rap1", "Rap4", "Rap6"})),
    event("Growl", one_of({"Rap5", "Rap6"})),
};

// troo_cs runs rap_chain, so this table must define every event name that chain requests,
// including AtkA, AtkB, Growl and Call. Renaming an event in the RapTroo column means renaming it
// here as well as in rap_sounds.
const SoundTable troo_sounds = {
    kSmallStep,
    kSmallDie,
    event("Bite", clip("Bite"), 0.5f),
    event("Eat", clip("Swallow"), 0.025f).with_pitch(3, 3.5f),
    event("Sleep", clip("Idlecarn"), 0.05f).with_pitch(3, 3.5f),
    event("Call", clip("Troo4")).with_pitch(0.9f, 1.1f),
    event("AtkA", one_of({"Troo3", "Troo6"})),
    event("AtkB", one_of({"Troo1", "Troo2", "Troo4"})),
    event("Growl", one_of({"Troo5", "Troo6"})),
};

// Has no Atk, Call or plain Growl, because the Dilo column voices everything with the three
// growls. GrowlC covers AttackA, AttackB and GroundAttack, but also WalkGrowl and the start of
// Die, so changing its clips affects more than the attacks.
const SoundTable dilo_sounds = {
    kSmallStep,
    kSmallDie,
    event("Bite", clip("Bite"), 0.5f),
    event("Eat", clip("Swallow"), 0.025f).with_pitch(3, 3.5f),
    event("Sleep", clip("Idlecarn"), 0.025f).with_pitch(3, 3.5f),
    event("GrowlA", one_of({"Dilo1", "Dilo2"})),
    event("GrowlB", one_of({"Dilo3", "Dilo6"})),
    event("GrowlC", one_of({"Dilo4", "Dilo5"})),
};

// A single Atk replaces the AtkA and AtkB pair of rap_cs, as the Ovi column requests only that
// name. For the Rise state that column asks for Growl rather than an attack sound.
const SoundTable ovi_sounds = {
    kSmallStep,
    kSmallDie,
    event("Bite", clip("Bite"), 0.5f),
    event("Eat", clip("Swallow"), 0.025f).with_pitch(3, 3.5f),
    event("Sleep", clip("Idlecarn"), 0.025f).with_pitch(3, 3.5f),
    event("Call", clip("Ovi4")),
    event("Atk", one_of({"Ovi1", "Ovi3"})),
    event("Growl", one_of({"Ovi2", "Ovi5", "Ovi6"})),
};

// galli_cs has no "GrowlC": a request for it plays nothing.
const SoundTable galli_sounds = {
    kSmallStep,
    kSmallDie,
    event("Bite", clip("Bite"), 0.75f),
    event("Eat", clip("Swallow"), 0.025f).with_pitch(3, 3.5f),
    event("Sleep", clip("Idlecarn"), 0.025f).with_pitch(3, 3.5f),
    event("GrowlA", one_of({"Galli1", "Galli2"})),
    event("GrowlB", one_of({"Galli3", "Galli4"})),
};

// Eating is heard through Bite, which comp_chain requests at frame 2 of EatA. Atk and Growl
// overlap in Comp2, Comp3 and Comp5 and share the pitch range 1 to 1.75, so the same clip can
// answer either event.
const SoundTable comp_sounds = {
    kSmallStep,
    kSmallDie,
    event("Bite", clip("Bite"), 0.5f),
    event("Call", clip("Comp4")),
    event("Atk", one_of({"Comp2", "Comp3", "Comp5"})).with_pitch(1, 1.75f),
    event("Growl", one_of({"Comp1", "Comp2", "Comp3", "Comp4", "Comp5"})).with_pitch(1, 1.75f),
};

// =======================================================================================
// Posing
// =======================================================================================

using namespace bend_terms;

// rap_cs, troo_cs, dilo_cs, ovi_cs
const PosingTable raptor_posing{
    .shaping = shaping(16, -9, 9, RollRule::FromClamped, 1 / 24.0f, -4, 0.05f),
    .bends = {bend({{Spine0, Spine5}, {Neck0, Neck3}, Head}, -P, R, B - Y),
              bend({{Tail0, Tail11}}, 0, 0, -B),
              bend({Arm1}, 8 * P, 0, 0),
              bend({Arm2}, 0, 8 * P, 0)},
    .resting_states = {"SleepLoop", "Sleep+", "Sleep-", "Die"},
    .ground = jumper(jump_states(true)),
    .mass_factor = 8,
};

// Spreads the bend unevenly along the neck, where the raptors give every neck bone the same terms.
// In the first argument the factors of P run -10, -4, -4, 2 and 1 from Neck0 to Head, a total of
// -15, so the upper end turns back against the base. The spine takes only B and the tail -B.
// jump_states gets false here and true for the species whose chains test JumpLoopAttack. The
// resting states include the sitting ones.
const PosingTable galli_posing{
    .shaping = shaping(16, -5, 5, RollRule::FromClamped, 1 / 24.0f, -4, 0.05f),
    .bends = {bend({{Spine0, Spine5}}, 0, 0, B),
              bend({Neck0}, -10 * P, R, B - 2 * Y),
              bend({Neck1, Neck2}, -4 * P, R, B - Y),
              bend({Neck3}, 2 * P, R, B - Y),
              bend({Head}, P, R, B - 2 * Y),
              bend({{Tail0, Tail11}}, 0, 0, -B)},
    .resting_states = {"SleepLoop", "SitGrowl", "SitLoop", "Sitting+", "Sitting-", "Die"},
    .ground = jumper(jump_states(false)),
    .mass_factor = 8,
};

// Matches raptor_posing except that the tail range stops at Tail8, the last tail bone in
// comp_roster, and jumper() receives an extra 0.25.
const PosingTable comp_posing{
    .shaping = shaping(16, -9, 9, RollRule::FromClamped, 1 / 24.0f, -4, 0.05f),
    .bends = {bend({{Spine0, Spine5}, {Neck0, Neck3}, Head}, -P, R, B - Y),
              bend({{Tail0, Tail8}}, 0, 0, -B),
              bend({Arm1}, 8 * P, 0, 0),
              bend({Arm2}, 0, 8 * P, 0)},
    .resting_states = {"SleepLoop", "Sleep+", "Sleep-", "Die"},
    .ground = jumper(jump_states(true), 0.25f),
    .mass_factor = 8,
};

// =======================================================================================
// Species rows
// =======================================================================================

const Variants kNoEyesOnFirstRenderer{.first_renderer_without_eyes = true};

// A species row only holds addresses of the tables above, so several rows can share a table, and
// editing a shared one changes all of its users. Designated initializers must follow the
// declaration order of the members in Species.
const Species rap{.roster = &rap_roster, .control = &raptor_control, .chain = &rap_chain, .sounds = &rap_sounds,
                  .posing = &raptor_posing, .controller = &biped_controller};
// Pairs the chain of rap_cs with its own sounds: the same requests at the same frames, answered by
// Troo clips. The variants setting is shared with ovi_cs.
const Species troo{.roster = &troo_roster, .control = &raptor_control, .chain = &rap_chain, .sounds = &troo_sounds,
                   .variants = kNoEyesOnFirstRenderer, .posing = &raptor_posing, .controller = &biped_controller};
const Species dilo{.roster = &dilo_roster, .control = &raptor_control, .chain = &dilo_chain, .sounds = &dilo_sounds,
                   .posing = &raptor_posing, .controller = &biped_controller};
const Species ovi{.roster = &ovi_roster, .control = &raptor_control, .chain = &ovi_chain, .sounds = &ovi_sounds,
                  .variants = kNoEyesOnFirstRenderer, .posing = &raptor_posing, .controller = &biped_controller};
// Shares biped_controller with the raptors although their state names differ. The controller lists
// alternatives for a key: S has both Walk-, which galli_chain and comp_chain test, and Steps-,
// which the raptors' rules test.
const Species galli{.roster = &galli_roster, .control = &galli_control, .chain = &galli_chain, .sounds = &galli_sounds,
                    .posing = &galli_posing, .controller = &biped_controller};
const Species comp{.roster = &comp_roster, .control = &comp_control, .chain = &comp_chain, .sounds = &comp_sounds,
                   .posing = &comp_posing, .controller = &biped_controller};

// A new species needs a row above, an entry here and a larger array size. Raising the size without
// adding the entry would leave a null pointer at the end.
const std::array<const Species*, 6> kFamily = {&rap, &troo, &dilo, &ovi, &galli, &comp};

}  // namespace

// The one way into this file's tables, as everything else sits in the unnamed namespace. The span
// views a static array, so it stays valid for the whole run and the caller owns nothing. The
// pointers are usable early, but the vectors behind them are filled during static initialization,
// so code should not read the tables from another source file's static initializer.
std::span<const Species* const> bipeds_family() { return kFamily; }

}  // namespace creatures
