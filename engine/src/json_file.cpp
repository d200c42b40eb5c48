#include "engine/json_file.h"

#include <fstream>
#include <sstream>

namespace engine {

using Json = nlohmann::json;

size_t json_too_deep_at(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return i;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return std::string_view::npos;
}

namespace {

// nlohmann's texts begin with "[json.exception.parse_error.101] "; the tag says nothing to a user.
std::string without_tag(const char* what) {
  std::string_view s(what);
  if (!s.empty() && s.front() == '[') {
    const size_t close = s.find("] ");
    if (close != std::string_view::npos) s.remove_prefix(close + 2);
  }
  return valid_utf8(s);
}

// " at line L, column C" of byte `at`.
std::string place(std::string_view text, size_t at) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < at && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return " at line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The place of the number a message quotes ("number overflow parsing '1e400'").
std::string place_of_number(std::string_view text, std::string_view what) {
  const size_t open = what.find('\''), close = what.rfind('\'');
  if (open == std::string_view::npos || close <= open + 1) return {};
  const size_t at = text.find(what.substr(open + 1, close - open - 1));
  return at == std::string_view::npos ? std::string{} : place(text, at);
}

}  // namespace

Result<Json> parse_json(std::string_view text) {
  if (const size_t at = json_too_deep_at(text); at != std::string_view::npos)
    return Error{"nests deeper than " + std::to_string(kMaxJsonDepth) + " levels" + place(text, at)};
  try {
    return Json::parse(text);
  } catch (const Json::out_of_range& e) {
    return Error{"a number is out of range" + place_of_number(text, e.what()) + ": " + without_tag(e.what())};
  } catch (const Json::exception& e) {
    return Error{"not valid JSON: " + without_tag(e.what())};
  }
}

Result<Json> read_json_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error{file.string() + ": cannot be opened"};
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return Error{file.string() + ": cannot be read"};
  auto j = parse_json(ss.str());
  if (!j) return Error{file.string() + ": " + j.error()};
  return j;
}

std::string json_text(const Json& j, int indent) { return j.dump(indent, ' ', false, Json::error_handler_t::replace); }

std::string valid_utf8(std::string_view s) {
  // Round trip through a JSON string: the dumper's replace mode is the UTF-8 check.
  std::string quoted = Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::replace);
  // Undo the escapes the dump added ("\\", "\"", control characters as \uXXXX or \n ...).
  return Json::parse(quoted).get<std::string>();
}

}  // namespace engine
