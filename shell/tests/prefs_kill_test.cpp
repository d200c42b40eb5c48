// The language preference survives the app being killed while it writes: a child process
// stores the language over and over and is killed at random moments; after every kill the
// file holds one of the two values and parses, and the next save clears what the killed
// writers left.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/prefs.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void write_forever(const fs::path& file) {
  engine::Prefs prefs(file);
  // A long second key makes each write take a while, so kills land inside writes too.
  prefs.set_string("Padding", std::string(16 * 1024, 'x'));
  for (long i = 0;; ++i) prefs.set_string("Language", i % 2 ? "English" : "Spanish");
}

TEST(PrefsKill, TheFileParsesAfterEveryKillDuringAWrite) {
  const fs::path dir = fs::temp_directory_path() / ("shell_prefs_kill_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "prefs.json";
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> micros(500, 40000);
  constexpr int kKills = 100;
  int with_language = 0;
  for (int k = 0; k < kKills; ++k) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) write_forever(file);
    std::this_thread::sleep_for(std::chrono::microseconds(micros(rng)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    if (!fs::exists(file)) continue;  // killed before its first write ended
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const auto j = nlohmann::json::parse(text.str(), nullptr, false);
    ASSERT_TRUE(j.is_object()) << "after kill " << k << ": " << text.str().substr(0, 80);
    if (j.contains("Language")) {
      ++with_language;
      EXPECT_TRUE(j["Language"] == "English" || j["Language"] == "Spanish") << j["Language"];
    }
    std::vector<std::string> logged;
    engine::Prefs reread(file, [&](const std::string& l) { logged.push_back(l); });
    EXPECT_TRUE(logged.empty()) << "after kill " << k << ": " << (logged.empty() ? "" : logged[0]);
  }
  EXPECT_GT(with_language, kKills / 2) << "most kills should come after the first write";
  fs::path aside = file;
  aside += ".damaged";
  EXPECT_FALSE(fs::exists(aside));
  // The killed writers' temporary files go with the next save that completes.
  engine::Prefs(file).set_string("Language", "Spanish");
  for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().filename(), "prefs.json");
  fs::remove_all(dir);
}

}  // namespace
