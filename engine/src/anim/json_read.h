// Small checked readers for the animation JSON formats; the first problem is kept as
// "label: where: what".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/anim/animation.h"

namespace engine::json_read {

class Reader {
 public:
  explicit Reader(std::string label) : label_(std::move(label)) {}

  bool fail(const std::string& where, const std::string& what) {
    if (error_.empty()) error_ = label_ + ": " + (where.empty() ? "" : where + ": ") + what;
    return false;
  }
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  bool required_string(const nlohmann::json& j, const char* key, const std::string& where, std::string& out);
  bool optional_string(const nlohmann::json& j, const char* key, const std::string& where, std::string& out);
  bool required_number(const nlohmann::json& j, const char* key, const std::string& where, float& out);
  bool optional_number(const nlohmann::json& j, const char* key, const std::string& where, float& out);
  bool optional_bool(const nlohmann::json& j, const char* key, const std::string& where, bool& out);
  // The array under `key`; nullptr when absent (ok() stays true) or not an array (fails).
  const nlohmann::json* optional_array(const nlohmann::json& j, const char* key, const std::string& where);
  const nlohmann::json* required_array(const nlohmann::json& j, const char* key, const std::string& where);

 private:
  static std::string at(const std::string& where, const char* key) { return where.empty() ? key : where + "/" + key; }
  std::string label_;
  std::string error_;
};

}  // namespace engine::json_read

namespace engine {
// Reads an optional "events" list of {"time", "function", "arg"} objects.
bool read_events(json_read::Reader& r, const nlohmann::json& j, const std::string& where,
                 std::vector<AnimationEvent>& out);
}  // namespace engine
