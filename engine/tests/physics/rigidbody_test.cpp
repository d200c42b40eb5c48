/*
 * Runs bodies for a fixed number of 0.02 s steps and checks where they end up or how fast they
 * still move. Components are the only interface: a test writes velocity, mass, flags or the
 * object's position, lets the steps carry them into the simulation, and reads the results back
 * from the same fields. Tolerances are wider than for ray casts because bodies settle and collide
 * over many steps.
 */
#include "physics_fixture.h"

namespace physics_test {

namespace {

struct RigidbodyTest : PhysicsFixture {
  // The collider goes on first and the body joins the same object with its flags already set. The
  // object owns both, so the returned pointer is valid only as long as the object.
  Rigidbody* ball_body(Vec3 position, bool kinematic, bool gravity) {
    SphereCollider* s = sphere("Ball", position, 0.5f);
    auto rb = std::make_unique<Rigidbody>();
    rb->is_kinematic = kinematic;
    rb->use_gravity = gravity;
    return static_cast<Rigidbody*>(s->game_object().add_component(std::move(rb)));
  }
};

TEST_F(RigidbodyTest, GravityVelocityAndKinematicFlag) {
  struct Case {
    const char* what;
    bool kinematic, gravity;
    Vec3 velocity;
    Vec3 expected;  // position after one second
  } cases[] = {
      {"falls onto the ground and rests", false, true, {}, {0, 0.5f, 0}},
      {"without gravity it stays", false, false, {}, {0, 3, 0}},
      {"velocity moves it", false, false, {2, 0, 0}, {2, 3, 0}},
      {"kinematic ignores gravity and velocity", true, true, {2, 0, 0}, {0, 3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh scene for each case leaves no earlier ball or ground in the way. `scene` must be
    // reassigned, since the helpers create their objects through it.
    scene = engine.set_scene(std::make_unique<Scene>("bodies"));
    box("Ground", {0, -0.5f, 0}, {20, 1, 20}, 8);
    Rigidbody* rb = ball_body({0, 3, 0}, c.kinematic, c.gravity);
    rb->velocity = c.velocity;
    steps(50);
    expect_near(rb->game_object().position(), c.expected, 0.03f, "position");
  }
}

TEST_F(RigidbodyTest, ComponentsMoveBodiesThroughTheTransform) {
  box("Ground", {0, -0.5f, 0}, {20, 1, 20}, 8);
  Rigidbody* rb = ball_body({0, 0.5f, 0}, false, true);
  steps(10);
  rb->game_object().local_position = {5, 4, 0};  // a teleport by a component
  rb->velocity = {};
  steps(1);
  EXPECT_NEAR(rb->game_object().position().x, 5, 1e-4f);
  // A single step of falling from 4 costs very little height, so a body still at its old place
  // near 0.5 would fail here.
  EXPECT_GT(rb->game_object().position().y, 3.9f);
  EXPECT_LT(rb->velocity.y, 0) << "falling again";
}

TEST_F(RigidbodyTest, FrozenRotationStaysWhileSpinIsApplied) {
  for (bool freeze : {true, false}) {
    SCOPED_TRACE(freeze);
    scene = engine.set_scene(std::make_unique<Scene>("spin"));
    Rigidbody* rb = ball_body({0, 3, 0}, false, false);
    rb->freeze_rotation = freeze;
    rb->angular_velocity = {0, 2, 0};
    steps(10);
    // At 2 radians per second, 10 steps make 0.4 radians or about 23 degrees; the threshold of 10
    // degrees leaves room for damping.
    float turned = angle_between(rb->game_object().rotation(), Quat::identity());
    if (freeze)
      EXPECT_NEAR(turned, 0, 1e-3f);
    else
      EXPECT_GT(turned, 10);
  }
}

// A body takes its shape from its object's first collider that is not a trigger: turning the
// flags while the scene runs changes which collider the body rests on.
TEST_F(RigidbodyTest, TriggerFlagsWhileRunningChooseTheBodysCollider) {
  box("Ground", {0, -0.5f, 0}, {20, 1, 20}, 8);
  SphereCollider* ball = sphere("Body", {0, 4, 0}, 0.5f, 0, true);
  GameObject& o = ball->game_object();
  auto post = std::make_unique<BoxCollider>();
  post->size = {1, 3, 1};
  o.add_component(std::move(post));
  // Without rotation the post stays upright, so its rest height is half of its 3 units.
  o.add_component<Rigidbody>()->freeze_rotation = true;
  steps(75);
  EXPECT_NEAR(o.position().y, 1.5f, 0.03f) << "on the box";
  ball->is_trigger = false;
  steps(75);
  EXPECT_NEAR(o.position().y, 0.5f, 0.03f) << "on the sphere, the first collider now";
}

TEST_F(RigidbodyTest, HeavierBodyPushesHarder) {
  // Two bodies meet head on without gravity; the heavy one keeps most of its speed.
  scene = engine.set_scene(std::make_unique<Scene>("push"));
  Rigidbody* light = ball_body({-2, 0, 0}, false, false);
  Rigidbody* heavy = ball_body({2, 0, 0}, false, false);
  light->mass = 1;
  heavy->mass = 20;
  light->velocity = {2, 0, 0};
  heavy->velocity = {-2, 0, 0};
  // The gap of 3 closes at speed 4 in 0.75 s, half of the time run. Momentum is 1 * 2 - 20 * 2 =
  // -38, so even without any bounce both would move on at -38 / 21 = -1.8.
  steps(75);
  EXPECT_LT(light->velocity.x, -1) << "thrown back";
  EXPECT_LT(heavy->velocity.x, -1) << "barely slowed";
}

}  // namespace

}  // namespace physics_test
