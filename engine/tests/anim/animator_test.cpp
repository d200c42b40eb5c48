/*
 * Checks when an animator changes state, how it moves time and what it writes to bones and
 * component fields. Most tests build a Rig and step its animator directly, without an engine; two
 * later ones use an EngineRig, whose frames run the animation system and then late_update(). The
 * clips put the bone's x between 0 and 1 for Idle and between 10 and 12 for Walk, so x shows which
 * pose was written. Steps of 1/64 s are exact in binary, which lets the expected times be worked
 * out by hand.
 */
#include <gtest/gtest.h>

#include "anim_fixture.h"
#include "engine/anim/animation_system.h"
#include "engine/engine.h"
#include "engine/reflect.h"

using namespace engine;
using anim_test::controller;
using anim_test::run;
using Json = nlohmann::json;

namespace {

// An object "Dino" with a bone "Dino/root/bone" and an animator; states "A|Idle" (1 s, loop,
// bone x 0 -> 1) and "A|Walk" (2 s, loop, bone x 10 -> 12).
struct Rig {
  // Declared first because the initialisers below create objects in it.
  Scene scene{"Test"};
  GameObject* body = scene.create_object("Dino");
  GameObject* bone = scene.create_object("bone", scene.create_object("root", body));
  Animator* anim = body->add_component<Animator>();

  explicit Rig(Json transitions, Json parameters = Json::array(), Json states = {}) {
    if (states.is_null())
      states = Json::array({{{"name", "A|Idle"}, {"clip", "Idle"}}, {{"name", "A|Walk"}, {"clip", "Walk"}}});
    // Curve paths start below the animator's object: "root/bone" here is "Dino/root/bone" in the
    // scene.
    anim->controller = controller({{"parameters", parameters}, {"entry", "A|Idle"}, {"states", states},
                                   {"transitions", transitions}},
                                  {{"Idle", anim_test::slide("Idle", "root/bone", 0, 1, 1)},
                                   {"Walk", anim_test::slide("Walk", "root/bone", 10, 12, 2)}});
  }
  std::string state() const { return anim->current_state_name(); }
};

// Duration 0 completes the change within the evaluate() that starts it. extra is applied last, so
// a "duration" of 0.5 there replaces the 0.
Json idle_to_walk(Json conditions, Json extra = Json::object()) {
  Json t = {{"from", "A|Idle"}, {"to", "A|Walk"}, {"duration", 0}};
  if (!conditions.empty()) t["conditions"] = conditions;
  for (auto& [k, v] : extra.items()) t[k] = v;
  return Json::array({t});
}

Json go_true() { return Json::array({{{"param", "Go"}, {"op", "true"}}}); }
Json go_param() { return Json::array({{{"name", "Go"}, {"type", "bool"}}}); }

struct ConditionCase {
  const char* type;
  Json default_value;
  const char* op;
  Json value;
  Json set_false;  // a value that must not fire the transition
  Json set_true;   // a value that must
};

// A trigger has no false setting, so false leaves it alone.
void set(Animator& a, const std::string& type, const Json& v) {
  if (type == "int") a.set_int("P", v.get<int>());
  else if (type == "float") a.set_float("P", v.get<float>());
  else if (type == "bool") a.set_bool("P", v.get<bool>());
  else if (v.get<bool>()) a.set_trigger("P");
}

}  // namespace

TEST(Animator, EachConditionKindTakesItsTransition) {
  // In the greater and less rows the value that must not fire equals the threshold, so the
  // comparison has to be strict: greater than 1 stays false at 1 and is true at 2.
  const ConditionCase cases[] = {
      {"int", 0, "equals", 2, 3, 2},
      {"int", 2, "not_equals", 2, 2, 5},
      {"int", 0, "greater", 1, 1, 2},
      {"int", 5, "less", 3, 3, 2},
      {"float", 0.0, "greater", 0.5, 0.5, 0.75},
      {"float", 1.0, "less", 0.5, 0.5, 0.25},
      {"bool", false, "true", nullptr, false, true},
      {"bool", true, "false", nullptr, true, false},
      {"trigger", nullptr, "trigger", nullptr, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.op);
    Json cond = {{"param", "P"}, {"op", c.op}};
    if (!c.value.is_null()) cond["value"] = c.value;
    Json param = {{"name", "P"}, {"type", c.type}};
    if (!c.default_value.is_null()) param["default"] = c.default_value;
    Rig rig(idle_to_walk(Json::array({cond})), Json::array({param}));
    rig.anim->evaluate(0.1f);
    EXPECT_EQ(rig.state(), "A|Idle") << "the default value must not fire";
    set(*rig.anim, c.type, c.set_false);
    rig.anim->evaluate(0.1f);
    EXPECT_EQ(rig.state(), "A|Idle");
    set(*rig.anim, c.type, c.set_true);
    rig.anim->evaluate(0.1f);
    EXPECT_EQ(rig.state(), "A|Walk");
  }
}

TEST(Animator, TriggerIsConsumedByItsTransition) {
  // The way back waits for the same trigger, so a trigger left set would return the animator to
  // Idle on the second step.
  Json there = {{"from", "A|Idle"}, {"to", "A|Walk"}, {"conditions", {{{"param", "Go"}, {"op", "trigger"}}}}};
  Json back = {{"from", "A|Walk"}, {"to", "A|Idle"}, {"conditions", {{{"param", "Go"}, {"op", "trigger"}}}}};
  Rig rig(Json::array({there, back}), Json::array({{{"name", "Go"}, {"type", "trigger"}}}));
  rig.anim->set_trigger("Go");
  rig.anim->evaluate(0.1f);
  EXPECT_EQ(rig.state(), "A|Walk");
  EXPECT_FALSE(rig.anim->get_bool("Go"));
  rig.anim->evaluate(0.1f);
  EXPECT_EQ(rig.state(), "A|Walk") << "one trigger takes one transition";
}

TEST(Animator, ParametersAreTypedAndUnknownNamesIgnored) {
  Rig rig(Json::array(), Json::array({{{"name", "State"}, {"type", "int"}, {"default", 3}},
                                      {{"name", "On"}, {"type", "bool"}, {"default", true}},
                                      {{"name", "Blend"}, {"type", "float"}, {"default", 0.5}}}));
  EXPECT_EQ(rig.anim->get_int("State"), 3);
  EXPECT_TRUE(rig.anim->get_bool("On"));
  EXPECT_FLOAT_EQ(rig.anim->get_float("Blend"), 0.5f);
  rig.anim->set_int("Missing", 4);
  EXPECT_EQ(rig.anim->get_int("Missing"), 0);
  EXPECT_FALSE(rig.anim->has_parameter(name_hash("Missing")));
  rig.anim->set_float("State", 9.5f);  // another type: ignored
  EXPECT_EQ(rig.anim->get_int("State"), 3);
}

TEST(Animator, ExitTimeWaitsForTheSourceState) {
  Rig rig(idle_to_walk(Json::array(), {{"exit_time", 0.9}}));
  // Idle lasts 1 s. After 56 frames its time is 0.875, still short of 0.9; two more make 58/64 =
  // 0.90625 and the exit point is passed.
  run(*rig.anim, 0.875f);
  EXPECT_EQ(rig.state(), "A|Idle");
  run(*rig.anim, 1.0f / 32);
  EXPECT_EQ(rig.state(), "A|Walk");
}

TEST(Animator, LoopingExitTimeBelowOneWaitsForTheNextPass) {
  // The condition becomes true after the exit point of the first pass: the transition
  // waits for the exit point of the second pass.
  Rig rig(idle_to_walk(go_true(), {{"exit_time", 0.5}}), go_param());
  run(*rig.anim, 0.75f);
  rig.anim->set_bool("Go", true);
  // Brings Idle to 1.25, past the first exit point and short of the second at 1.5. The 17 frames
  // after that end at 1.515625.
  run(*rig.anim, 0.5f);
  EXPECT_EQ(rig.state(), "A|Idle");
  run(*rig.anim, 0.25f + 1.0f / 64);
  EXPECT_EQ(rig.state(), "A|Walk");
}

TEST(Animator, CrossFadeReportsNextStateProgressAndBlendsThePose) {
  Rig rig(idle_to_walk(go_true(), {{"duration", 0.5}}), go_param());
  EXPECT_FALSE(rig.anim->in_transition());
  EXPECT_EQ(rig.anim->transition_progress(), 0);
  EXPECT_FALSE(rig.anim->next_state().valid);
  rig.anim->set_bool("Go", true);
  rig.anim->evaluate(0);  // starts the cross-fade at Idle time 0, Walk time 0
  ASSERT_TRUE(rig.anim->in_transition());
  // Half of the 0.5 s fade. Walk is 2 s long, so the same 0.25 s is 0.125 of it.
  run(*rig.anim, 0.25f);
  EXPECT_TRUE(rig.anim->current_state().is_name("A|Idle"));
  EXPECT_TRUE(rig.anim->next_state().is_name("A|Walk"));
  EXPECT_EQ(rig.anim->next_state_name(), "A|Walk");
  EXPECT_FLOAT_EQ(rig.anim->transition_progress(), 0.5f);
  EXPECT_FLOAT_EQ(rig.anim->next_state().normalized_time, 0.125f);
  // Idle at 0.25 s gives x = 0.25, Walk at 0.25 s gives x = 10.25; half way: 5.25.
  EXPECT_NEAR(rig.bone->local_position.x, 5.25f, 1e-4f);
  // The fade is over and Walk keeps the 0.5 s it played meanwhile: 0.5 / 2 = 0.25, and x = 10 + 2
  // * 0.25 = 10.5.
  run(*rig.anim, 0.25f);
  EXPECT_FALSE(rig.anim->in_transition());
  EXPECT_EQ(rig.state(), "A|Walk");
  EXPECT_EQ(rig.anim->transition_progress(), 0);
  EXPECT_NEAR(rig.anim->current_state().normalized_time, 0.25f, 1e-5f);
  EXPECT_NEAR(rig.bone->local_position.x, 10.5f, 1e-4f);
}

TEST(Animator, NormalizedDurationIsAFractionOfTheSourceState) {
  // Walk is 2 s long: a normalized duration of 0.5 lasts one second.
  Json t = {{"from", "A|Walk"}, {"to", "A|Idle"}, {"exit_time", 0.0001}, {"duration", 0.5}, {"fixed_duration", false}};
  Rig rig(Json::array({t}));
  ASSERT_TRUE(rig.anim->play("A|Walk", 0));
  // exit_time is practically zero, so the fade starts with the first frames; the tolerance of 0.02
  // allows for one frame, 1/64 = 0.0156.
  run(*rig.anim, 0.5f);
  EXPECT_TRUE(rig.anim->in_transition());
  EXPECT_NEAR(rig.anim->transition_progress(), 0.5f, 0.02f);
  run(*rig.anim, 0.5f + 1.0f / 32);
  EXPECT_EQ(rig.state(), "A|Idle");
}

TEST(Animator, NormalizedTimeGrowsWhileLoopingAndClampsOnce) {
  Json states = Json::array({{{"name", "A|Idle"}, {"clip", "Idle"}},
                             {{"name", "A|Walk"}, {"clip", "Walk"}, {"loop", false}}});
  Rig rig(Json::array(), Json::array(), states);
  // Idle runs through its 1 s clip two and a half times: the time reads 2.5 while the pose is that
  // of 0.5.
  run(*rig.anim, 2.5f);
  EXPECT_NEAR(rig.anim->current_state().normalized_time, 2.5f, 1e-5f);
  EXPECT_NEAR(rig.bone->local_position.x, 0.5f, 1e-4f) << "the pose wraps with the loop";
  rig.anim->play("A|Walk");
  // 5 s is more than twice the length of Walk, which does not loop here, so time stops at 1 and x
  // at its last key, 12.
  run(*rig.anim, 5);
  EXPECT_FLOAT_EQ(rig.anim->current_state().normalized_time, 1.0f);
  EXPECT_FLOAT_EQ(rig.bone->local_position.x, 12.0f);
}

TEST(Animator, StateSpeedAndPlaybackSpeedScaleTime) {
  Json states = Json::array({{{"name", "A|Idle"}, {"clip", "Idle"}, {"speed", 2.0}}, {{"name", "A|Walk"}, {"clip", "Walk"}}});
  Rig rig(Json::array(), Json::array(), states);
  // The factors multiply: 1 s * 2 * 0.75 = 1.5. Either one alone would give 2 or 0.75.
  rig.anim->speed = 0.75f;
  run(*rig.anim, 1);
  EXPECT_NEAR(rig.anim->current_state().normalized_time, 1.5f, 1e-5f);
}

TEST(Animator, PlaybackSpeedSlowsTransitions) {
  Rig rig(idle_to_walk(go_true(), {{"duration", 1.0}}), go_param());
  rig.anim->speed = 0.75f;
  rig.anim->set_bool("Go", true);
  rig.anim->evaluate(0);
  run(*rig.anim, 1);
  // Playback speed scales the fade and both states: 0.75 s has passed, which is 0.75 of the fade
  // and of Idle and 0.375 of the 2 s Walk.
  EXPECT_NEAR(rig.anim->transition_progress(), 0.75f, 1e-5f);
  EXPECT_NEAR(rig.anim->next_state().normalized_time, 0.375f, 1e-5f);
  EXPECT_NEAR(rig.anim->current_state().normalized_time, 0.75f, 1e-5f);
}

TEST(Animator, PlayEntersAStateAtOnceAndCancelsATransition) {
  Rig rig(idle_to_walk(go_true(), {{"duration", 1.0}}), go_param());
  rig.anim->set_bool("Go", true);
  rig.anim->evaluate(0.1f);
  ASSERT_TRUE(rig.anim->in_transition());
  // Cleared so that the evaluate() further down does not start the transition again from Idle.
  rig.anim->set_bool("Go", false);
  EXPECT_TRUE(rig.anim->play("A|Idle", 0.5f));
  EXPECT_FALSE(rig.anim->in_transition());
  EXPECT_EQ(rig.state(), "A|Idle");
  EXPECT_FLOAT_EQ(rig.anim->current_state().normalized_time, 0.5f);
  // A zero step writes the pose for the new time without advancing it.
  rig.anim->evaluate(0);
  EXPECT_FLOAT_EQ(rig.bone->local_position.x, 0.5f);
  EXPECT_FALSE(rig.anim->play("A|Nothing"));
  EXPECT_EQ(rig.state(), "A|Idle");
}

TEST(Animator, AnyStateTransitionSkipsItsOwnTargetUnlessAllowed) {
  for (bool to_self : {false, true}) {
    SCOPED_TRACE(to_self);
    Json any = {{"from", "*"}, {"to", "A|Walk"}, {"conditions", go_true()}, {"can_transition_to_self", to_self}};
    Rig rig(Json::array({any}), go_param());
    rig.anim->set_bool("Go", true);
    rig.anim->evaluate(0.1f);
    EXPECT_EQ(rig.state(), "A|Walk");
    // Walk begins at 0 in the step that enters it, so 0.5 s later it stands at 0.5 / 2 = 0.25.
    // With self transitions allowed, Go stays true and each frame enters Walk afresh at 0.
    run(*rig.anim, 0.5f);
    EXPECT_NEAR(rig.anim->current_state().normalized_time, to_self ? 0 : 0.25f, 1e-5f)
        << "only a transition to itself restarts the state every frame";
  }
}

TEST(Animator, ANewControllerRestartsAtItsEntryState) {
  Rig rig(Json::array());
  rig.anim->play("A|Walk", 0.5f);
  rig.anim->controller = controller({{"states", {{{"name", "B|Rest"}}}}});
  // No evaluate() comes between: reading the state is enough to notice the new controller. It
  // names no entry, and its one state is used.
  EXPECT_EQ(rig.state(), "B|Rest");
  EXPECT_EQ(rig.anim->current_state().normalized_time, 0);
}

TEST(Animator, WithoutControllerEverythingReadsEmpty) {
  Scene scene;
  auto* a = scene.create_object("x")->add_component<Animator>();
  a->evaluate(0.1f);
  EXPECT_FALSE(a->current_state().valid);
  EXPECT_FALSE(a->play("A|Idle"));
  EXPECT_EQ(a->current_state_name(), "");
  EXPECT_EQ(a->get_int("State"), 0);
}

namespace {

// Bends the bone after animation, as a posing pass would.
class Bender : public Component {
 public:
  GameObject* bone = nullptr;
  // Adds instead of assigning, so y would climb 5, 10, 15 if the animator did not write it back to
  // 0 each frame.
  void late_update() override { bone->local_position.y += 5; }
};

struct EngineRig {
  Engine e;
  GameObject* body = nullptr;
  GameObject* bone = nullptr;
  Animator* anim = nullptr;
  EngineRig() {
    e.add_system(std::make_unique<AnimationSystem>());
    auto scene = std::make_unique<Scene>("S");
    body = scene->create_object("Dino");
    bone = scene->create_object("bone", scene->create_object("root", body));
    anim = body->add_component<Animator>();
    anim->controller = controller({{"states", {{{"name", "A|Idle"}, {"clip", "Idle"}}}}},
                                  {{"Idle", anim_test::slide("Idle", "root/bone", 0, 1, 1)}});
    body->add_component<Bender>()->bone = bone;
    e.set_scene(std::move(scene));
  }
};

}  // namespace

TEST(Animator, WritesTheBonesEveryFrameBeforeTheAfterAnimationPass) {
  EngineRig rig;
  for (int i = 0; i < 3; ++i) {
    rig.e.frame(0.25f);
    EXPECT_FLOAT_EQ(rig.bone->local_position.y, 5.0f) << "the animator rewrites the pose each frame";
  }
  EXPECT_NEAR(rig.bone->local_position.x, 0.75f, 1e-5f);
}

TEST(Animator, ADestroyedBoneIsDroppedFromThePose) {
  EngineRig rig;
  // The bender is the last component because EngineRig adds it after the animator.
  rig.body->components().back()->set_enabled(false);  // the bender would touch the bone
  // The first frame lets the animator write to the bone while it exists, so the later ones test
  // what it kept of it.
  rig.e.frame(0.1f);
  rig.e.destroy(rig.bone);
  rig.e.frame(0.1f);
  rig.e.frame(0.1f);  // would write through a dangling pointer
  EXPECT_EQ(rig.e.scene()->find("Dino/root/bone"), nullptr);
  EXPECT_TRUE(rig.anim->current_state().is_name("A|Idle"));
}

namespace {

class Tinted : public Component {
 public:
  Color color{0.2f, 0.4f, 0.6f, 1};
  float strength = 0;
};

}  // namespace

TEST(Animator, AnimatesNumberFieldsAndEntriesOfListFields) {
  // Registers in the global registry, where create() looks below, so this has to come first.
  TypeBuilder<Tinted>("Tinted").field("color", &Tinted::color).field("strength", &Tinted::strength).add();
  Scene scene;
  GameObject* fade = scene.create_object("Fade");
  auto* anim = fade->add_component<Animator>();
  auto* tint = static_cast<Tinted*>(fade->add_component(TypeRegistry::global().create("Tinted")));
  // Element 3 of a colour is alpha. The curve for a component the object lacks has to load and
  // play without stopping the others.
  auto read = clip_from_json(Json::parse(R"({"curves": [
      {"component": "Tinted", "field": "color", "element": 3, "keys": [[0, 0], [1, 1]]},
      {"component": "Tinted", "field": "strength", "keys": [[0, 2], [1, 4]]},
      {"component": "Missing", "field": "x", "keys": [[0, 0]]}]})"),
                             "fade.json");
  ASSERT_TRUE(read) << read.error();
  const auto clip = *read;
  anim->controller = controller({{"states", {{{"name", "FadeOut"}, {"clip", "Fade"}, {"loop", false}}}}}, {{"Fade", clip}});
  // Half way through 1 s: alpha is 0.5 and strength 2 + (4 - 2) * 0.5 = 3, against starting values
  // of 1 and 0.
  run(*anim, 0.5f);
  EXPECT_NEAR(tint->color.a, 0.5f, 1e-5f);
  EXPECT_EQ(tint->color.r, 0.2f) << "the other entries stay";
  EXPECT_NEAR(tint->strength, 3, 1e-5f);
}
