/*
 * Checks and converts single JSON members for the animation readers. A required method reports a
 * missing key and then hands over to its optional twin, which checks the type. The optional ones
 * accept an absent key and leave `out` as it was, so callers put the default there first. Failures
 * go through fail(), which keeps the first message and returns false.
 */
#include "json_read.h"


namespace engine::json_read {

bool Reader::required_string(const nlohmann::json& j, const char* key, const std::string& where, std::string& out) {
  if (!j.contains(key)) return fail(at(where, key), "missing");
  return optional_string(j, key, where, out);
}

bool Reader::optional_string(const nlohmann::json& j, const char* key, const std::string& where, std::string& out) {
  if (!j.contains(key)) return true;
  if (!j[key].is_string()) return fail(at(where, key), "expected a string");
  out = j[key].get<std::string>();
  return true;
}

bool Reader::required_number(const nlohmann::json& j, const char* key, const std::string& where, float& out) {
  if (!j.contains(key)) return fail(at(where, key), "missing");
  return optional_number(j, key, where, out);
}

bool Reader::optional_number(const nlohmann::json& j, const char* key, const std::string& where, float& out) {
  if (!j.contains(key)) return true;
  if (!j[key].is_number()) return fail(at(where, key), "expected a number");
  out = j[key].get<float>();
  return true;
}

bool Reader::optional_bool(const nlohmann::json& j, const char* key, const std::string& where, bool& out) {
  if (!j.contains(key)) return true;
  if (!j[key].is_boolean()) return fail(at(where, key), "expected true or false");
  out = j[key].get<bool>();
  return true;
}

const nlohmann::json* Reader::optional_array(const nlohmann::json& j, const char* key, const std::string& where) {
  if (!j.contains(key)) return nullptr;
  if (!j[key].is_array()) {
    fail(at(where, key), "expected a list");
    return nullptr;
  }
  // Points into the caller's document and is valid only as long as that lives unchanged.
  return &j[key];
}

const nlohmann::json* Reader::required_array(const nlohmann::json& j, const char* key, const std::string& where) {
  if (!j.contains(key)) {
    fail(at(where, key), "missing");
    return nullptr;
  }
  // The key exists by now, so a null from here can only mean a value of the wrong type, already
  // reported.
  return optional_array(j, key, where);
}

}  // namespace engine::json_read
