// Construction, registration and rig binding of the 26 creature types.
#include <gtest/gtest.h>

#include "creatures/tests/fixture.h"
#include "engine/reflect.h"
#include "engine/scene.h"

namespace creatures {
namespace {

using testing::Rig;
using testing::RigOptions;

class EverySpecies : public ::testing::TestWithParam<const Species*> {};

// Puts the class name at the end of each test name, e.g. "Roster/EverySpecies.<test>/rap_cs".
// GoogleTest needs these suffixes to be unique and made of letters, digits and underscores.
std::string species_name(const ::testing::TestParamInfo<const Species*>& info) { return info.param->class_name(); }

INSTANTIATE_TEST_SUITE_P(Roster, EverySpecies, ::testing::ValuesIn(all_species().begin(), all_species().end()),
                         species_name);

// Covers both directions: roster bones must be bound to the node at their path, and the other
// slots must stay empty.
TEST_P(EverySpecies, StartsWithItsDefaultsAndBindsEveryRosterBone) {
  const Species& s = *GetParam();
  Rig rig(s.class_name());
  rig.engine.frame(0.02f);  // arge_cs binds on its first frame
  Creature& c = *rig.creature;
  EXPECT_EQ(c.Health, 100);
  EXPECT_EQ(c.scale, 0.25f);
  EXPECT_EQ(c.LodLevel, lodselect::Auto);
  EXPECT_EQ(c.BodySkin, skinselect::SkinA);
  EXPECT_EQ(c.EyesSkin, eyesselect::Type0);
  EXPECT_FALSE(c.AI);
  // The scale field has to reach the body's transform, not just hold its default.
  EXPECT_EQ(rig.body->local_scale, engine::Vec3(0.25f, 0.25f, 0.25f));
  EXPECT_EQ(c.anim, rig.anim);
  EXPECT_EQ(c.source, rig.source);
  EXPECT_NE(c.lods, nullptr);
  EXPECT_NE(c.rg, nullptr);
  EXPECT_EQ(c.rend, rig.renderers);
  for (Bone b : s.roster->bones) {
    // Checked first and fatally, because if both the slot and the path lookup were null, the
    // comparison below would pass.
    ASSERT_NE(c.bone(b), nullptr) << bone_name(b);
    EXPECT_EQ(c.bone(b), rig.body->find(bone_path(*s.roster, b))) << bone_name(b);
  }
  // Walks the whole enum by number to reach the bones this species does not list.
  for (int b = 0; b < kBoneCount; ++b) {
    if (!s.roster->has(static_cast<Bone>(b))) {
      EXPECT_EQ(c.bone(static_cast<Bone>(b)), nullptr) << b;
    }
  }
}

TEST_P(EverySpecies, GivesEyeTexturesToAllButTheFirstRendererOfThreeSpecies) {
  const Species& s = *GetParam();
  // Both skins differ from the defaults SkinA and Type0, so a creature that ignored its settings
  // would fail here.
  RigOptions o;
  o.body_skin = skinselect::SkinC;
  o.eyes_skin = eyesselect::Type5;
  Rig rig(s.class_name(), o);
  // A species that binds late has its textures in place only after a frame has run.
  rig.engine.frame(0.02f);
  for (size_t i = 0; i < rig.renderers.size(); ++i) {
    EXPECT_EQ(rig.renderers[i]->material(0)->main_texture(), rig.creature->skin[2]) << i;
    // Material 0 is the body and material 1 the eyes. Only renderer 0 of a flagged species keeps
    // the eye texture it was authored with; its body texture is still replaced.
    const bool kept = i == 0 && s.variants.first_renderer_without_eyes;
    EXPECT_EQ(rig.renderers[i]->material(1)->main_texture(), kept ? rig.authored_eyes[0] : rig.creature->eyes[5]) << i;
  }
}

TEST(Binding, ArgeBindsOnItsFirstFrameOthersAtCreation) {
  RigOptions wait;
  // Without this option the rig would not show the unbound state that the next checks look for.
  wait.bind_now = false;
  Rig arge("arge_cs", wait);
  EXPECT_FALSE(arge.creature->bound());
  EXPECT_EQ(arge.creature->bone(Bone::Head), nullptr);
  EXPECT_EQ(arge.creature->anim, nullptr);
  arge.engine.frame(0.02f);
  EXPECT_TRUE(arge.creature->bound());
  EXPECT_NE(arge.creature->bone(Bone::Head), nullptr);

  // Same options but no frame is run, so being bound here shows that binding happened at creation.
  Rig brach("brach_cs", wait);
  EXPECT_TRUE(brach.creature->bound());
  EXPECT_NE(brach.creature->bone(Bone::Head), nullptr);
}

// The tail hangs straight from the root node, and tail0 appears in the path of Tail1 without
// having a slot of its own.
TEST(Binding, BaryonyxNeverBindsTheTailRootNode) {
  Rig rig("bary_cs");
  EXPECT_EQ(rig.creature->bone(Bone::Tail1), rig.body->find("Bary/root/tail0/tail1"));
  EXPECT_EQ(rig.creature->bone(Bone::Tail0), nullptr);
  // Proves the node exists in the rig, so the empty Tail0 slot is not caused by a missing node.
  ASSERT_NE(rig.body->find("Bary/root/tail0"), nullptr);
}

TEST(Binding, AnUnresolvedBoneStaysEmptyAndEveryRoutineSkipsIt) {
  RigOptions o;
  o.missing_bone = Bone::Neck3;  // also removes the head below it
  Rig rig("rap_cs", o);
  EXPECT_EQ(rig.creature->bone(Bone::Neck3), nullptr);
  EXPECT_EQ(rig.creature->bone(Bone::Head), nullptr);
  // Bones above the gap must still bind; one failed lookup may not stop the others.
  EXPECT_NE(rig.creature->bone(Bone::Neck2), nullptr);
  // Holding W and setting a spine yaw gives the movement and posing code something to do with the
  // incomplete rig.
  rig.hold({engine::Key::W});
  rig.creature->spineYaw = 10;
  for (int i = 0; i < 10; ++i) rig.engine.frame(0.02f);
  // There is no value to compare: getting through ten frames without a crash is the result.
  SUCCEED();
}

TEST(Binding, AnOutOfRangeSkinLeavesTheMaterialAlone) {
  RigOptions o;
  // Valid skins run from 0 to 2. The cast gets 7 past the enum, and the texture must stay null
  // rather than come from an index outside the skins.
  o.body_skin = static_cast<skinselect>(7);
  Rig rig("rap_cs", o);
  EXPECT_EQ(rig.renderers[0]->material(0)->main_texture(), nullptr);
}

TEST(Registration, TheTwentySixNamesCreateTheirSpecies) {
  // Tests that use the registry register the types themselves, so they do not depend on the order
  // in which tests run.
  const engine::Status registered = register_creature_types();
  ASSERT_TRUE(registered) << registered.error();
  for (const Species* s : all_species()) {
    auto c = engine::TypeRegistry::global().create(s->class_name());
    ASSERT_NE(c, nullptr) << s->class_name();
    auto* creature = dynamic_cast<Creature*>(c.get());
    ASSERT_NE(creature, nullptr);
    // Compares pointers: the creature must refer to the very row in the species list, not to a
    // copy. Below, it must also have one clip slot for each clip in the roster.
    EXPECT_EQ(creature->species(), s);
    EXPECT_EQ(creature->clips.size(), s->roster->clips.size());
  }
}

TEST(Registration, PoseFieldsAreReadOnlyAndFollowTheRoster) {
  ASSERT_TRUE(register_creature_types());
  const engine::TypeInfo* rap = engine::TypeRegistry::global().find("rap_cs");
  const engine::TypeInfo* carn = engine::TypeRegistry::global().find("carn_cs");
  const engine::TypeInfo* oura = engine::TypeRegistry::global().find("oura_cs");
  ASSERT_TRUE(rap && carn && oura);
  // Motion state is visible by name but read-only, whereas the settings and assets in the second
  // list must stay writable.
  for (const char* f : {"velZ", "ang", "spineYaw", "currframe", "lastframe", "onwater", "isdead", "velY"}) {
    ASSERT_NE(rap->field(f), nullptr) << f;
    EXPECT_TRUE(rap->field(f)->read_only) << f;
  }
  for (const char* f : {"AI", "BodySkin", "EyesSkin", "LodLevel", "scale", "infos", "Health", "skin", "eyes", "Bite"}) {
    ASSERT_NE(rap->field(f), nullptr) << f;
    EXPECT_FALSE(rap->field(f)->read_only) << f;
  }
  // A pose field the roster leaves out must be missing from the type altogether. Finding spineRoll
  // on rap_cs shows that its absence on oura_cs belongs to that species.
  EXPECT_EQ(carn->field("velY"), nullptr);
  EXPECT_EQ(oura->field("spineRoll"), nullptr);
  EXPECT_NE(rap->field("spineRoll"), nullptr);
}

TEST(Registration, SceneDataSetsThePublicFieldsAndRejectsBadValues) {
  ASSERT_TRUE(register_creature_types());
  engine::AssetStore assets;
  auto loaded = engine::SceneLoader::load_json(
      nlohmann::json::parse(R"({"objects": [{"name": "Dino", "components": [
        {"type": "rap_cs", "AI": true, "scale": 0.5, "BodySkin": 2, "EyesSkin": 15, "LodLevel": 2, "Health": 40}]}]})"),
      "bipeds.json", assets);
  ASSERT_TRUE(loaded) << loaded.error();
  // The scene is moved out and kept in a local because the creature pointer below points into it.
  const auto scene = std::move(*loaded);
  auto* c = dynamic_cast<Creature*>(scene->find("Dino")->get_component("rap_cs"));
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->AI);
  EXPECT_EQ(c->scale, 0.5f);
  EXPECT_EQ(c->BodySkin, skinselect::SkinC);
  EXPECT_EQ(c->EyesSkin, eyesselect::Type15);
  EXPECT_EQ(c->LodLevel, lodselect::Lod_2);
  EXPECT_EQ(c->Health, 40);

  struct Bad {
    const char* component;
    const char* error;
  };
  // In order: a read-only field, a value one above the range, a value one below it, and a field
  // this species does not have.
  const Bad bad[] = {
      {R"({"type": "rap_cs", "velZ": 1})", "bad.json: Dino/rap_cs/velZ: field cannot be set from scene data"},
      {R"({"type": "rap_cs", "BodySkin": 3})", "bad.json: Dino/rap_cs/BodySkin: value 3 is outside 0..2"},
      {R"({"type": "rap_cs", "LodLevel": -2})", "bad.json: Dino/rap_cs/LodLevel: value -2 is outside -1..2"},
      {R"({"type": "carn_cs", "velY": 0})", "bad.json: Dino/carn_cs/velY: unknown field"},
  };
  for (const Bad& b : bad) {
    // A fresh document for each case keeps one bad component per load, so the error can only come
    // from that one.
    auto j = nlohmann::json::parse(R"({"objects": [{"name": "Dino", "components": []}]})");
    j["objects"][0]["components"].push_back(nlohmann::json::parse(b.component));
    auto scene = engine::SceneLoader::load_json(j, "bad.json", assets);
    EXPECT_FALSE(scene);
    // The whole text is compared, so the path of file, object, component and field is part of what
    // is being tested.
    EXPECT_EQ(scene.error(), b.error);
  }
}

}  // namespace
}  // namespace creatures
