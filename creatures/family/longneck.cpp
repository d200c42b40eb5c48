// Long-necked species: arge_cs, brach_cs.
#include <array>

#include "creatures/family/families.h"

namespace creatures {
namespace {

using namespace family_tables;

// =======================================================================================
// Roster
// =======================================================================================

const std::vector<Bone> kLongneckBones = bone_list({{Spine0, Spine2}, Head, {Tail0, Tail8}, {Neck0, Neck16}});

// Four fixed clips are enough because longneck_sounds builds all its shared events from them:
// steps, falls and deaths use the Largestep and Largesplash pair. The 4 matches the growls Arge1
// to Arge4. The neck runs to Neck16, and arge_posing relies on all 17 neck bones being listed.
const Roster arge_roster{"arge_cs", "Arge", kLongneckBones, TailType::Pelvis, 4, kWalkerPose,
                         clip_list({"Largestep", "Largesplash", "Idleherb", "Chew"}, "Arge", 4)};
// Differs from arge_roster in its names alone; the 4 stands for Brach1 to Brach4.
const Roster brach_roster{"brach_cs", "Brach", kLongneckBones, TailType::Pelvis, 4, kWalkerPose,
                          clip_list({"Largestep", "Largesplash", "Idleherb", "Chew"}, "Brach", 4)};

// =======================================================================================
// Player control
// =======================================================================================

// Space counts as number key 4 (and "State" has no Space rule).
const Control arge_control{
    .state_rules = {{Shift | W, 3}, {W, 1}, {S, -1}, {A, 10}, {D, -10}},
    .turn = 0.5f, .turn_rate = 0.025f, .settle_rate = 0.025f,
    .left_button = LeftButton::None,
    .idle_keys = idle_keys(6), .idle_aliases = {{AliasKey::E, 1}, {AliasKey::Space, 4}}, .keeps_idle_100 = false,
    .steering_excluded = {"EatB", "Sleep", "Die"},
};
// brach_cs pitches its spine against the mouse.
const Control brach_control = [] {
  // The lambda runs once during initialisation, so the copy can be changed before it becomes
  // const. Later edits to arge_control reach brach_cs too, apart from pitch_factor. arge_control
  // must be defined first, or this would copy a table that is not filled yet.
  Control c = arge_control;
  c.pitch_factor = -1;
  return c;
}();

// =======================================================================================
// Generated controller
// =======================================================================================

// The states the generated controller plays for the keys and number keys above.
const ControllerStates longneck_controller{
    .keys = {{A, {"Strafe+"}}, {D, {"Strafe-"}}, {Shift | W, {"Run"}}, {W, {"Walk"}}, {S, {"Walk-"}}},
    .stand = {"StandA"},
    .idles = {"StandB"},
    .activities = {.eat = {"EatA"},
                   .eat_more = {"EatB"},
                   .sit_down = {"Sitting"},
                   .sit = {"SitA"},
                   .sit_more = {"SitB"},
                   .sit_up = {"Rising"},
                   .sleep = {"Sleep"}},
};

// =======================================================================================
// Motion chain
// =======================================================================================

// The chain of arge_cs; brach_cs runs slower and growls later when sitting.
struct LongneckTraits {
  // Speed of Run and RunGrowl, handed to advance. Walking has no field because both species use
  // 0.085 forward and -0.085 back.
  float run;      // rule 6
  int sit_growl;  // frame of "Growl" in "SitB"
};

// Builds a fresh chain for each call. The traits are read while the rules are being built and no
// reference to them is kept here, so passing a temporary, as both callers do, is fine.
std::vector<MotionRule> longneck_chain(const LongneckTraits& p) {
  // Direction comes from the helper and not from the sign in the state name: "Strafe+" is a right
  // sidestep here, while "Strafe1+" goes left in the other families. Rule 7 has no condition and
  // takes what rules 1 to 6 leave. There "Rise-" asks for "Growl" at frame 1 and "Hit" at frame 4,
  // and the "Hit" entry in longneck_sounds marks the body as down, so that request does more than
  // play a clip. "Die-" is the reviving state and "Die" the dying one.
  return {
      /* 1 */ {{either("StandA")}, brake(0.1f), {}},
      /* 2 */ {{either("Walk"), current("WalkGrowl")},
               advance(0.085f, 0.1f),
               {on("WalkGrowl", {{"Growl", 1}, {"Step", 5}, {"Step", 12}}), always({{"Step", 5}, {"Step", 12}})}},
      /* 3 */ {{either("Walk-"), current("WalkGrowl-")},
               retreat(-0.085f, 0.1f),
               {on("WalkGrowl-", {{"Growl", 4}, {"Step", 5}, {"Step", 12}}), always({{"Step", 5}, {"Step", 12}})}},
      /* 4 */ {{either("Strafe+")}, sidestep_right(0.01f, 0.1f), {always({{"Step", 5}, {"Step", 12}})}},
      /* 5 */ {{either("Strafe-")}, sidestep_left(0.01f, 0.1f), {always({{"Step", 5}, {"Step", 12}})}},
      /* 6 */ {{either("Run"), current("RunGrowl")},
               advance(p.run, 0.1f),
               {on("RunGrowl", {{"Growl", 2}, {"Step", 5}, {"Step", 12}}), always({{"Step", 5}, {"Step", 12}})}},
      /* 7 */ {{},
               rest(0.1f),
               {on("EatA", {{"Chew", 10}}), on("EatB", {{"Chew", 1}, {"Chew", 4}, {"Chew", 8}, {"Chew", 12}}),
                on("Sleep", {{"Sleep", 2}}), on("SitB", {{"Growl", p.sit_growl}}),
                on({"StandB", "RiseGrowl", "Rise"}, {{"Growl", 2}}), on("Rise-", {{"Growl", 1}, {"Hit", 4}}),
                reviving({"Die-"}, {{"Growl", 3}}), dying("Die", {{"Growl", 3}, {"Die", 12}})}},
  };
}

// arge_cs runs at 0.3, about three and a half times its walking speed of 0.085, and growls at
// frame 2 of SitB.
const std::vector<MotionRule> arge_chain = longneck_chain({.run = 0.3f, .sit_growl = 2});
// Running at 0.2 is two thirds of the arge_cs speed; the growl in SitB waits until frame 6.
const std::vector<MotionRule> brach_chain = longneck_chain({.run = 0.2f, .sit_growl = 6});

// =======================================================================================
// Sounds
// =======================================================================================

// "Hit" also lays the body down (sets isdead).
SoundTable longneck_sounds(ClipRule growl) {
  // There is no "Sniff" or "Slip" entry, and longneck_chain requests neither. Adding such a
  // request means adding the event here and its clip to both rosters. "Hit" and the death event
  // share their two clips, but "Hit" carries its own value of 1.5.
  return {
      step_event("Largestep", "Largesplash", 0.3f, 0.6f),
      die_event("Largestep", "Largesplash"),
      event("Hit", land_water("Largestep", "Largesplash"), 1.5f).setting_dead(),
      event("Chew", clip("Chew"), 0.1f),
      event("Sleep", clip("Idleherb"), 0.25f),
      event("Growl", std::move(growl)),
  };
}

const SoundTable arge_sounds = longneck_sounds(one_of({"Arge1", "Arge2", "Arge3", "Arge4"}));
const SoundTable brach_sounds = longneck_sounds(one_of({"Brach1", "Brach2", "Brach3", "Brach4"}));

// =======================================================================================
// Posing
// =======================================================================================

using namespace bend_terms;

// Used by both posing tables, so it has to be defined before them. The names must match the states
// in longneck_controller and longneck_chain exactly as spelled; "Die-", the reviving state, is
// listed next to "Die". EatA and EatB are left out.
const std::vector<std::string> kLongneckResting = {"Sitting", "Rising", "SitA", "SitB", "Sleep", "Die", "Die-"};

// The bend grows along the neck. P is divided by 16, 14, 12, 10, 8, 6, 4 and 2 from Neck0 to Neck7
// and is whole from Neck8 on: with P = 16, Neck0 takes 1, Neck4 takes 2, Neck7 takes 8 and Head
// takes 16. Y is divided by 8 down to 2 from Neck0 to Neck6, then is whole. R stops after Neck10.
// Ranges include both ends, so {Neck8, Neck10} and {Neck11, Neck16} meet without a gap and no neck
// bone is bent twice.
const PosingTable arge_posing{
    .shaping = shaping(12, -10, 5, RollRule::FromUnclamped, 0.03125f, -16, 0.01f),
    .bends = {bend({Neck0}, P * 0.0625f, R, -Y * 0.125f),
              bend({Neck1}, P / 14, R, Y / -7),
              bend({Neck2}, P / 12, R, Y / -6),
              bend({Neck3}, P / 10, R, Y / -5),
              bend({Neck4}, P * 0.125f, R, -Y * 0.25f),
              bend({Neck5}, P / 6, R, Y / -3),
              bend({Neck6}, P * 0.25f, R, -Y * 0.5f),
              bend({Neck7}, P * 0.5f, R, B - Y),
              bend({{Neck8, Neck10}}, P, R, B - Y),
              bend({{Neck11, Neck16}, Head}, P, 0, B - Y),
              bend({{Spine0, Spine2}}, 0, 0, B),
              bend({{Tail0, Tail8}}, 0, 0, -B)},
    .resting_states = kLongneckResting,
    .ground = planted(),
    .mass_factor = 20,
};

// The neck works in sections here instead of by a growing factor. Pitch bends Neck0 to Neck3,
// Neck10 to Neck12 and Head, each by the full -P, so P = 2 gives -2 on each of those eight bones.
// Neck4 to Neck9 take R alone, and Neck13 to Neck16 take -Y alone. B reaches no neck bone beyond
// Neck3. P is negated throughout, and brach_control also sets pitch_factor to -1, so look at both
// before changing a sign.
const PosingTable brach_posing{
    .shaping = shaping(15, -5, 20, RollRule::FromUnclamped, 0.0625f, -32, 0.01f),
    .bends = {bend({{Neck0, Neck3}}, -P, R, B - Y),
              bend({{Neck4, Neck9}}, 0, R, 0),
              bend({{Neck10, Neck12}}, -P, 0, -Y),
              bend({{Neck13, Neck16}}, 0, 0, -Y),
              bend({Head}, -P, R, -Y),
              bend({{Spine0, Spine2}}, 0, 0, B),
              bend({{Tail0, Tail8}}, 0, 0, -B)},
    .resting_states = kLongneckResting,
    .ground = planted(),
    .mass_factor = 20,
};

// =======================================================================================
// Species rows
// =======================================================================================

// Neither re-arms its frame indexes after index 15; arge_cs binds its rig on its first frame.
const Species arge{.roster = &arge_roster, .control = &arge_control, .chain = &arge_chain, .sounds = &arge_sounds,
                   .variants = {.bind_before_first_frame = true, .reset_after_frame_15 = false},
                   .posing = &arge_posing, .controller = &longneck_controller};
// Variant fields not named here, such as bind_before_first_frame, keep the defaults of their type.
// Designated initialisers must follow the order of declaration, which is why .variants sits
// between .sounds and .posing.
const Species brach{.roster = &brach_roster, .control = &brach_control, .chain = &brach_chain, .sounds = &brach_sounds,
                    .variants = {.reset_after_frame_15 = false}, .posing = &brach_posing,
                    .controller = &longneck_controller};

// The pointers refer to the two rows above, so both must be defined before this array. A further
// species needs its row, an entry here and a larger size.
const std::array<const Species*, 2> kFamily = {&arge, &brach};

}  // namespace

// The one name here that other source files can link to. Everything else sits in the unnamed
// namespace, which lets each family define its own kFamily without a clash.
std::span<const Species* const> longneck_family() { return kFamily; }

}  // namespace creatures
