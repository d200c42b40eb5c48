#include "engine/prefs.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

#include <nlohmann/json.hpp>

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
  std::ifstream in(file_, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  auto j = nlohmann::json::parse(ss.str(), nullptr, /*allow_exceptions=*/false);
  bool ok = j.is_object();
  if (ok) {
    for (auto& [k, v] : j.items()) {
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

bool Prefs::save() {
  if (file_.empty()) return true;
  std::error_code ec;
  fs::create_directories(file_.parent_path(), ec);
  nlohmann::json j = nlohmann::json::object();
  for (auto& [k, v] : values_) j[k] = v;
  std::string text = j.dump(2) + "\n";
  fs::path tmp = file_;
  tmp += ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (f) {
    ok = std::fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
  }
  if (ok) {
    fs::rename(tmp, file_, ec);
    ok = !ec;
  }
  if (!ok) {
    fs::remove(tmp, ec);
    if (log_) log_("cannot write preferences file " + file_.string());
  }
  return ok;
}

}  // namespace engine
