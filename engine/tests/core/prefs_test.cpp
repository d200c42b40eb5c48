#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

// App instances saving at once: each save goes through its own temporary file, so the
// file is always one writer's whole text, and no temporary file is left behind.
TEST_F(PrefsTest, ConcurrentWritersNeverTearTheFile) {
  fs::create_directories(dir);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0}, reads{0};
  std::thread reader([&] {
    while (!done) {
      std::ifstream in(file, std::ios::binary);
      if (!in) continue;
      std::stringstream ss;
      ss << in.rdbuf();
      auto j = nlohmann::json::parse(ss.str(), nullptr, false);
      if (j.is_discarded() || !j.is_object() || j.size() != 1) ++torn;
      ++reads;
    }
  });
  auto writer = [&](const std::string& value) {
    Prefs p(file);
    // Long values make a torn write likely to be seen if two writers shared a file.
    for (int i = 0; i < 500; ++i) p.set_string("Language", value + std::string(4096, static_cast<char>('a' + i % 26)));
  };
  std::vector<std::thread> writers;
  for (const char* v : {"Spanish", "English", "Spanish", "English"}) writers.emplace_back(writer, v);
  for (auto& w : writers) w.join();
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  const std::string last = Prefs(file).get_string("Language");
  EXPECT_TRUE(last.rfind("Spanish", 0) == 0 || last.rfind("English", 0) == 0);
  for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().filename(), "prefs.json");
}

// A path that names a folder (or a device such as /dev/null) is never replaced by a file.
TEST_F(PrefsTest, APathThatIsNotARegularFileIsLeftAlone) {
  fs::create_directories(dir / "prefs.json");
  std::vector<std::string> lines;
  Prefs p(dir / "prefs.json", [&](const std::string& l) { lines.push_back(l); });
  EXPECT_FALSE(p.save());
  EXPECT_TRUE(fs::is_directory(dir / "prefs.json"));
  EXPECT_FALSE(lines.empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// A writer killed mid-save leaves its temporary file; the next save removes every such file of
// this preferences file that no writer holds locked, and nothing else in the folder.
TEST_F(PrefsTest, ASaveRemovesTheTemporaryFilesKilledWritersLeft) {
  fs::create_directories(dir);
  for (const char* name : {"prefs.json.a1B2c3", "prefs.json.ZZZZZZ", "prefs.json.000000"})
    std::ofstream(dir / name) << "{\"Language\": \"Spa";  // cut off by the kill
  // Someone else's: other files, other names, a folder, a file that is being written now.
  const std::vector<std::string> kept = {"prefs.json.damaged", "prefs.json.a1B2c", "prefs.json.a1B2c3d", "prefs.json.a1-2c3",
                                         "other.json.a1B2c3", "prefs.jsonXa1B2c3", "prefs.json.Folder", "prefs.json.Locked"};
  for (const std::string& name : kept) std::ofstream(dir / name) << "x";
  fs::remove(dir / "prefs.json.Folder");
  fs::create_directory(dir / "prefs.json.Folder");
  const int writing = ::open((dir / "prefs.json.Locked").c_str(), O_RDONLY);
  ASSERT_GE(writing, 0);
  ASSERT_EQ(flock(writing, LOCK_EX), 0);

  Prefs p(file);
  p.set_string("Language", "English");
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.insert(e.path().filename().string());
  std::set<std::string> expected(kept.begin(), kept.end());
  expected.insert("prefs.json");
  EXPECT_EQ(left, expected);
  ::close(writing);  // the writer is gone: the next save removes its file too
  p.set_string("Language", "Spanish");
  EXPECT_FALSE(fs::exists(dir / "prefs.json.Locked"));
  EXPECT_TRUE(fs::exists(dir / "prefs.json.damaged"));
  EXPECT_EQ(Prefs(file).get_string("Language"), "Spanish");
}
