/*
 * Loads small JSON scenes through SceneLoader and checks both sides of the result. One test hands
 * the loaded scene to the fixture's engine, reads the component fields back and casts rays at the
 * colliders, so the values are seen to reach the physics world. The other feeds in one bad field
 * at a time and looks for the object, component and field in the error text. Both go through the
 * load helper, which registers the component types before the loader runs.
 */
#include "engine/reflect.h"
#include "physics_fixture.h"

namespace physics_test {

namespace {

struct SceneTypesTest : PhysicsFixture {
  // Registration comes before loading so that the type names in the JSON can be resolved. It is
  // repeated on each call, and the table test calls this once per case, so registering twice must
  // be harmless. Malformed JSON throws from parse instead of coming back as an error Result.
  Result<std::unique_ptr<Scene>> load(const char* text) {
    register_physics_types();
    register_render_types(TypeRegistry::global());
    AssetStore assets;
    return SceneLoader::load_json(nlohmann::json::parse(text), "test.json", assets);
  }
};

TEST_F(SceneTypesTest, CollidersAndBodiesComeFromSceneData) {
  auto s = load(R"({"objects": [
      {"name": "Ground", "layer": 8, "components": [{"type": "BoxCollider", "size": [20, 1, 20], "center": [0, -0.5, 0]}]},
      {"name": "Water", "layer": 4, "position": [10, 0, 0], "components": [{"type": "BoxCollider", "size": [4, 1, 4], "is_trigger": true}]},
      {"name": "Dino", "position": [0, 3, 0], "components": [
        {"type": "CapsuleCollider", "radius": 0.25, "height": 2, "direction": 2, "center": [0, 0.25, 0]},
        {"type": "Rigidbody", "mass": 4, "is_kinematic": true, "use_gravity": false, "freeze_rotation": true,
         "velocity": [1, 0, 0], "angular_velocity": [0, 0, 0]}]},
      {"name": "Floor", "position": [0, -5, 0], "components": [{"type": "PlaneCollider"}, {"type": "SphereCollider", "radius": 2}]}
    ]})");
  ASSERT_TRUE(s) << s.error();
  engine.set_scene(std::move(*s));
  auto* rb = engine.scene()->find("Dino")->get_component<Rigidbody>();
  ASSERT_TRUE(rb);
  EXPECT_EQ(rb->mass, 4);
  EXPECT_TRUE(rb->is_kinematic && rb->freeze_rotation && !rb->use_gravity);
  EXPECT_EQ(engine.scene()->find("Dino")->get_component<CapsuleCollider>()->direction, 2);

  RaycastHit hit;
  // The mask lets in layer 8 alone; without it the ray would meet Dino's capsule on the way down.
  // The ground box is 1 high with its centre at -0.5, so its top is at y = 0.
  ASSERT_TRUE(raycast(engine, {0, 10, 0}, {0, -1, 0}, hit, kInfinity, 1u << 8));
  EXPECT_EQ(hit.object()->name, "Ground");
  EXPECT_NEAR(hit.point.y, 0, 1e-3f);
  // Direction 2 lays the 2 long capsule along Z, from z = -1 to 1, so a ray at z = 0.5 meets it.
  // An upright one of radius 0.25 would be missed. Its top is at 3 + 0.25 + 0.25 = 3.5.
  ASSERT_TRUE(raycast(engine, {0, 10, 0.5f}, {0, -1, 0}, hit)) << "the capsule lies along Z";
  EXPECT_EQ(hit.object()->name, "Dino");
  EXPECT_NEAR(hit.point.y, 3.5f, 1e-3f);
}

TEST_F(SceneTypesTest, BadFieldsAreReportedByObjectComponentAndField) {
  // The where text is searched for inside the error, so an entry may give just the path or the
  // whole message. The direction 4294967297 is 2^32 + 1, which would pass as a valid 1 if it were
  // cut to 32 bits before the range check.
  struct Case {
    const char* component;
    const char* where;
  } cases[] = {
      {R"({"type": "CapsuleCollider", "direction": 3})", "P/CapsuleCollider/direction"},
      {R"({"type": "BoxCollider", "size": [1, 2]})", "P/BoxCollider/size"},
      {R"({"type": "Rigidbody", "is_kinematic": 1})", "P/Rigidbody/is_kinematic"},
      {R"({"type": "SphereCollider", "radius": "big"})", "P/SphereCollider/radius"},
      // Sizes and masses that no body can have, as written.
      {R"({"type": "BoxCollider", "size": [1, -2, 1]})", "test.json: P/BoxCollider/size: [1]: expected a number >= 0, got -2"},
      {R"({"type": "SphereCollider", "radius": -0.5})", "test.json: P/SphereCollider/radius: expected a number >= 0, got -0.5"},
      {R"({"type": "CapsuleCollider", "height": -2})", "test.json: P/CapsuleCollider/height: expected a number >= 0, got -2"},
      {R"({"type": "CapsuleCollider", "direction": 4294967297})", "P/CapsuleCollider/direction: expected 0 (X), 1 (Y) or 2 (Z)"},
      {R"({"type": "Rigidbody", "mass": -1})", "test.json: P/Rigidbody/mass: expected a number > 0, got -1"},
      {R"({"type": "Rigidbody", "mass": 0})", "test.json: P/Rigidbody/mass: expected a number > 0, got 0"},
      {R"({"type": "Rigidbody", "velocity": [0, 4e38, 0]})", "test.json: P/Rigidbody/velocity: [1]: 4e+38 is beyond the range of a float"},
      {R"({"type": "Camera", "field_of_view": -60})", "test.json: P/Camera/field_of_view: expected a number in (0, 180), got -60"},
      {R"({"type": "Camera", "field_of_view": 180})", "test.json: P/Camera/field_of_view: expected a number in (0, 180), got 180"},
      {R"({"type": "Camera", "near_clip": 0})", "test.json: P/Camera/near_clip: expected a number > 0, got 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.component);
    // The object is named P in each case, which is why the expected paths start with "P/".
    std::string text = std::string(R"({"objects": [{"name": "P", "components": [)") + c.component + "]}]}";
    auto scene = load(text.c_str());
    EXPECT_FALSE(scene);
    EXPECT_NE(scene.error().find(c.where), std::string::npos) << scene.error();
  }
}

}  // namespace

}  // namespace physics_test
