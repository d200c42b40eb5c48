/*
 * Checks when animation events fire: once for each time the clock passes them, whatever the frame
 * size, including at loop starts and at the end of a state that plays once. Events call probe
 * methods by registered name, and the probe records the calls in order. Most tests advance the
 * animator directly; the last one runs it through engine frames and a trigger.
 */
#include <gtest/gtest.h>

#include "anim_fixture.h"
#include "engine/anim/animation_system.h"
#include "engine/engine.h"
#include "engine/reflect.h"

using namespace engine;
using Json = nlohmann::json;

namespace {

class EventProbe : public Component {
 public:
  std::vector<std::string> calls;
  void Hit(const std::string& arg) { calls.push_back(arg); }
  void OnFadeComplete() { calls.push_back("fade complete"); }
};

EventProbe* add_probe(GameObject& obj) {
  // Must come before create(), which looks the type up by name; the cast below relies on that name
  // being registered for EventProbe.
  TypeBuilder<EventProbe>("EventProbe").method("Hit", &EventProbe::Hit).method("OnFadeComplete", &EventProbe::OnFadeComplete).add();
  return static_cast<EventProbe*>(obj.add_component(TypeRegistry::global().create("EventProbe")));
}

// An object with an event probe and an animator playing one state of one second with
// events "Hit" at the given clip times.
struct EventRig {
  // Member order matters: body comes from scene, and anim and probe are added to body.
  Scene scene{"Test"};
  GameObject* body = scene.create_object("Thing");
  Animator* anim = body->add_component<Animator>();
  EventProbe* probe = add_probe(*body);

  EventRig(std::vector<float> times, bool loop) {
    Json events = Json::array();
    // The argument spells out the event's time, so a recorded call shows which event made it.
    for (float t : times) events.push_back({{"time", t}, {"function", "Hit"}, {"arg", std::to_string(t)}});
    anim->controller = anim_test::controller({{"states", {{{"name", "S"}, {"length", 1}, {"loop", loop}, {"events", events}}}}});
  }
  size_t hits() const { return probe->calls.size(); }
};

}  // namespace

TEST(AnimationEvents, FireOncePerCrossingInSmallFrames) {
  EventRig rig({0.5f}, true);
  // Time runs to 0.75, 1.25 and 1.75 s over the three calls. The event is due at 0.5 and 1.5 s, so
  // the middle stretch adds no hit.
  anim_test::run(*rig.anim, 0.75f);
  EXPECT_EQ(rig.hits(), 1u);
  anim_test::run(*rig.anim, 0.5f);
  EXPECT_EQ(rig.hits(), 1u);
  anim_test::run(*rig.anim, 0.5f);
  EXPECT_EQ(rig.hits(), 2u) << "again on the second loop";
}

TEST(AnimationEvents, AFrameThatSkipsPastStillFiresEachCrossing) {
  EventRig rig({0.5f}, true);
  rig.anim->evaluate(0.9f);
  EXPECT_EQ(rig.hits(), 1u);
  rig.anim->evaluate(2.0f);  // 0.9 -> 2.9 passes 1.5 and 2.5
  EXPECT_EQ(rig.hits(), 3u);
  EXPECT_EQ(rig.probe->calls.front(), std::to_string(0.5f)) << "the event's argument is passed";
}

TEST(AnimationEvents, StartAndEndTimes) {
  {
    SCOPED_TRACE("an event at 0 fires when the state begins and at every loop");
    EventRig rig({0.0f}, true);
    rig.anim->evaluate(0.25f);
    EXPECT_EQ(rig.hits(), 1u);
    anim_test::run(*rig.anim, 0.5f);
    EXPECT_EQ(rig.hits(), 1u);
    // Goes from 0.75 to 1.25 s, passing the loop start at 1 s, where the event at 0 is due again.
    anim_test::run(*rig.anim, 0.5f);
    EXPECT_EQ(rig.hits(), 2u);
  }
  {
    SCOPED_TRACE("an event at the end of a state that plays once fires once");
    EventRig rig({1.0f}, false);
    anim_test::run(*rig.anim, 0.5f);
    EXPECT_EQ(rig.hits(), 0u);
    anim_test::run(*rig.anim, 3.0f);
    EXPECT_EQ(rig.hits(), 1u);
  }
  {
    SCOPED_TRACE("play() at the event's time fires it on the next frame, once");
    EventRig rig({0.5f}, true);
    // The state lasts one second, so this starts exactly on the event. The first frame fires it;
    // the second starts at 0.01 s past it and must not repeat it.
    rig.anim->play("S", 0.5f);
    rig.anim->evaluate(0.01f);
    rig.anim->evaluate(0.01f);
    EXPECT_EQ(rig.hits(), 1u);
  }
}

TEST(AnimationEvents, FadeOutTriggerEndsWithOnFadeComplete) {
  Engine e;
  e.add_system(std::make_unique<AnimationSystem>());
  auto scene = std::make_unique<Scene>("S");
  GameObject* fade = scene->create_object("Fade");
  auto* anim = fade->add_component<Animator>();
  EventProbe* probe = add_probe(*fade);
  anim->controller = anim_test::controller(
      {{"parameters", {{{"name", "FadeOut"}, {"type", "trigger"}}}},
       {"entry", "Clear"},
       {"states",
        {{{"name", "Clear"}, {"length", 1}},
         {{"name", "FadeOut"}, {"length", 1}, {"loop", false}, {"events", {{{"time", 1}, {"function", "OnFadeComplete"}}}}}}},
       {"transitions", {{{"from", "Clear"}, {"to", "FadeOut"}, {"conditions", {{{"param", "FadeOut"}, {"op", "trigger"}}}}}}}});
  e.set_scene(std::move(scene));
  for (int i = 0; i < 10; ++i) e.frame(0.1f);
  EXPECT_TRUE(probe->calls.empty());
  anim->set_trigger("FadeOut");
  // Nine frames cover about 0.9 s of the one-second fade, so its end event is still ahead. The ten
  // frames after that run well past the end, and the state does not loop, so one call is expected.
  for (int i = 0; i < 9; ++i) e.frame(0.1f);
  EXPECT_TRUE(probe->calls.empty());
  for (int i = 0; i < 10; ++i) e.frame(0.1f);
  EXPECT_EQ(probe->calls, std::vector<std::string>{"fade complete"});
}
