// The compile step: every name of a species' tables resolved once, and a name that does not
// resolve reported with the species, never left to fail silently at run time.
#include <gtest/gtest.h>

#include "creatures/compiled_species.h"
#include "creatures/posing.h"
#include "engine/anim/animator.h"

namespace creatures {
namespace {

TEST(CompiledSpecies, EverySpeciesResolvesEveryName) {
  for (const Species* s : all_species()) {
    auto c = compile_species(*s);
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->species, s);
    EXPECT_EQ(c->chain.size(), s->chain->size());
    EXPECT_EQ(c->sounds.size(), s->sounds->size());
    for (Bone b : s->roster->bones) EXPECT_FALSE(c->bone_paths[static_cast<size_t>(b)].empty()) << s->class_name();
  }
}

TEST(CompiledSpecies, StateNamesAreTheHashedFullNames) {
  auto c = compile_species(*find_species("rap_cs"));
  ASSERT_TRUE(c) << c.error();
  const PosingTable& posing = *c->species->posing;
  ASSERT_FALSE(posing.ground.holding_states.empty());
  EXPECT_TRUE(c->posing.holding.contains(engine::name_hash("Rap|" + posing.ground.holding_states.front())));
  EXPECT_FALSE(c->posing.holding.contains(engine::name_hash(posing.ground.holding_states.front())));
}

// One table with a name of each kind that does not resolve.
TEST(CompiledSpecies, NamesThatDoNotResolveAreListedWithTheSpecies) {
  using namespace table;
  Roster roster{"test_cs", "Test", {Bone::Root, Bone::Head}, TailType::None, 4, {}, {"Step", "StepWater"}};
  SoundTable sounds{step_event("Step", "StepWater", 1, 1), event("Bite", clip("Bite"))};
  std::vector<MotionRule> chain{{{current("Walk")}, advance(0.2f, 0.1f), {always({{"Step", 6}, {"Growl", 3}})}}};
  Control control;
  Species s{&roster, &control, &chain, &sounds};
  auto c = compile_species(s);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().rfind("test_cs: ", 0), 0u) << c.error();
  for (const char* name : {"\"Bite\"", "\"Growl\"", "Head"}) EXPECT_NE(c.error().find(name), std::string::npos) << name;
  EXPECT_EQ(c.error().find("\"Step\""), std::string::npos) << "Step resolves: " << c.error();
}

}  // namespace
}  // namespace creatures
