// The roster tables: registry, bone paths, and the cross-references between the tables
// (a clip or event name that does not resolve is a typo that would fail silently).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "creatures/species.h"

namespace creatures {
namespace {

TEST(Species, RegistryHoldsTheTwentySixClassesInRosterOrder) {
  const auto all = all_species();
  // Stops the test on a wrong count, since front and back need a non-empty list.
  ASSERT_EQ(all.size(), 26u);
  EXPECT_EQ(all.front()->class_name(), "anky_cs");
  EXPECT_EQ(all.back()->class_name(), "troo_cs");
  std::set<std::string> prefixes;
  for (const Species* s : all) {
    // The lookup must return the very same object that the list holds, not an equal one.
    EXPECT_EQ(find_species(s->class_name()), s);
    prefixes.insert(s->prefix());
    EXPECT_NE(s->control, nullptr) << s->class_name();
    EXPECT_NE(s->chain, nullptr) << s->class_name();
    EXPECT_NE(s->sounds, nullptr) << s->class_name();
  }
  // Sets drop duplicates, so a size of 26 proves that no two species share a prefix.
  EXPECT_EQ(prefixes.size(), 26u);
  EXPECT_EQ(find_species("nessie_cs"), nullptr);
}

// An empty path is the expected answer for a bone the species lacks, such as Tail0 of ptera_cs.
struct PathCase {
  const char* species;
  Bone bone;
  const char* path;
};

// A path starts at prefix and root, then follows the species' own chain. The tail hangs from root
// in bary_cs, from the pelvis in anky_cs, and behind two low spine bones in dimo_cs. The neck
// starts after the last spine bone, spine5 in rap_cs but spine3 in bary_cs.
TEST(Species, BonePathsFollowTailTypeAndNeckBase) {
  const PathCase cases[] = {
      {"rap_cs", Bone::Head, "Rap/root/spine0/spine1/spine2/spine3/spine4/spine5/neck0/neck1/neck2/neck3/head"},
      {"bary_cs", Bone::Tail1, "Bary/root/tail0/tail1"},
      {"dimo_cs", Bone::Tail0, "Dimo/root/low spine0/low spine1/pelvis/tail0"},
      {"anky_cs", Bone::Tail2, "Anky/root/pelvis/tail0/tail1/tail2"},
      {"anky_cs", Bone::Neck1, "Anky/root/spine0/spine1/spine2/spine3/spine4/neck0/neck1"},
      {"bary_cs", Bone::Head, "Bary/root/spine0/spine1/spine2/spine3/neck0/neck1/neck2/head"},
      {"quet_cs", Bone::Neck0, "Quet/root/spine0/spine1/spine2/neck0"},
      {"quet_cs", Bone::WingR, "Quet/root/spine0/spine1/spine2/right wing0"},
      {"quet_cs", Bone::Root, "Quet/root"},
      {"comp_cs", Bone::Arm2, "Comp/root/spine0/spine1/spine2/spine3/spine4/spine5/right arm0"},
      {"arge_cs", Bone::Head,
       "Arge/root/spine0/spine1/spine2/spine3/spine4/neck0/neck1/neck2/neck3/neck4/neck5/neck6/neck7/neck8/neck9/"
       "neck10/neck11/neck12/neck13/neck14/neck15/neck16/head"},
      {"ptera_cs", Bone::Tail0, ""},
  };
  for (const PathCase& c : cases) {
    const Species* s = find_species(c.species);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(bone_path(*s->roster, c.bone), c.path) << c.species << " " << bone_name(c.bone);
  }
}

// Bone counts are written as sums of groups, so rap_cs has 6 + 4 + 1 + 12 + 2 = 25. Checking the
// first and last bone as well catches a list of the right length in the wrong order or range.
TEST(Species, RosterListsMatchTheirCounts) {
  struct Count {
    const char* species;
    size_t bones, clips;
    Bone first, last;
  };
  const Count cases[] = {
      {"rap_cs", 6 + 4 + 1 + 12 + 2, 12, Bone::Spine0, Bone::Arm2},
      {"bary_cs", 3 + 3 + 1 + 6, 12, Bone::Spine0, Bone::Tail6},
      {"arge_cs", 3 + 1 + 9 + 17, 8, Bone::Spine0, Bone::Neck16},
      {"dimo_cs", 3 + 4 + 1 + 6, 12, Bone::Root, Bone::Tail5},
      {"quet_cs", 3 + 7 + 1, 11, Bone::Root, Bone::Head},
      {"spino_cs", 3 + 3 + 1 + 6, 13, Bone::Spine0, Bone::Tail6},
  };
  for (const Count& c : cases) {
    // The lookup result is dereferenced directly, so every name in the table must be registered.
    const Roster& r = *find_species(c.species)->roster;
    EXPECT_EQ(r.bones.size(), c.bones) << c.species;
    EXPECT_EQ(r.clips.size(), c.clips) << c.species;
    EXPECT_EQ(r.bones.front(), c.first) << c.species;
    EXPECT_EQ(r.bones.back(), c.last) << c.species;
  }
  // The roster of bary_cs starts its tail at Tail1, although the path of Tail1 still runs through
  // tail0.
  EXPECT_FALSE(find_species("bary_cs")->roster->has(Bone::Tail0));
  EXPECT_FALSE(find_species("oura_cs")->roster->has(PoseField::SpineRoll));
  EXPECT_TRUE(find_species("galli_cs")->roster->has(PoseField::VelY));
  EXPECT_FALSE(find_species("carn_cs")->roster->has(PoseField::VelY));
}

TEST(Species, EverySoundTableNamesOnlyItsOwnClipFields) {
  for (const Species* s : all_species()) {
    const auto& clips = s->roster->clips;
    std::set<std::string> names;
    for (const SoundEvent& e : *s->sounds) {
      // insert reports false for a name already present, which exposes a repeated event within one
      // species.
      EXPECT_TRUE(names.insert(e.name).second) << s->class_name() << " repeats " << e.name;
      for (const std::string& c : e.clip.clips)
        EXPECT_NE(std::find(clips.begin(), clips.end(), c), clips.end()) << s->class_name() << " " << e.name << " " << c;
    }
    EXPECT_NE(s->sound("Step"), nullptr) << s->class_name();
    // Must be an ASSERT, because the next line dereferences the result.
    ASSERT_NE(s->sound("Die"), nullptr) << s->class_name();
    EXPECT_TRUE(s->sound("Die")->sets_dead);
  }
}

// PlaySound ignores a name it cannot find, so a misspelled request would only show up as a missing
// sound.
TEST(Species, EveryRequestedEventExistsInTheSoundTable) {
  for (const Species* s : all_species())
    for (const std::string& name : requested_events(*s))
      EXPECT_NE(s->sound(name), nullptr) << s->class_name() << " requests " << name;
}

// Each flag is compared with a condition on the class name, so the test fails both when a listed
// species lacks the flag and when another one has it.
TEST(Species, VariantFlagsSitOnTheirSpecies) {
  for (const Species* s : all_species()) {
    const std::string& n = s->class_name();
    EXPECT_EQ(s->variants.bind_before_first_frame, n == "arge_cs") << n;
    EXPECT_EQ(s->variants.first_renderer_without_eyes, n == "troo_cs" || n == "ovi_cs" || n == "quet_cs") << n;
    EXPECT_EQ(s->variants.reset_after_frame_15, n != "arge_cs" && n != "brach_cs") << n;
    const SoundEvent* hit = s->sound("Hit");
    // A species without a Hit event yields false here, which is the expected value for all but
    // arge_cs and brach_cs.
    EXPECT_EQ(hit && hit->sets_dead, n == "arge_cs" || n == "brach_cs") << n;
  }
  EXPECT_FALSE(find_species("quet_cs")->sound("Bite")->sets_pitch);
  // The unknown-name sound test relies on this gap, since it requests GrowlC from galli_cs and
  // expects silence.
  EXPECT_EQ(find_species("galli_cs")->sound("GrowlC"), nullptr);
}

}  // namespace
}  // namespace creatures
