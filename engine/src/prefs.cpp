#include "engine/prefs.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <fcntl.h>
#include <sys/file.h>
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

// Temporary files of a save are "<file>.XXXXXX" (mkstemp). The writer holds an exclusive
// advisory lock (flock) on its temporary file from creation until it is renamed; a writer that
// was killed left its file unlocked, and the next save removes it.
constexpr size_t kTempSuffix = 7;  // ".XXXXXX"

bool is_temp_name_of(const std::string& name, const std::string& base) {
  if (name.size() != base.size() + kTempSuffix || name.compare(0, base.size(), base) != 0 || name[base.size()] != '.')
    return false;
  for (size_t i = base.size() + 1; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

bool same_file(int fd, const fs::path& path) {
  struct stat by_fd{}, by_path{};
  return fstat(fd, &by_fd) == 0 && lstat(path.c_str(), &by_path) == 0 && by_fd.st_dev == by_path.st_dev &&
         by_fd.st_ino == by_path.st_ino;
}

// A new temporary file beside `file`, locked; -1 when none can be made. A cleaner may remove the
// file between its creation and the lock: then it is made again.
int locked_temp_file(const fs::path& file, std::string& tmp) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    tmp = file.string() + ".XXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX) == 0 && same_file(fd, tmp)) return fd;
    ::close(fd);
  }
  errno = EAGAIN;
  return -1;
}

// Removes the temporary files of `file` that no writer holds: what killed writers left behind.
void remove_stale_temp_files(const fs::path& file) {
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  const std::string base = file.filename().string();
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path candidate = it->path();
    if (!is_temp_name_of(candidate.filename().string(), base)) continue;
    const int fd = ::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st{};
    // Locked: a writer is at work on it. The name checked again: it may have been renamed.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 && same_file(fd, candidate))
      ::unlink(candidate.c_str());
    ::close(fd);
  }
}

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
  std::string tmp;
  const int fd = locked_temp_file(file, tmp);
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0644) == 0;
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = ok && fsync(fd) == 0;
  // Renamed while still locked, so no cleaner takes the file for a killed writer's.
  ok = ok && std::rename(tmp.c_str(), file.c_str()) == 0;
  if (!ok) {
    const int why = errno;
    ::unlink(tmp.c_str());
    ::close(fd);
    errno = why;
    return false;
  }
  ::close(fd);
  // The rename itself is durable once the folder is synced.
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
    fsync(dir);
    ::close(dir);
  }
  remove_stale_temp_files(file);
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
