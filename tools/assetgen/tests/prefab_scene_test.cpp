// Every prefab loads through the scene loader with the real component types, the way a
// scene entry {"prefab": "prefabs/rap_cs.json"} uses it.
#include "engine_openal/openal.h"
#include "creatures/creature.h"
#include "engine/engine.h"
#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/audio/audio.h"
#include "engine/model/model.h"
#include "engine/physics/physics.h"
#include "engine/reflect.h"
#include "engine/render/render.h"
#include "engine/scene.h"
#include "fixture.h"

namespace assetgen::testing {
namespace {

// Builds a small scene in memory for each species, with one object that names the prefab and
// overrides one component, then inspects what the loader made of it. Component types and the model
// hook are set up once for the suite, while each test gets its own asset store with its root and
// file loaders. Both must be in place before a scene is loaded.
class PrefabScenes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine::TypeRegistry& reg = engine::TypeRegistry::global();
    engine::register_engine_types(reg);
    ASSERT_TRUE(creatures::register_creature_types());
    engine::install_model_hook();
  }
  void SetUp() override {
    // The first call to asset_root() in a process may generate the whole asset set, so this can
    // take a while.
    assets_.add_root(asset_root());
    engine::register_animation_loaders(assets_);
    engine::openal::register_sound_file_loader(assets_);
  }
  engine::AssetStore assets_;
};

TEST_F(PrefabScenes, EveryPrefabLoadsWithItsRigPartsClipsAndTextures) {
  for (const creatures::Species* s : creatures::all_species()) {
    SCOPED_TRACE(s->class_name());
    // In nlohmann's brace syntax a list of key and value pairs becomes an object and other lists
    // become arrays, so "objects" and "components" each hold an array of one object.
    const nlohmann::json scene = {
        {"objects",
         {{{"prefab", paths_of(*s).prefab()}, {"position", {1, 0, 2}}, {"components", {{{"type", s->class_name()}, {"AI", true}}}}}}}};
    auto loaded = engine::SceneLoader::load_json(scene, "prefab test", assets_);
    ASSERT_TRUE(loaded) << loaded.error();
    const auto sc = std::move(*loaded);
    ASSERT_EQ(sc->roots().size(), 1u);
    // A plain pointer into the scene, so sc has to stay alive for the rest of the loop body.
    engine::GameObject* top = sc->roots()[0];
    EXPECT_EQ(top->tag, "Dino");
    ASSERT_NE(top->first_child(), nullptr);
    EXPECT_EQ(top->first_child()->name, s->prefix());
    for (creatures::Bone b : s->roster->bones)
      EXPECT_NE(top->find(creatures::bone_path(*s->roster, b)), nullptr) << creatures::bone_name(b);

    auto* c = top->get_component<creatures::Creature>();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->AI) << "the scene entry overrides the prefab's component";
    // Equal sizes let the loop use one index for both lists, so a missing clip is reported by its
    // roster name.
    ASSERT_EQ(c->clips.size(), s->roster->clips.size());
    for (size_t i = 0; i < c->clips.size(); ++i) {
      ASSERT_TRUE(c->clips[i]) << s->roster->clips[i];
      EXPECT_GT(c->clips[i]->length_seconds(), 0.05f);
    }
    EXPECT_EQ(c->skin.size(), 3u);
    EXPECT_EQ(c->eyes.size(), 16u);
    for (const auto& t : c->eyes) ASSERT_TRUE(t && t->width > 0);

    auto* lods = top->get_component<engine::LODGroup>();
    ASSERT_NE(lods, nullptr);
    // The triangle comparison below indexes levels 0 and 2 and relies on this check.
    ASSERT_EQ(lods->levels.size(), 3u);
    for (const auto& level : lods->levels) {
      ASSERT_EQ(level.renderers.size(), 1u);
      ASSERT_NE(level.renderers[0], nullptr);
      ASSERT_GE(level.renderers[0]->materials.size(), 2u) << "body and eyes";
    }
    // If the last level has 1000 triangles, the first needs at least 4000.
    EXPECT_GE(lods->levels[0].renderers[0]->triangle_count(), 4 * lods->levels[2].renderers[0]->triangle_count());
    auto* anim = top->get_component<engine::Animator>();
    ASSERT_NE(anim, nullptr);
    ASSERT_TRUE(anim->controller);
    for (const char* part : {"AudioSource", "Rigidbody", "CapsuleCollider"}) {
      bool found = false;
      // Parts are found by their registered type name; a component may have no type info, so that
      // is tested first.
      for (const auto& comp : top->components()) found = found || (comp->type_info() && comp->type_info()->name == part);
      EXPECT_TRUE(found) << part;
    }
  }
}

}  // namespace
}  // namespace assetgen::testing
