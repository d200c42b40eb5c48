/*
 * Writes the screen to a PNG on request. TakeSnapshot only raises a flag; on_post_render, at the
 * main camera's next pass, clears it, picks folder and file name, asks the render system for the
 * screenshot and reports the outcome in the log and on the banner. A coroutine takes the banner
 * down after _bannerSeconds.
 */
#include "coloring/snapshot.h"

#include <cstdlib>
#include <ctime>
#include <fstream>

#include "coloring/banner.h"
#include "engine/engine.h"
#include "engine/reflect.h"
#include "engine/render/render.h"

namespace coloring {

namespace fs = std::filesystem;

namespace {

fs::path home() {
  const char* h = std::getenv("HOME");
  return h && *h ? fs::path(h) : fs::path("/tmp");
}

// XDG_PICTURES_DIR="$HOME/Pictures" or an absolute path; nothing else is expanded.
std::optional<fs::path> pictures_from_user_dirs() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME counts as unset, so the lookup does not depend on the working
  // directory.
  const fs::path dir = config && *config && fs::path(config).is_absolute() ? fs::path(config) : home() / ".config";
  std::ifstream in(dir / "user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_PICTURES_DIR=";
  while (std::getline(in, line)) {
    // The key must open the line, so commented-out entries are passed over; the first match
    // decides the result.
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // The prefix is six characters long: $HOME/Pictures leaves Pictures to append to home().
    if (value.rfind("$HOME/", 0) == 0) return home() / value.substr(6);
    if (value == "$HOME") return home();
    if (!value.empty() && value.front() == '/') return fs::path(value);
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

fs::path pictures_folder() {
  if (auto p = pictures_from_user_dirs()) return *p;
  return home() / "Pictures";
}

fs::path free_picture_name(const fs::path& folder) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "dinoar-%Y%m%d-%H%M%S", &local);
  std::error_code ec;
  fs::path file = folder / (std::string(stamp) + ".png");
  // A second picture within the same second gets -2, the next -3. This overload of exists answers
  // false when the check itself fails, so an unreadable folder ends the loop instead of throwing.
  for (int n = 2; fs::exists(file, ec); ++n) file = folder / (std::string(stamp) + "-" + std::to_string(n) + ".png");
  return file;
}

// Several requests before the next pass merge into one picture.
void Snapshot::TakeSnapshot() { pending_ = true; }

void Snapshot::on_post_render(engine::Camera& camera) {
  if (!pending_ || &camera != engine::Camera::main(engine())) return;
  // Cleared before the attempt, so a failure is not repeated on every frame.
  pending_ = false;
  engine::RenderSystem* rs = engine().system<engine::RenderSystem>();
  const fs::path folder = pictures_folder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  const fs::path file = free_picture_name(folder);
  // Starts as a failure, so a missing render system is reported like any other error; a folder
  // error goes first.
  engine::Status saved = engine::Error{"no render service"};
  if (ec) saved = engine::Error{folder.string() + ": " + ec.message()};
  else if (rs) saved = rs->save_screenshot(file);
  if (saved) {
    last_ = file;
    engine().log().line("snapshot: " + file.string());
    tell(in_language(engine(), _savedSpanish, _savedEnglish) + file.filename().string());
    return;
  }
  engine().log().line(game_object().path() + ": Snapshot: " + file.string() + ": " + saved.error());
  tell(in_language(engine(), _failedSpanish, _failedEnglish));
}

void Snapshot::tell(const std::string& message) {
  if (show_banner(engine(), message)) start_routine(hide_banner_later());
}

engine::Routine Snapshot::hide_banner_later() {
  co_await engine::wait_seconds(_bannerSeconds);
  hide_banner(engine());
}

void Snapshot::register_type(engine::TypeRegistry& registry) {
  engine::TypeBuilder<Snapshot>("Snapshot")
      .field("_savedSpanish", &Snapshot::_savedSpanish)
      .field("_savedEnglish", &Snapshot::_savedEnglish)
      .field("_failedSpanish", &Snapshot::_failedSpanish)
      .field("_failedEnglish", &Snapshot::_failedEnglish)
      .field("_bannerSeconds", &Snapshot::_bannerSeconds)
      .method("TakeSnapshot", &Snapshot::TakeSnapshot)
      .add(registry);
}

}  // namespace coloring
