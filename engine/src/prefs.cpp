#include "engine/prefs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/json_file.h"

namespace engine {

namespace fs = std::filesystem;

Prefs::Prefs(fs::path file, std::function<void(const std::string&)> log) : file_(std::move(file)), log_(std::move(log)) {
  load();
}

fs::path Prefs::default_file() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  fs::path base;
  if (xdg && *xdg && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home && *home ? home : "/tmp") / ".config";
  }
  return base / "dinoar" / "prefs.json";
}

void Prefs::load() {
  values_.clear();
  std::error_code ec;
  if (file_.empty() || !fs::exists(file_, ec)) return;
  if (!fs::is_regular_file(file_, ec)) {
    if (log_) log_("preferences file " + file_.string() + " is not a regular file; it is left alone, nothing is saved");
    return;
  }
  std::ifstream in(file_, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  auto parsed = parse_json(ss.str());
  bool ok = parsed && parsed->is_object();
  if (ok) {
    for (auto& [k, v] : parsed->items()) {
      if (!v.is_string()) {
        ok = false;
        break;
      }
      values_[k] = v.get<std::string>();
    }
  }
  if (!ok) {
    values_.clear();
    fs::path aside = file_;
    aside += ".damaged";
    fs::rename(file_, aside, ec);
    if (log_) log_("preferences file " + file_.string() + " is damaged; kept aside as " + aside.string() + ", starting empty");
  }
}

std::string Prefs::get_string(const std::string& key, const std::string& fallback) const {
  auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

void Prefs::set_string(const std::string& key, const std::string& value) {
  values_[key] = value;
  save();
}

void Prefs::erase_all() {
  values_.clear();
  save();
}

namespace {

// Writes all of `text` to a new file beside `file` and renames it over `file`. The temporary
// name is unique (mkstemp), so two writers never share it; a reader sees the old file or the
// new one, never a part.
bool replace_file(const fs::path& file, const std::string& text) {
  // Renaming over a device or a folder (`--prefs /dev/null`) would replace it with a file.
  std::error_code ec;
  if (fs::exists(file, ec) && !fs::is_regular_file(file, ec)) {
    errno = EINVAL;
    return false;
  }
  std::string tmp = file.string() + ".XXXXXX";
  const int fd = mkstemp(tmp.data());
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0644) == 0;
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = ok && fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && std::rename(tmp.c_str(), file.c_str()) == 0;
  if (!ok) {
    const int why = errno;
    ::unlink(tmp.c_str());
    errno = why;
    return false;
  }
  // The rename itself is durable once the folder is synced.
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
    fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace

bool Prefs::save() {
  if (file_.empty()) return true;
  std::error_code ec;
  fs::create_directories(file_.parent_path(), ec);
  nlohmann::json j = nlohmann::json::object();
  for (auto& [k, v] : values_) j[k] = v;
  const bool ok = replace_file(file_, json_text(j, 2) + "\n");
  if (!ok && log_) log_("cannot write preferences file " + file_.string() + ": " + std::strerror(errno));
  return ok;
}

}  // namespace engine
