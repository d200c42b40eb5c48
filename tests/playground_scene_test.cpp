// End to end: the "Playground" scene with the generated prefabs and ground, headless. Checks
// what the scene promises (ground on layer 8 with a slope steeper than 25 degrees, a "Water"
// trigger, the 26 species apart from each other under their own control, a camera and a
// light) and that over a few hundred frames nobody sinks into the ground or leaves it.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "creatures/creature.h"
#include "creatures/posing.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "runtime.h"

namespace creatures {
namespace {

using engine::Vec3;

struct Playground {
  Playground() {
    auto file = engine->assets().resolve("scenes/playground.json");
    EXPECT_TRUE(file) << file.error();
    if (!file) return;
    engine->load_scene_file(*file, "Playground");
    auto loaded = engine->load_scene_now();
    EXPECT_TRUE(loaded) << loaded.error();
    engine->frame(0.02f);
    for (engine::GameObject* o : engine->find_with_tag("Dino"))
      if (auto* c = o->get_component<Creature>()) herd.push_back(c);
  }

  // The ground straight below (x, z), cast from high above; false when there is none.
  bool ground(float x, float z, engine::RaycastHit& hit) {
    return engine::raycast(*engine, {x, 200, z}, {0, -1, 0}, hit, engine::kInfinity, kGroundLayerMask);
  }

  std::unique_ptr<engine::Engine> engine = app::make_engine(app::RuntimeOptions{});
  std::vector<Creature*> herd;
};

float slope_degrees(Vec3 normal) { return std::acos(std::fabs(normal.y)) * engine::kRad2Deg; }

TEST(PlaygroundScene, HoldsGroundWaterCameraLightAndEverySpeciesOnce) {
  Playground p;
  ASSERT_TRUE(p.engine->scene());
  engine::GameObject* terrain = p.engine->scene()->find("Terrain");
  ASSERT_NE(terrain, nullptr);
  EXPECT_EQ(terrain->layer, 8);
  EXPECT_NE(terrain->get_component<engine::MeshCollider>(), nullptr);

  int waters = 0;
  p.engine->scene()->for_each_object([&](engine::GameObject& o) {
    if (o.name != "Water") return;
    ++waters;
    auto* trigger = o.get_component<engine::Collider>();
    ASSERT_NE(trigger, nullptr);
    EXPECT_TRUE(trigger->is_trigger);
    EXPECT_NE(o.layer, 8);  // the creatures wade through it to the pond's floor
  });
  EXPECT_EQ(waters, 1);
  EXPECT_NE(engine::Camera::main(*p.engine), nullptr);
  bool light = false;
  p.engine->scene()->for_each_object([&](engine::GameObject& o) { light = light || o.get_component<engine::Light>(); });
  EXPECT_TRUE(light);

  std::set<std::string> species;
  for (Creature* c : p.herd) {
    species.insert(c->species()->class_name());
    EXPECT_TRUE(c->AI) << c->species()->class_name();
  }
  EXPECT_EQ(p.herd.size(), 26u);
  EXPECT_EQ(species.size(), 26u);
}

TEST(PlaygroundScene, CreaturesStandApartOnGentleGround) {
  Playground p;
  ASSERT_EQ(p.herd.size(), 26u);
  for (size_t i = 0; i < p.herd.size(); ++i) {
    const Vec3 a = p.herd[i]->game_object().position();
    engine::RaycastHit hit;
    ASSERT_TRUE(p.ground(a.x, a.z, hit)) << p.herd[i]->species()->class_name();
    EXPECT_LT(slope_degrees(hit.normal), 15) << p.herd[i]->species()->class_name();
    for (size_t j = i + 1; j < p.herd.size(); ++j) {
      const Vec3 b = p.herd[j]->game_object().position();
      EXPECT_GT(std::hypot(a.x - b.x, a.z - b.z), 4) << p.herd[i]->species()->class_name() << " "
                                                     << p.herd[j]->species()->class_name();
    }
  }
}

TEST(PlaygroundScene, TheGroundHasGentleHillsAndASlopeSteeperThanTwentyFiveDegrees) {
  Playground p;
  float steepest = 0;
  int gentle = 0, samples = 0;
  for (float x = -50; x <= 50; x += 0.5f)
    for (float z = -50; z <= 50; z += 0.5f) {
      engine::RaycastHit hit;
      ASSERT_TRUE(p.ground(x, z, hit)) << x << " " << z;
      const float s = slope_degrees(hit.normal);
      steepest = std::max(steepest, s);
      ++samples;
      if (s < 15) ++gentle;
    }
  EXPECT_GT(steepest, 25);
  EXPECT_GT(gentle, samples * 9 / 10);
}

TEST(PlaygroundScene, NobodySinksIntoTheGroundAndThePlantedOnesStayOnIt) {
  Playground p;
  ASSERT_EQ(p.herd.size(), 26u);
  for (int frame = 0; frame < 300; ++frame) {
    p.engine->frame(0.02f);
    if (frame < 20) continue;  // the jumpers and flyers settle from where the scene put them
    for (Creature* c : p.herd) {
      const Vec3 at = c->game_object().position();
      ASSERT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z)) << c->species()->class_name();
      engine::RaycastHit hit;
      ASSERT_TRUE(p.ground(at.x, at.z, hit)) << c->species()->class_name() << " left the ground at " << frame;
      const float above = at.y - hit.point.y;
      EXPECT_GT(above, -0.1f) << c->species()->class_name() << " at frame " << frame;
      if (c->species()->posing->ground.variant == GroundVariant::Planted) {
        EXPECT_NEAR(above, 0, 0.05f) << c->species()->class_name() << " at frame " << frame;
      }
    }
  }
}

}  // namespace
}  // namespace creatures
