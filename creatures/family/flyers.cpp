// Flyers: dimo_cs, ptera_cs, quet_cs.
#include <array>

#include "creatures/family/families.h"

namespace creatures {
namespace {

using namespace family_tables;

// =======================================================================================
// Roster
// =======================================================================================

const std::vector<PoseField> kFlyerPose = {SpineYaw, SpinePitch, SpineRoll, Balance, FlyRoll, FlyPitch, Ang, VelZ, VelY};

// The only flyer here with tail bones, which dimo_posing bends as Tail0 to Tail5. Its pose fields
// add FlyRoll, FlyPitch and VelY to the six of kWalkerPose.
const Roster dimo_roster{"dimo_cs", "Dimo", bone_list({Root, WingR, WingL, {Neck0, Neck3}, Head, {Tail0, Tail5}}),
                         TailType::LowSpine, 2, kFlyerPose,
                         clip_list({"Smallstep", "Smallsplash", "Idlecarn", "Bite", "Sniff2", "Swallow", "Wind", "Medstep",
                                    "Medsplash"},
                                   "Dimo", 3)};
// Seven neck bones and no tail, hence TailType::None and no tail bend in ptera_posing. "Bigstep"
// and "Largesplash" are there for the die event.
const Roster ptera_roster{"ptera_cs", "Ptera", bone_list({Root, WingR, WingL, {Neck0, Neck6}, Head}),
                          TailType::None, 2, kFlyerPose,
                          clip_list({"Smallstep", "Smallsplash", "Swallow", "Idlecarn", "Bite", "Sniff2", "Wind", "Bigstep",
                                     "Largesplash"},
                                    "Ptera", 3)};
// No "Bite" clip is listed: quet_sounds plays "Bigstep" for that event. Giving the event a clip of
// its own means adding it here as well.
const Roster quet_roster{"quet_cs", "Quet", bone_list({Root, WingR, WingL, {Neck0, Neck6}, Head}),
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
// Generated controller
// =======================================================================================

// The states the generated controller plays for the keys and number keys above. Space takes
// off whatever else is held; Shift (the dive) asks for no state of its own.
const ControllerStates flyer_controller{
    .keys = {{Space, {"Takeoff"}}, {Shift | W, {"Run"}}, {Shift, {}}, {A, {"Strafe+"}}, {D, {"Strafe-"}},
             {W, {"Walk"}}, {S, {"Walk-"}}},
    .stand = {"StandA"},
    .idles = {"StandB", "StandC", "StandGrowl"},
    .activities = {.eat = {"EatA"},
                   .eat_more = {"EatB", "EatC"},
                   .fall_asleep = {"StandToSleep"},
                   .sleep = {"SleepLoop"},
                   .wake_up = {"SleepToStand"}},
};

// =======================================================================================
// Motion chain
// =======================================================================================

// The chain of dimo_cs; the other two differ only in these values. Hover and fly read
// "State" themselves, so the held keys steer climb and descent in the air.
struct FlyerTraits {
  // Both walk and back go to ground_advance, so the sign sets the direction and back has to be
  // negative: dimo_cs uses 0.05 and -0.025. The other three are given as positive values.
  float walk, back, run, launch, touch_down;  // rules 2, 3, 6, 8, 9
  // Wrapped in always(), since rule 10 covers the single state "Takeoff".
  std::vector<SoundRequest> takeoff;          // rule 10
  // Handed to hover(): 2 for dimo_cs and ptera_cs, 1 for quet_cs.
  float hover_turn;                           // rule 11
  // A finished motion rather than a number, because several arguments of fly() vary by species. In
  // all three its second argument equals launch, so the two are best changed together.
  Motion flight;                              // rule 12
  // Matters only when no earlier rule claims the current state. In a blend from "Flight" to
  // "Fall", rule 12 still matches and wins either way; from "Landing" to "Fall", true selects
  // fall() and false leaves the creature to ground_stop() in rule 14.
  bool falls_when_next;                       // rule 13 also matches next "Fall"
  // Requests for one state each: stand_c and atk feed rule 7, stationary_growl rule 11, the rest
  // rule 14. A list may be empty: quet_cs gives none for eat_a, and as rule 14 has no always()
  // entry, its "EatA" asks for no sound.
  std::vector<SoundRequest> stand_c, atk, stationary_growl, stand_growl, eat_a, rise;
};

// Builds the whole chain from one set of traits, so a change to a rule reaches all three species.
// The order decides overlaps, as the first match ends the chain. A creature blending from "Run"
// into "StandA" matches rules 1 and 6, and rule 1 stops it. Rule 14 has no condition and has to
// remain last, or the rules after it would never be reached.
std::vector<MotionRule> flyer_chain(const FlyerTraits& p) {
  // Shared by the walking and sidestepping rules, 2 to 5.
  const std::vector<SoundRequest> steps = {{"Step", 5}, {"Step", 12}};
  // Shared by rules 6, 8 and 9, so the run, the launch and the touchdown sound alike across their
  // transitions.
  const std::vector<SoundRequest> gallop = {{"Step", 5}, {"Step", 6}, {"Sniff", 7}, {"Sniff", 8}};
  // Rules 7 and 11 test only the current state, while most others also accept the next one. In a
  // blend from "Walk" to "Atk", rule 2 therefore keeps walking the creature until "Atk" is
  // current, and only then does rule 7 take over. The fields of FlyerTraits cite these rule
  // numbers, so renumber both together.
  return {
      /* 1 */ {{next({"StandA", "Landing"})}, ground_stop(), {}},
      /* 2 */ {{either("Walk")}, ground_advance(p.walk, 0.1f), {always(steps)}},
      /* 3 */ {{either("Walk-")}, ground_advance(p.back, 0.1f), {always(steps)}},
      /* 4 */ {{either("Strafe+")}, ground_sidestep_left(0.001f), {always(steps)}},
      // Speed and move are both negated, so this also steps toward local -X.
      /* 5 */ {{either("Strafe-")}, ground_sidestep_right(-0.001f), {always(steps)}},
      /* 6 */ {{either("Run")}, run(p.run), {always(gallop)}},
      /* 7 */ {{current({"StandC", "AtkTakeoff", "Atk"})},
               ground_shuffle(),
               {on("StandC", p.stand_c), on("Atk", p.atk), on("AtkTakeoff", {{"Sniff", 2}, {"Sniff", 3}})}},
      /* 8 */ {{either("RunToFlight")}, launch(p.launch), {always(gallop)}},
      /* 9 */ {{either("FlightToRun")}, touch_down(p.touch_down), {always(gallop)}},
      /* 10 */ {{either("Takeoff")}, take_off(), {always(p.takeoff)}},
      /* 11 */ {{current({"Stationary", "StationaryUp", "StationaryGrowl", "AttackFly"})},
                hover(p.hover_turn),
                {on("StationaryGrowl", p.stationary_growl), on("AttackFly", {{"Atk", 2}, {"Bite", 8}}),
                 always({{"Sniff", 5}, {"Sniff", 6}})}},
      /* 12 */ {{either({"Dive", "Flight", "FlightGrowl", "Glide", "GlideGrowl"})},
                p.flight,
                {on("Flight", {{"Sniff", 5}, {"Sniff", 6}, {"Wind", 1}}),
                 on("FlightGrowl", {{"Sniff", 5}, {"Growl", 6}, {"Wind", 1}}),
                 on("GlideGrowl", {{"Growl", 6}, {"Wind", 1}}), always({{"Wind", 1}})}},
      /* 13 */ {{p.falls_when_next ? either("Fall") : current("Fall")}, fall(), {always({{"Growl", 1}})}},
      /* 14 */ {{},
                ground_stop(),
                {on("Landing", {{"Step", 2}, {"Step", 3}}), on("StandGrowl", p.stand_growl), on("EatA", p.eat_a),
                 on("EatB", {{"Eat", 1}}), on("SleepLoop", {{"Sleep", 1}}), dying("Die1", {{"Growl", 1}, {"Die", 11}}),
                 dying("Die2", {{"Die", 0}}), reviving({"Rise"}, p.rise)}},
  };
}

// The slowest of the three on the ground and in flight, and the only one that touches down at its
// running value, 0.25. "Fall" counts only once it is the current state.
const std::vector<MotionRule> dimo_chain = flyer_chain({
    .walk = 0.05f, .back = -0.025f, .run = 0.25f, .launch = 0.8f, .touch_down = 0.25f,
    .takeoff = {{"Sniff", 5}, {"Sniff", 6}},
    .hover_turn = 2,
    .flight = fly(-75, 0.8f, 32, 0.25f, 1),
    .falls_when_next = false,
    .stand_c = {{"Growl", 2}, {"Step", 10}}, .atk = {{"Atk", 3}, {"Bite", 10}},
    .stationary_growl = {{"Growl", 5}}, .stand_growl = {{"Growl", 2}},
    .eat_a = {{"Bite", 3}}, .rise = {{"Growl", 1}},
});
// The standing and hovering growls request "Atk", which plays "Ptera1" or "Ptera3". The "Growl"
// event is left to the flying growls, "Fall" and "Die1".
const std::vector<MotionRule> ptera_chain = flyer_chain({
    .walk = 0.06f, .back = -0.04f, .run = 0.5f, .launch = 1.5f, .touch_down = 0.3f,
    .takeoff = {{"Sniff", 7}, {"Sniff", 8}},
    .hover_turn = 2,
    .flight = fly(-45, 1.5f, 32, 0.25f, 1),
    .falls_when_next = true,
    .stand_c = {{"Atk", 2}, {"Step", 10}}, .atk = {{"Atk", 3}, {"Bite", 8}},
    .stationary_growl = {{"Atk", 2}}, .stand_growl = {{"Atk", 2}},
    .eat_a = {{"Bite", 0}}, .rise = {{"Atk", 2}},
});
// Walks and runs fastest, yet turns less while hovering and passes smaller last arguments to fly()
// than ptera_cs: 16, 0.1 and 0.5 against 32, 0.25 and 1. In stand_growl three "Bite" requests
// follow an "Atk"; since "Bite" keeps the pitch it finds, they depend on the event played before
// them.
const std::vector<MotionRule> quet_chain = flyer_chain({
    .walk = 0.08f, .back = -0.06f, .run = 0.6f, .launch = 1.5f, .touch_down = 0.3f,
    .takeoff = {{"Sniff", 7}, {"Sniff", 8}},
    .hover_turn = 1,
    .flight = fly(-45, 1.5f, 16, 0.1f, 0.5f),
    .falls_when_next = true,
    .stand_c = {{"Atk", 2}, {"Step", 10}}, .atk = {{"Atk", 3}, {"Bite", 7}},
    .stationary_growl = {{"Atk", 2}}, .stand_growl = {{"Atk", 2}, {"Bite", 5}, {"Bite", 7}, {"Bite", 9}},
    .eat_a = {}, .rise = {{"Atk", 2}},
});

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

// "Sniff" is more than an idle sound: the run, take-off, hover and flight rules request it too, so
// altering that entry is heard in all of them.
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

// Defined above the posing tables because they are initialised from it, and constants in one file
// are initialised in the order they appear. Moved below them, it would be read before it was
// built.
const std::vector<std::string> kFlyerResting = {"Die1", "Die2", "StandToSleep", "SleepToStand", "Rise", "SleepLoop"};

// The wings take the same term with opposite signs: with B at 10, WingR gets 15 and WingL -15. The
// flight roll and pitch go to Root alone, apart from the terms that bend neck and head.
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

// One bend covers all seven neck bones and the head, so each receives the same amount; there is no
// tail row because the roster has no tail.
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
                   .posing = &dimo_posing, .controller = &flyer_controller};
// Control and controller are the shared flyer tables, so editing either for this species changes
// dimo_cs and quet_cs too.
const Species ptera{.roster = &ptera_roster, .control = &flyer_control, .chain = &ptera_chain, .sounds = &ptera_sounds,
                    .posing = &ptera_posing, .controller = &flyer_controller};
// The only row here that sets variants; the others keep its defaults. Designated initialisers must
// follow the order in which Species declares its members, so variants has to stay between sounds
// and posing.
const Species quet{.roster = &quet_roster, .control = &flyer_control, .chain = &quet_chain, .sounds = &quet_sounds,
                   .variants = {.first_renderer_without_eyes = true}, .posing = &quet_posing,
                   .controller = &flyer_controller};

// Holds addresses of the rows above, not copies, and has to come after them.
const std::array<const Species*, 3> kFamily = {&dimo, &ptera, &quet};

}  // namespace

// The unnamed namespace lets each family file have its own kFamily, so this function needs a name
// no other family uses, matching its declaration in families.h.
std::span<const Species* const> flyers_family() { return kFamily; }

}  // namespace creatures
