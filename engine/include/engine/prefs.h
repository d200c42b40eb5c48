// Persisted key-value preferences: one small JSON file, written atomically
// (temporary file, flush, rename); a save also removes the temporary files that writers killed
// mid-write left beside it. A damaged file reads as empty and is kept
// aside as "<file>.damaged"; nothing here throws.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace engine {

class Prefs {
 public:
  // In-memory only (tests, sim): nothing is written.
  Prefs() = default;
  explicit Prefs(std::filesystem::path file, std::function<void(const std::string&)> log = nullptr);

  // $XDG_CONFIG_HOME/dinoar/prefs.json, else ~/.config/dinoar/prefs.json.
  static std::filesystem::path default_file();

  std::string get_string(const std::string& key, const std::string& fallback = {}) const;
  bool has_key(const std::string& key) const { return values_.count(key) != 0; }
  void set_string(const std::string& key, const std::string& value);
  void erase_all();
  // Writes now; false (and a log line) when the file cannot be written.
  bool save();
  const std::filesystem::path& file() const { return file_; }

 private:
  void load();
  std::filesystem::path file_;
  std::function<void(const std::string&)> log_;
  std::map<std::string, std::string> values_;
};

}  // namespace engine
