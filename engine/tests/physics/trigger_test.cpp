/*
 * Checks when trigger stay and exit calls are made, to which objects, and how often. The fixture
 * places a trigger box "Water" and a kinematic sphere "Dino", each with a spy that counts calls by
 * the other object's name. A test moves or changes one of them, runs a known number of physics
 * steps and compares the counts, so a stay count equals the number of steps spent overlapping.
 * Table tests call build again for each case, which replaces the scene and the pointers into it.
 */
#include "physics_fixture.h"

namespace physics_test {

namespace {

// Counts the trigger calls its object receives, by the other object's name.
class TriggerSpy : public Component {
 public:
  std::map<std::string, int> stays, exits;
  // The maps die with the spy when its object is destroyed, so a test that destroys Dino reads its
  // exits through this counter instead.
  int* exits_elsewhere = nullptr;  // outlives the spy
  void on_trigger_stay(Collider& other) override { ++stays[other.game_object().name]; }
  void on_trigger_exit(Collider& other) override {
    ++exits[other.game_object().name];
    if (exits_elsewhere) ++*exits_elsewhere;
  }
};

// The pointers refer into the current scene; build sets them again, so none may be kept across a
// call to it.
struct TriggerTest : PhysicsFixture {
  TriggerSpy* water_spy = nullptr;
  TriggerSpy* dino_spy = nullptr;
  SphereCollider* dino = nullptr;
  BoxCollider* water = nullptr;
  Rigidbody* dino_body = nullptr;

  void SetUp() override {
    PhysicsFixture::SetUp();
    build();
  }
  // A fresh scene: a water trigger and a sphere "Dino" away from it.
  void build() {
    scene = engine.set_scene(std::make_unique<Scene>("triggers"));
    water = box("Water", {0, 0, 0}, {10, 2, 10}, 4, true);
    water_spy = water->game_object().add_component<TriggerSpy>();
    dino = sphere("Dino", {0, 0, 20}, 0.5f);
    dino_spy = dino->game_object().add_component<TriggerSpy>();
    dino_body = dino->game_object().add_component<Rigidbody>();
    dino_body->is_kinematic = true;
    steps(1);  // components start
  }
  GameObject& dino_object() { return dino->game_object(); }
};

TEST_F(TriggerTest, StayEveryStepOnBothSidesWhileOverlapping) {
  steps(3);
  EXPECT_TRUE(dino_spy->stays.empty()) << "apart";

  // The water box reaches 5 units from the origin along X and Z, so (2, 0, 2) is well inside it.
  dino_object().local_position = {2, 0, 2};
  // 0.1 s giving five steps means a physics step of 0.02 s. Stay calls are counted per step, not
  // per frame.
  engine.frame(0.1f);  // five physics steps in one frame
  EXPECT_EQ(dino_spy->stays["Water"], 5);
  EXPECT_EQ(water_spy->stays["Dino"], 5);
  steps(2);
  EXPECT_EQ(dino_spy->stays["Water"], 7);
  EXPECT_TRUE(dino_spy->exits.empty());
}

TEST_F(TriggerTest, ExitOnceWhenTheOverlapEnds) {
  // Each entry ends the overlap in a different way; the water's side must hear one exit in every
  // one of them, and Dino's side only while its object is still active.
  struct Case {
    const char* what;
    std::function<void(TriggerTest&)> end;
    bool dino_hears_exit;  // a deactivated or destroyed object's own components are not called
  } cases[] = {
      {"moved away", [](TriggerTest& t) { t.dino_object().local_position = {0, 0, 20}; }, true},
      {"collider disabled", [](TriggerTest& t) { t.dino->set_enabled(false); }, true},
      {"object deactivated", [](TriggerTest& t) { t.dino_object().set_active(false); }, false},
      {"object destroyed", [](TriggerTest& t) { t.engine.destroy(&t.dino_object()); }, false},
      {"collider destroyed", [](TriggerTest& t) { t.engine.destroy(t.dino); }, true},
      {"trigger turned off", [](TriggerTest& t) { t.water->is_trigger = false; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    build();
    dino_object().local_position = {1, 0, 1};
    steps(2);
    // Two stays prove that the overlap was reported before it is ended; otherwise a missing exit
    // could not be told from a missing overlap.
    ASSERT_EQ(water_spy->stays["Dino"], 2);
    int dino_exits = 0;
    dino_spy->exits_elsewhere = &dino_exits;

    c.end(*this);
    engine.frame(0);  // a destroy completes at the end of the frame
    steps(3);
    // The spy files the exit under the other object's name, so Dino's name must still be readable
    // in the call even when Dino is being destroyed.
    EXPECT_EQ(water_spy->exits["Dino"], 1);
    EXPECT_EQ(water_spy->stays["Dino"], 2);
    EXPECT_EQ(dino_exits, c.dino_hears_exit ? 1 : 0);
  }
}

TEST_F(TriggerTest, ShapesMustOverlapNotJustTheirBounds) {
  // Near a corner of the box: the sphere's bounds overlap it, the sphere does not.
  dino->radius = 1;
  // The box corner is at (5, 5) in X and Z. From 5.8 the distance to it is sqrt(0.64 + 0.64) =
  // 1.13, more than the radius of 1, while the sphere's bounds start at 4.8, inside the box.
  dino_object().local_position = {5.8f, 0, 5.8f};
  steps(2);
  EXPECT_TRUE(water_spy->stays.empty());
  // Now the distance is sqrt(0.36 + 0.36) = 0.85, less than the radius, so the shapes touch.
  dino_object().local_position = {5.6f, 0, 5.6f};
  steps(2);
  EXPECT_EQ(water_spy->stays["Dino"], 2);
}

// A pair is reported when at least one of the colliders is a trigger and a rigid body is enabled
// on Dino; which side holds the trigger makes no difference, and both sides are told.
TEST_F(TriggerTest, PairsNeedATriggerAndARigidBody) {
  struct Case {
    const char* what;
    bool water_trigger, dino_trigger, dino_body;
    bool reported;
  } cases[] = {
      {"trigger and body", true, false, true, true},
      {"body is the trigger", false, true, true, true},
      {"both triggers", true, true, true, true},
      {"no trigger", false, false, true, false},
      {"no rigid body", true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    build();
    water->is_trigger = c.water_trigger;
    dino->is_trigger = c.dino_trigger;
    dino_body->set_enabled(c.dino_body);
    dino_object().local_position = {0, 0, 0};
    steps(3);
    EXPECT_EQ(water_spy->stays["Dino"], c.reported ? 3 : 0);
    EXPECT_EQ(dino_spy->stays["Water"], c.reported ? 3 : 0);
  }
}

// Two steps in each of three modes give six stays. An exit would mean that changing is_kinematic
// had dropped the pair and made it anew. Gravity is off so that the body does not fall while it is
// dynamic.
TEST_F(TriggerTest, RigidBodiesKeepOverlappingWhateverTheirMode) {
  Rigidbody* rb = dino_body;
  rb->use_gravity = false;
  rb->is_kinematic = false;
  dino_object().local_position = {1, 0, 1};
  steps(2);
  rb->is_kinematic = true;  // a resting creature
  steps(2);
  rb->is_kinematic = false;
  steps(2);
  EXPECT_EQ(water_spy->stays["Dino"], 6);
  EXPECT_TRUE(water_spy->exits.empty());
}

// The world notices a rigid body coming or going while the scene runs, wherever it sits.
TEST_F(TriggerTest, RigidBodiesGainedOrLostWhileRunningStartOrEndTheReports) {
  using Step = std::function<void(TriggerTest&)>;
  // The body is disabled, not removed, so the "body added" case puts a second Rigidbody beside a
  // disabled one, and the enabled one must be found.
  const Step no_body = [](TriggerTest& t) { t.dino_body->set_enabled(false); };
  // Dino has no active body of its own here and depends on its parent's. The rider is 50 units up,
  // far from the water, and the true argument keeps Dino where it is in the world.
  const Step riding = [](TriggerTest& t) {
    t.dino_body->set_enabled(false);
    GameObject* rider = t.object("Rider", {0, 50, 0});
    rider->add_component<Rigidbody>()->is_kinematic = true;
    t.dino_object().set_parent(rider, true);
  };
  struct Case {
    const char* what;
    Step setup, change;
    bool reported_before, reported_after;
  } cases[] = {
      {"body added", no_body, [](TriggerTest& t) { t.dino_object().add_component<Rigidbody>()->is_kinematic = true; },
       false, true},
      {"body enabled", no_body, [](TriggerTest& t) { t.dino_body->set_enabled(true); }, false, true},
      {"body disabled", [](TriggerTest&) {}, [](TriggerTest& t) { t.dino_body->set_enabled(false); }, true, false},
      {"body destroyed", [](TriggerTest&) {}, [](TriggerTest& t) { t.engine.destroy(t.dino_body); }, true, false},
      {"put under an object with a body", no_body,
       [](TriggerTest& t) {
         GameObject* rider = t.object("Rider", {0, 50, 0});
         rider->add_component<Rigidbody>()->is_kinematic = true;
         t.dino_object().set_parent(rider, true);
       },
       false, true},
      {"the parent's body disabled", riding,
       [](TriggerTest& t) { t.dino_object().parent()->get_component<Rigidbody>()->set_enabled(false); }, true, false},
      {"taken from under it", riding, [](TriggerTest& t) { t.dino_object().set_parent(nullptr, true); }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    build();
    c.setup(*this);
    // A world position is set because Dino may hang under the rider at y = 50, where the same
    // local position would lift it out of the water.
    dino_object().set_position({1, 0, 1});
    steps(2);
    ASSERT_EQ(water_spy->stays["Dino"], c.reported_before ? 2 : 0);

    c.change(*this);
    engine.frame(0);  // a destroy completes at the end of the frame
    // Clearing the stays makes the next count cover only the three steps after the change. The
    // exits are kept, since one is expected just where the reports stopped.
    water_spy->stays.clear();
    steps(3);
    EXPECT_EQ(water_spy->stays["Dino"], c.reported_after ? 3 : 0);
    EXPECT_EQ(water_spy->exits["Dino"], c.reported_before && !c.reported_after ? 1 : 0);
  }
}

TEST_F(TriggerTest, ChildCollidersReportToTheRigidBodysObject) {
  // With Dino's own collider off, the foot is the only shape in the water, so each count below
  // comes from it.
  dino->set_enabled(false);
  GameObject* foot = scene->create_object("Foot", &dino_object());
  auto c = std::make_unique<SphereCollider>();
  c->radius = 0.25f;
  foot->add_component(std::move(c));
  dino_object().local_position = {1, 0, 1};
  steps(2);
  // The water is told of the collider that touched it, the foot, while Dino's side of the call
  // goes to the object that holds the rigid body.
  EXPECT_EQ(water_spy->stays["Foot"], 2);
  EXPECT_EQ(dino_spy->stays["Water"], 2);
}

// A handler that switches its object off in the middle of the calls.
class Leaver : public Component {
 public:
  int exits = 0;
  void on_trigger_stay(Collider&) override { game_object().set_active(false); }
  void on_trigger_exit(Collider&) override { ++exits; }
};

TEST_F(TriggerTest, HandlersMayDeactivateObjectsDuringTheCalls) {
  auto* leaver = dino_object().add_component<Leaver>();
  // The added component gets a step to start while Dino is still away from the water.
  steps(1);
  dino_object().local_position = {1, 0, 1};
  steps(3);
  EXPECT_FALSE(dino_object().active_self());
  EXPECT_EQ(water_spy->exits["Dino"], 1);
  // The first overlapping step switches Dino off. Whether the water hears that step's stay depends
  // on which side is called first, so none or one is accepted, but the exit must come once.
  EXPECT_LE(water_spy->stays["Dino"], 1);
  EXPECT_EQ(leaver->exits, 0) << "inactive objects are not called";
}

}  // namespace

}  // namespace physics_test
