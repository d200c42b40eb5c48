// The small components of the AR scene: ColoredModel dresses a model for its page, StayOnPage
// keeps a creature on it.
#include <gtest/gtest.h>

#include <cmath>

#include "coloring/colored_model.h"
#include "coloring/stay_on_page.h"
#include "engine/physics/physics.h"
#include "fixture.h"

using namespace coloring;
using namespace coloring::testing;
using engine::Vec3;

namespace {

// Adds to the base fixture a model with two detail levels, and a page material whose shader and
// lookup texture the tests can recognise on the copies.
struct ColoredModelFixture : ColoringFixture {
  std::shared_ptr<engine::Material> page_material = std::make_shared<engine::Material>();
  std::vector<engine::Renderer*> levels;
  std::vector<std::shared_ptr<engine::Material>> eyes;

  void SetUp() override {
    ColoringFixture::SetUp();
    page_material->shader = "coloring";
    page_material->set_texture("_LookupMap", engine::Texture::solid(4, 4, 128, 0, 128, 0));
    load_target();
    // A model with two levels, each with a body and an eye material from the file.
    auto body = std::make_shared<engine::Material>();
    // Level 0 gets a skinned renderer and level 1 a plain one, so both kinds are dressed. They
    // share one body material but have separate eye materials, which lets a test tell a per-level
    // copy from a shared one.
    for (int i = 0; i < 2; ++i) {
      engine::GameObject* lod = scene->create_object("LOD" + std::to_string(i), model);
      engine::Renderer* r = i == 0 ? static_cast<engine::Renderer*>(lod->add_component<engine::SkinnedMeshRenderer>())
                                   : lod->add_component<engine::MeshRenderer>();
      eyes.push_back(std::make_shared<engine::Material>());
      r->materials = {body, eyes.back()};
      levels.push_back(r);
    }
  }

  // Sets the fields before the component is handed to the model, so they are in place for whatever
  // runs on attachment. A null material is passed on as it is.
  ColoredModel* dress(std::shared_ptr<engine::Material> m) {
    auto c = std::make_unique<ColoredModel>();
    c->CameraRenderer = camera_renderer;
    c->ButtonChange = button;
    c->material = std::move(m);
    return static_cast<ColoredModel*>(model->add_component(std::move(c)));
  }
};

TEST_F(ColoredModelFixture, EveryLevelDrawsItsBodyWithItsOwnCopyOfThePageMaterialAndColorsLive) {
  renderer->materials.clear();  // the model object's own renderer has no material slot yet
  dress(page_material);
  std::vector<engine::Material*> seen;
  for (engine::Renderer* r : {static_cast<engine::Renderer*>(renderer), levels[0], levels[1]}) {
    SCOPED_TRACE(r->game_object().path());
    ASSERT_FALSE(r->materials.empty());
    engine::Material* body = r->material(0);
    EXPECT_EQ(body->shader, "coloring");
    EXPECT_EQ(body->textures["_LookupMap"], page_material->textures["_LookupMap"]);
    // A copy, not the page material itself, and distinct from the bodies already seen: three
    // renderers, three materials.
    EXPECT_NE(body, page_material.get());
    for (engine::Material* other : seen) EXPECT_NE(body, other);
    seen.push_back(body);
    Coloring3D* c = r->game_object().get_component<Coloring3D>();
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->wired());
  }
  EXPECT_EQ(levels[0]->materials[1], eyes[0]);  // the eyes keep theirs
  EXPECT_EQ(levels[1]->materials[1], eyes[1]);
  target->set_tracked(true);
  frame();
  // The key appears in a level's own material once a tracked frame has written to it, so a count
  // of 1 shows that live coloring reaches both levels.
  for (engine::Renderer* r : levels) EXPECT_EQ(r->material(0)->matrices.count("_UvPints"), 1u);
  EXPECT_EQ(label->text, "Freeze");
  button->click();  // one click freezes every level
  // An unset optional differs from one holding true, so this fails both for a level the click
  // missed and for one set to false.
  for (engine::Renderer* r : levels) EXPECT_EQ(r->game_object().get_component<Coloring3D>()->freezed, std::optional<bool>(true));
}

TEST_F(ColoredModelFixture, WithoutAMaterialTheModelKeepsItsOwnAndTheLogSaysSo) {
  const size_t lines = engine.log().recent().size();
  dress(nullptr);
  EXPECT_EQ(engine.log().recent().size(), lines + 1);
  EXPECT_NE(engine.log().recent().back().find("Page/Model: ColoredModel"), std::string::npos);
  EXPECT_EQ(levels[0]->material(0)->shader, "standard");
  EXPECT_FALSE(levels[0]->game_object().get_component<Coloring3D>());
}

// ---- StayOnPage ----

// Walks forward every physics step and now and then changes its mind about where to go.
class Wanderer : public engine::Component {
 public:
  float speed = 0.004f;  // page widths per step
  uint64_t seed = 1;
  void fixed_update() override {
    // A linear congruential step whose unsigned overflow wraps, so a given seed repeats the same
    // walk.
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // The top four bits are zero in about one step of 16. The turn is then between -60 and 59
    // degrees: a remainder of 90 gives 30.
    if ((seed >> 60) == 0) game_object().rotate({0, static_cast<float>((seed >> 20) % 120) - 60.0f, 0});
    game_object().translate({0, 0.001f, speed});  // and drifts upwards, as a flyer might
  }
};

TEST(StayOnPage, AWandererStaysOnItsPageAndNeverPassesTheMargin) {
  engine::Engine e;
  engine::Scene* scene = e.set_scene(std::make_unique<engine::Scene>("t"));
  engine::GameObject* stage = scene->create_object("Stage");
  stage->local_rotation = engine::Quat::euler(-70, 30, 10);  // on a tilted page: its frame counts
  int outside = 0, steps = 0;
  for (uint64_t seed : {1u, 7u, 42u}) {
    engine::GameObject* walker = scene->create_object("Walker", stage);
    // Seeds 1, 7 and 42 start at headings of 37, 259 and 114 degrees.
    walker->local_rotation = engine::Quat::euler(0, static_cast<float>(seed * 37 % 360), 0);
    walker->add_component<Wanderer>()->seed = seed;
    StayOnPage* keep = walker->add_component<StayOnPage>();
    for (int i = 0; i < 3000; ++i) {
      e.frame(0.02f);
      const Vec3 p = walker->local_position;
      // Local positions are measured in the tilted stage's frame. The page lies in x and z there,
      // so extent.y bounds z.
      ASSERT_LE(std::fabs(p.x), keep->extent.x + keep->margin + 1e-5f);
      ASSERT_LE(std::fabs(p.z), keep->extent.y + keep->margin + 1e-5f);
      ASSERT_LE(p.y, keep->max_height + 1e-5f);
      outside += std::fabs(p.x) > keep->extent.x || std::fabs(p.z) > keep->extent.y;
      ++steps;
    }
    e.destroy(walker);
  }
  // Three walks of 3000 frames make 9000 steps, so fewer than 450 may lie past the extent.
  EXPECT_LT(outside, steps / 20) << outside << " of " << steps;  // it turns back before the edge
}

TEST(StayOnPage, HeadingInwardsNearTheEdgeIsLeftAlone) {
  engine::Engine e;
  engine::Scene* scene = e.set_scene(std::make_unique<engine::Scene>("t"));
  engine::GameObject* walker = scene->create_object("Walker", scene->create_object("Stage"));
  walker->add_component<StayOnPage>();
  walker->local_position = {0, 0, 0.45f};
  walker->local_rotation = engine::Quat::euler(0, 170, 0);  // towards the middle, nearly
  e.frame(0.02f);
  // Exact equality: the component must leave the rotation untouched, not merely close, and this
  // walker has no other component that turns it.
  EXPECT_EQ(walker->local_rotation, engine::Quat::euler(0, 170, 0));
  walker->local_rotation = engine::Quat::euler(0, 20, 0);  // outwards: turns back
  e.frame(0.02f);
  EXPECT_GT(engine::angle_between(walker->local_rotation, engine::Quat::euler(0, 20, 0)), 1.0f);
}

}  // namespace
