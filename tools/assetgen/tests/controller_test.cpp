// The generated controllers, loaded and run by the engine's animator.
#include <map>
#include <set>

#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/model/model.h"
#include "controller.h"
#include "fixture.h"
#include "states.h"

namespace assetgen::testing {
namespace {

// Checks the generated controllers both as data and in motion. load() pairs a species' model with
// its controller, whose clips are looked up in that model. The running tests then set parameters
// such as "State", "Onground" and "Idle" and step an animator with run(), which returns the names
// of the states it passed. Those names have the form prefix|state, which any_of() builds, while
// key_value() takes the "State" number for a key combination from the species' own rules.
// Parameters and the current state carry over from one run() to the next, so the order of steps
// within a test matters.
struct Loaded {
  std::shared_ptr<engine::Model> model;
  // Null when the model or the controller failed to load, so tests assert on it before anything
  // else.
  std::shared_ptr<engine::AnimatorController> controller;
};

// Failures are recorded with EXPECT because gtest's ASSERT macros return void and cannot be used
// in a function that returns a value.
Loaded load(const creatures::Species& s) {
  Loaded out;
  auto model = engine::load_model_file(asset_root() / paths_of(s).model());
  EXPECT_TRUE(model) << model.error();
  // The clip lookup below dereferences the model, so a failed load must stop here.
  if (!model) return out;
  out.model = *model;
  const nlohmann::json j = read_json(asset_root() / paths_of(s).controller());
  // A clip the model lacks becomes an error that names it, not a null clip in a state.
  auto lookup = [&](const std::string& clip) -> engine::Result<std::shared_ptr<engine::AnimationClip>> {
    if (auto c = out.model->clip(clip)) return c;
    return engine::Error{"no clip " + clip};
  };
  auto controller = engine::AnimatorController::from_json(j, paths_of(s).controller(), lookup);
  EXPECT_TRUE(controller) << controller.error();
  out.controller = controller.value_or(nullptr);
  return out;
}

// Every state can be reached from the entry state over the transitions.
std::set<std::string> unreachable(const nlohmann::json& c) {
  std::set<std::string> reached = {c["entry"].get<std::string>()};
  // Passes over the transitions repeat until one adds nothing, so their order in the file does not
  // matter. With entry A and the list B to C, A to B, the first pass adds B, the second C and the
  // third ends the loop. Conditions on transitions are not looked at, and a "*" source counts as
  // reached.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& t : c["transitions"])
      if ((t["from"] == "*" || reached.count(t["from"])) && reached.insert(t["to"].get<std::string>()).second) grew = true;
  }
  std::set<std::string> out;
  for (const auto& st : c["states"])
    if (!reached.count(st["name"])) out.insert(st["name"].get<std::string>());
  return out;
}

// A name in a controller table that no species using it holds is a typo: its input would
// quietly go unused.
TEST(Controllers, EveryNameOfTheControllerTablesIsAStateOfItsSpecies) {
  // Keyed by the table's address: species that share a table pool their states, and a name passes
  // if one of them holds it.
  std::map<const creatures::ControllerStates*, std::set<std::string>> held;
  for (const creatures::Species* s : creatures::all_species()) {
    ASSERT_NE(s->controller, nullptr) << s->class_name();
    std::vector<std::string> states = table_states(*s);
    // The extras are worked out once from the table states, before the loop starts to grow that
    // same list.
    for (const std::string& extra : controller_extra_states(*s, states)) states.push_back(extra);
    held[s->controller].insert(states.begin(), states.end());
  }
  for (const auto& [table, states] : held) {
    const creatures::Activities& a = table->activities;
    std::vector<const std::vector<std::string>*> lists = {
        &table->stand, &table->second_stance, &table->idles, &table->second_stance_idles,
        &a.eat,        &a.eat_more,           &a.sit_down,   &a.sit,
        &a.sit_more,   &a.sit_up,             &a.fall_asleep, &a.sleep,
        &a.wake_up};
    // The reference matters: the list keeps the address of k.states, which would dangle if k were
    // a copy.
    for (const auto& k : table->keys) lists.push_back(&k.states);
    for (const auto* list : lists)
      for (const std::string& name : *list) EXPECT_TRUE(states.count(name)) << name << " is no state of the species using the table";
  }
}

TEST(Controllers, HoldEveryStateTheTablesNameWithAClipOfItsOwn) {
  for (const creatures::Species* s : creatures::all_species()) {
    SCOPED_TRACE(s->class_name());
    const Loaded l = load(*s);
    ASSERT_TRUE(l.controller);
    for (const std::string& st : table_states(*s)) {
      // The state is looked up by its full name, but its clip must carry the bare name st, as
      // checked below.
      const int i = l.controller->state_index(engine::name_hash(s->state(st)));
      ASSERT_GE(i, 0) << st;
      const engine::StateDef& def = l.controller->states[i];
      ASSERT_TRUE(def.clip) << st;
      EXPECT_EQ(def.clip->name, st);
      // Jump-up clips last as long as the lift they carry: a few physics steps for the smallest.
      const bool jump_up = st == "StandJumpUp" || st == "RunJumpUp";
      EXPECT_GT(def.clip->length, jump_up ? 2 * JumpTiming::kStep : 0.1f) << st;
    }
    const auto lost = unreachable(read_json(asset_root() / paths_of(*s).controller()));
    EXPECT_TRUE(lost.empty()) << lost.size() << " states cannot be reached, first " << (lost.empty() ? "" : *lost.begin());
    const int idle = l.controller->parameter_index(engine::name_hash("Idle"));
    ASSERT_GE(idle, 0);
    EXPECT_EQ(l.controller->parameters[idle].default_value, 0);
    for (const char* p : {"State", "Onground"}) EXPECT_GE(l.controller->parameter_index(engine::name_hash(p)), 0) << p;
    // Compared in both directions below: a missing "Attack" parameter fails, and so does one on a
    // species whose left button does not use it.
    const bool attack = s->control->left_button == creatures::LeftButton::AttackBool ||
                        s->control->left_button == creatures::LeftButton::AttackInt;
    EXPECT_EQ(l.controller->parameter_index(engine::name_hash("Attack")) >= 0, attack);
    EXPECT_EQ(l.controller->parameter_index(engine::name_hash("Rise")) >= 0,
              s->control->left_button == creatures::LeftButton::RiseBool);
  }
}

// Runs the animator for `seconds` at 50 steps a second and lists the states it passed.
std::set<std::string> run(engine::Animator& a, float seconds) {
  std::set<std::string> seen;
  // A duration of 0.02 gives exactly one step, since t is 0 and then 0.02, no longer below the
  // limit. The landing checks rely on this.
  for (float t = 0; t < seconds; t += 0.02f) {
    a.evaluate(0.02f);
    // Read after the step, so the state held before the first step is listed only if the animator
    // is still in it.
    seen.insert(a.current_state_name());
  }
  return seen;
}

// Names are compared whole: "Die" matches neither "Die1" nor "Die-", so callers list each variant
// they accept.
bool any_of(const std::set<std::string>& seen, const std::string& prefix, std::initializer_list<const char*> suffixes) {
  for (const char* s : suffixes)
    if (seen.count(prefix + "|" + s)) return true;
  return false;
}

// The combination must match a rule exactly, and the first match wins. Without one the result is
// 0, the value the tests use for no key pressed.
int key_value(const creatures::Species& s, creatures::KeyBits keys) {
  for (const creatures::KeyRule& r : s.control->state_rules)
    if (r.keys == keys) return r.state;
  return 0;
}

TEST(Controllers, KeysWalkAndRunNumberKeysDieAndRise) {
  for (const creatures::Species* s : creatures::all_species()) {
    SCOPED_TRACE(s->class_name());
    const Loaded l = load(*s);
    ASSERT_TRUE(l.controller);
    const std::string p = s->prefix();
    engine::Animator a;
    a.controller = l.controller;
    a.set_int("State", key_value(*s, creatures::KeyBits::W));
    EXPECT_TRUE(any_of(run(a, 3.0f), p, {"Walk"})) << "W walks (through a start-walking state where there is one)";
    a.set_int("State", key_value(*s, creatures::KeyBits::Shift | creatures::KeyBits::W));
    EXPECT_TRUE(any_of(run(a, 1.5f), p, {"Run"})) << "Shift+W runs";
    // Back to no keys for two seconds, so that dying starts from rest and not from the run.
    a.set_int("State", 0);
    run(a, 2.0f);
    a.set_int("Idle", -1);
    const auto dying = run(a, 4.0f);
    EXPECT_TRUE(any_of(dying, p, {"Die", "Die1", "Die2"})) << "the last number key dies";
    a.set_int("Idle", 0);
    const auto rising = run(a, 6.0f);
    // Because matching is exact, a creature that merely stays in "Die" does not pass for one in
    // "Die-".
    EXPECT_TRUE(any_of(rising, p, {"Rise", "Rise1", "Rise2", "Die-", "Die1-", "Die2-"})) << "releasing it revives";
  }
}

// The jump of the bipeds, the take-off and landing of the flyers, the rearing ornithopods.
TEST(Controllers, JumpsFlightsAndRearingFollowTheirParameters) {
  for (const creatures::Species* s : creatures::all_species()) {
    SCOPED_TRACE(s->class_name());
    const Loaded l = load(*s);
    ASSERT_TRUE(l.controller);
    const std::string p = s->prefix();
    engine::Animator a;
    a.controller = l.controller;
    run(a, 0.5f);
    // The controller's own states decide which of the first two parts apply. A species may go
    // through several parts with the same animator, so each part puts its parameters back before
    // the next.
    const bool jumps = a.has_state(engine::name_hash(p + "|StandJumpUp"));
    const bool flies = a.has_state(engine::name_hash(p + "|Takeoff"));
    const bool rears = s->control->left_button == creatures::LeftButton::RiseBool;
    if (jumps) {
      // Jump key and leaving the ground are set together, so this one run has to pass both the
      // lift and the loop.
      a.set_int("State", key_value(*s, creatures::KeyBits::Space));
      a.set_bool("Onground", false);
      const auto up = run(a, 1.5f);
      EXPECT_TRUE(any_of(up, p, {"StandJumpUp"}));
      EXPECT_TRUE(any_of(up, p, {"JumpLoop"}));
      a.set_int("State", 0);
      a.set_bool("Onground", true);
      const auto down = run(a, 2.0f);
      EXPECT_TRUE(any_of(down, p, {"StandJumpDown"}));
      // With "State" at 0 the landing must have finished and settled in the plain stand within the
      // two seconds.
      EXPECT_EQ(a.current_state_name(), p + "|StandA");
    }
    if (flies) {
      // The flight values are written as numbers, not taken from key_value(): 2 off the ground
      // takes off, then 1 flies.
      a.set_int("State", 2);
      a.set_bool("Onground", false);
      EXPECT_TRUE(any_of(run(a, 3.0f), p, {"Takeoff"}));
      a.set_int("State", 1);
      EXPECT_TRUE(any_of(run(a, 2.0f), p, {"Flight"}));
      a.set_bool("Onground", true);
      a.set_int("State", 0);
      EXPECT_TRUE(any_of(run(a, 4.0f), p, {"FlightToRun"}));
    }
    if (rears) {
      a.set_bool("Rise", true);
      const auto up = run(a, 4.0f);
      EXPECT_TRUE(any_of(up, p, {"Rise1"}));
      // "Rise" stays true for the whole run, so the creature must end up holding the raised
      // stance, not drop back by itself.
      EXPECT_EQ(a.current_state_name(), p + "|Rise1Stand");
      a.set_bool("Rise", false);
      EXPECT_TRUE(any_of(run(a, 4.0f), p, {"Rise1-"}));
    }
  }
}

// A jump hands over to "JumpLoop" only once the body is off the ground (the lift goes on
// until then) and lands on the first step "Onground" is true, from a standing and a running jump.
TEST(Controllers, JumpsLeaveTheGroundBeforeTheLoopAndLandAtOnce) {
  for (const creatures::Species* s : creatures::all_species()) {
    const Loaded l = load(*s);
    ASSERT_TRUE(l.controller);
    const std::string p = s->prefix();
    engine::Animator a;
    a.controller = l.controller;
    run(a, 0.1f);
    if (!a.has_state(engine::name_hash(p + "|StandJumpUp"))) continue;
    SCOPED_TRACE(s->class_name());
    struct Case {
      const char* from;
      const char* up;
      const char* down;
      // It is set as the body leaves the ground and kept through the landing: 0 goes with
      // "StandJumpDown", the Shift+W value with "RunJumpDown".
      int state;  // "State" while jumping
    };
    const int run_value = key_value(*s, creatures::KeyBits::Shift | creatures::KeyBits::W);
    const Case cases[] = {{"StandA", "StandJumpUp", "StandJumpDown", 0}, {"Run", "RunJumpUp", "RunJumpDown", run_value}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.up);
      // Puts the animator straight into the starting state. The parameters still hold the values
      // of the case before, so "Onground" and "State" are set anew before the first step.
      ASSERT_TRUE(a.play(p + "|" + c.from));
      a.set_bool("Onground", true);
      a.set_int("State", key_value(*s, creatures::KeyBits::Space));
      const auto held = run(a, 1.0f);
      EXPECT_TRUE(any_of(held, p, {c.up}));
      EXPECT_EQ(a.current_state_name(), p + "|" + c.up) << "still on the ground: the lift goes on";
      a.set_int("State", c.state);
      a.set_bool("Onground", false);
      // A single step: the loop must take over at once when the ground is lost, not at the end of
      // the lift clip.
      run(a, 0.02f);
      EXPECT_EQ(a.current_state_name(), p + "|JumpLoop");
      run(a, 0.5f);
      EXPECT_EQ(a.current_state_name(), p + "|JumpLoop") << "in the air it stays in the loop";
      a.set_bool("Onground", true);
      run(a, 0.02f);
      EXPECT_EQ(a.current_state_name(), p + "|" + c.down) << "lands on the first grounded step";
    }
  }
}

// The walk a creature left to itself takes ("WalkGrowl" for those whose Ctrl+W steps) gives
// way to the keys like any gait: Shift+W runs, W walks.
TEST(Controllers, TheAutonomousWalkAnswersTheMovementKeys) {
  for (const creatures::Species* s : creatures::all_species()) {
    SCOPED_TRACE(s->class_name());
    const Loaded l = load(*s);
    ASSERT_TRUE(l.controller);
    const std::string p = s->prefix();
    engine::Animator a;
    a.controller = l.controller;
    run(a, 0.1f);
    if (!a.has_state(engine::name_hash(p + "|Run"))) continue;
    for (const char* gait : {"Walk", "WalkGrowl"}) {
      // Not every species has both gaits; one that cannot be played is passed over.
      if (!a.play(p + "|" + gait)) continue;
      SCOPED_TRACE(gait);
      a.set_int("State", key_value(*s, creatures::KeyBits::Shift | creatures::KeyBits::W));
      EXPECT_TRUE(any_of(run(a, 1.5f), p, {"Run"})) << "Shift+W runs";
      // The check before left the creature running, so the gait is started again for the W key.
      ASSERT_TRUE(a.play(p + "|" + gait));
      a.set_int("State", key_value(*s, creatures::KeyBits::W));
      run(a, 1.5f);
      // Looks at the final state, not the states passed: a start in "Walk" would put that name in
      // the set even if the creature then left it.
      EXPECT_TRUE(a.current_state_name() == p + "|Walk") << "W walks, now " << a.current_state_name();
      a.set_int("State", 0);
      run(a, 3.0f);
    }
  }
}

TEST(Controllers, LeftToItselfTheCreatureIdlesWalksAndRests) {
  for (const creatures::Species* s : creatures::all_species()) {
    SCOPED_TRACE(s->class_name());
    const Loaded l = load(*s);
    ASSERT_TRUE(l.controller);
    engine::Animator a;
    a.controller = l.controller;
    // No parameter is set, so whatever happens in these 90 seconds, about 4500 steps, comes from
    // the controller's defaults.
    const auto seen = run(a, 90.0f);
    EXPECT_GE(seen.size(), 3u);
    EXPECT_TRUE(any_of(seen, s->prefix(), {"Walk", "WalkGrowl"})) << "it walks";
    EXPECT_TRUE(any_of(seen, s->prefix(), {"EatA", "StandEat", "EatB", "Drink", "SitLoop", "Sitting+", "SleepLoop"}))
        << "it rests";
    EXPECT_TRUE(seen.count(a.current_state_name()) && !a.current_state_name().empty());
  }
}

}  // namespace
}  // namespace assetgen::testing
