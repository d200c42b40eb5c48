#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/prefs.h"

using namespace engine;
namespace fs = std::filesystem;

struct PrefsTest : testing::Test {
  fs::path dir = fs::temp_directory_path() / ("dinoar_prefs_" + std::to_string(::getpid()));
  fs::path file = dir / "prefs.json";
  void SetUp() override { fs::remove_all(dir); }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(PrefsTest, PersistsAcrossRunsAndErases) {
  {
    Prefs p(file);
    EXPECT_EQ(p.get_string("Language", "none"), "none");
    p.set_string("Language", "Spanish");
  }
  Prefs again(file);
  EXPECT_EQ(again.get_string("Language"), "Spanish");
  EXPECT_FALSE(fs::exists(fs::path(file) += ".tmp"));
  again.erase_all();
  EXPECT_EQ(Prefs(file).get_string("Language", "x"), "x");
}

TEST_F(PrefsTest, DamagedFileReadsEmptyAndIsKeptAside) {
  for (const char* damage : {"{not json", "[1, 2]", "{\"Language\": 5}", ""}) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(file) << damage;
    std::vector<std::string> lines;
    Prefs p(file, [&](const std::string& l) { lines.push_back(l); });
    EXPECT_EQ(p.get_string("Language", "fallback"), "fallback") << damage;
    EXPECT_TRUE(fs::exists(fs::path(file) += ".damaged")) << damage;
    EXPECT_EQ(lines.size(), 1u);
    p.set_string("Language", "English");
    EXPECT_EQ(Prefs(file).get_string("Language"), "English");
  }
}

TEST_F(PrefsTest, UnwritableLocationLogsAndKeepsValuesInMemory) {
  fs::create_directories(dir);
  std::ofstream(dir / "blocker") << "a file where a directory should be";
  std::vector<std::string> lines;
  Prefs p(dir / "blocker" / "prefs.json", [&](const std::string& l) { lines.push_back(l); });
  p.set_string("Language", "English");
  EXPECT_EQ(p.get_string("Language"), "English");
  EXPECT_FALSE(lines.empty());
}
