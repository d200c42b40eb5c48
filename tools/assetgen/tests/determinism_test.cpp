// Two runs write the same bytes: builds are reproducible.
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "fixture.h"

namespace assetgen::testing {
namespace {

// Runs the generator into separate temporary directories and compares the files byte by byte, then
// checks how it reports a class it cannot build. bytes() reads in binary mode, so no line-end
// translation can hide a difference.
std::string bytes(const fs::path& f) {
  std::ifstream in(f, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(Generator, TwoRunsWriteIdenticalFiles) {
  // Per process: test runs of other checkouts on the machine write beside this one.
  const std::string run = std::to_string(::getpid());
  const fs::path a = fs::temp_directory_path() / ("assetgen_det_a_" + run);
  const fs::path b = fs::temp_directory_path() / ("assetgen_det_b_" + run);
  // Process ids come round again, and files left by an earlier run would be compared as if newly
  // written.
  fs::remove_all(a);
  fs::remove_all(b);
  auto quiet = [](const SpeciesResult& r, size_t, size_t) { EXPECT_TRUE(r) << r.error(); };
  ASSERT_TRUE(generate_all(a, {"rap_cs", "quet_cs"}, 2, quiet));
  // The third argument differs between the runs, 2 and then 1, and must leave no trace in the
  // output.
  ASSERT_TRUE(generate_all(b, {"rap_cs", "quet_cs"}, 1, quiet));
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(a)) {
    if (!e.is_regular_file()) continue;
    const fs::path rel = fs::relative(e.path(), a);
    ASSERT_TRUE(fs::exists(b / rel)) << rel;
    EXPECT_EQ(bytes(e.path()), bytes(b / rel)) << rel;
    ++files;
  }
  // Keeps the comparison from passing on an almost empty directory.
  EXPECT_GT(files, 20u);
  fs::remove_all(a);
  fs::remove_all(b);
}

TEST(Generator, AnUnknownClassIsReportedNotSkipped) {
  const fs::path none = fs::temp_directory_path() / ("assetgen_none_" + std::to_string(::getpid()));
  std::string reported;
  // One good class in the list does not make the whole call succeed.
  EXPECT_FALSE(generate_all(none, {"rap_cs", "none_cs"}, 1,
                            [&](const SpeciesResult& r, size_t, size_t) { reported += r.error(); }));
  EXPECT_NE(reported.find("none_cs: no such creature class"), std::string::npos);

  // A species put together by hand reaches generate_species() directly, past the class name check
  // tested above.
  creatures::Roster roster;
  roster.class_name = "none_cs";
  roster.prefix = "None";
  creatures::Species s;
  s.roster = &roster;
  const SpeciesResult r = generate_species(s, none);
  EXPECT_FALSE(r);
  EXPECT_EQ(r.error(), "none_cs: no body plan");
  fs::remove_all(none);
}

}  // namespace
}  // namespace assetgen::testing
