/*
 * Loads scenes whose objects name a glTF model and checks the objects, renderers and animation
 * that come out of it. ModelScene writes the assets and sets up the engine; load() then builds a
 * scene from JSON, and a test either inspects it directly or hands it to the engine and steps
 * frames. The expected paths, colors and angles come from skinned_model() and change with it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/anim/animation_system.h"
#include "engine/anim/animator.h"
#include "engine/reflect.h"
#include "engine/render/render.h"
#include "model_fixture.h"

using namespace engine;
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// An asset root with models/rap.glb and a controller that plays its "Walk".
struct ModelScene {
  // Declared before the engine, which takes this path as its asset root: members are initialized
  // in the order they are declared.
  fs::path root = model_test::temp_folder("scene");
  Engine e{EngineConfig{1, {root}}};

  ModelScene() {
    fs::create_directories(root / "models");
    fs::create_directories(root / "controllers");
    auto written = write_gltf(model_test::skinned_model(), root / "models" / "rap.glb");
    EXPECT_TRUE(written) << written.error();
    // The state "Rap|Walk" and its clip "Walk" have different names on purpose: the state is
    // looked up by the first, the model's clip by the second.
    std::ofstream(root / "controllers" / "rap.json")
        << R"({"model": "models/rap.glb", "entry": "Rap|Walk", "states": [{"name": "Rap|Walk", "clip": "Walk"}]})";
    std::ofstream(root / "models" / "broken.glb") << "glTF but not really";
    register_render_types(TypeRegistry::global());
    install_animation(e);
  }

  // Places the same model twice, under two names, so tests can tell what the instances share from
  // what each owns. The name "scene.json" is just a label that begins the error messages.
  Result<std::unique_ptr<Scene>> load(const std::string& model) {
    Json dino = {{"model", model},
                 {"components", {{{"type", "Animator"}, {"controller", "controllers/rap.json"}}}}};
    Json a = dino, b = dino;
    a["name"] = "Dino";
    b["name"] = "Dino Two";
    return SceneLoader::load_json({{"objects", {a, b}}}, "scene.json", e.assets());
  }
};

}  // namespace

TEST(ModelInScene, InstancesTheNodeTreeWithRenderersAndOwnMaterials) {
  ModelScene s;
  auto loaded = s.load("models/rap.glb");
  ASSERT_TRUE(loaded) << loaded.error();
  const auto scene = std::move(*loaded);
  GameObject* spine = scene->find("Dino/Rap/root/spine 0");
  ASSERT_TRUE(spine);
  EXPECT_EQ(spine->local_scale, (Vec3{1, 2, 1}));
  GameObject* body = scene->find("Dino/Body");
  ASSERT_TRUE(body);
  auto* r = body->get_component<SkinnedMeshRenderer>();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->type_name(), "SkinnedMeshRenderer");
  ASSERT_EQ(r->bones.size(), 2u);
  // The bones follow the order of the skin's joints, nodes 1 and 2, because the vertices refer to
  // them by position in that list.
  EXPECT_EQ(r->bones[0], scene->find("Dino/Rap/root"));
  EXPECT_EQ(r->bones[1], spine);
  // Comes from the skin's skeleton, node 0, which is not itself among the bones.
  EXPECT_EQ(r->root_bone, scene->find("Dino/Rap"));
  EXPECT_EQ(r->mesh->triangle_count(), 2u);
  ASSERT_EQ(r->materials.size(), 2u);
  EXPECT_EQ(r->materials[1]->asset_name, "eyes");

  auto* other = scene->find("Dino Two/Body")->get_component<SkinnedMeshRenderer>();
  EXPECT_NE(other->materials[0], r->materials[0]) << "each instance owns its materials";
  EXPECT_EQ(other->mesh, r->mesh) << "the mesh is shared";
  // Changes one instance and then looks at the other, which must still have the color from the
  // file.
  r->materials[0]->set_color("_Color", Color::black());
  EXPECT_EQ(other->materials[0]->color(), (Color{1, 0.5f, 0.25f, 1}));
}

TEST(ModelInScene, TheAnimatorDrivesTheModelsBonesByPath) {
  ModelScene s;
  auto scene = s.load("models/rap.glb");
  ASSERT_TRUE(scene) << scene.error();
  s.e.set_scene(std::move(*scene));
  // Four frames of 0.125 s make exactly 0.5 s, with no rounding. The rotation is then halfway from
  // 0 to 45 degrees, 22.5, and the position has just reached its second key, y = 2.
  for (int i = 0; i < 4; ++i) s.e.frame(0.125f);
  GameObject* spine = s.e.scene()->find("Dino/Rap/root/spine 0");
  GameObject* root = s.e.scene()->find("Dino/Rap/root");
  EXPECT_NEAR(angle_between(spine->local_rotation, Quat::angle_axis(22.5f, Vec3::right())), 0, 0.05f);
  EXPECT_FLOAT_EQ(root->local_position.y, 2) << "the step key at 0.5 s holds";
  EXPECT_TRUE(s.e.scene()->find("Dino")->get_component<Animator>()->current_state().is_name("Rap|Walk"));
}

TEST(ModelInScene, ABrokenOrMissingModelStopsTheSceneWithAClearMessage) {
  ModelScene s;
  // Holds how the message starts: the scene, the object and field, then the model's path. No file
  // is made for "../outside.glb", yet the message must be about the path and not about a missing
  // asset.
  struct Case {
    const char* model;
    const char* message_start;
  } cases[] = {
      {"models/broken.glb", "scene.json: Dino/model: models/broken.glb: "},
      {"models/none.glb", "scene.json: Dino/model: models/none.glb: no such asset"},
      {"../outside.glb", "scene.json: Dino/model: ../outside.glb: asset paths must be relative and stay inside the asset root"},
  };
  for (const auto& c : cases) {
    auto scene = s.load(c.model);
    EXPECT_FALSE(scene);
    EXPECT_EQ(scene.error().rfind(c.message_start, 0), 0u) << scene.error();
  }
}
