// The one way JSON comes in and goes out. Reading never throws: a number beyond double
// range, nesting deeper than kMaxJsonDepth or a syntax error each come back as a message.
// Writing never throws either: bytes that are not UTF-8 are replaced by U+FFFD.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/result.h"

namespace engine {

// Deeper documents are refused before parsing: copying or walking one would exhaust the stack.
inline constexpr int kMaxJsonDepth = 256;

// The value, or what is wrong ("not valid JSON: ...", "nests deeper than 256 levels ...").
Result<nlohmann::json> parse_json(std::string_view text);
// The file's value; every message begins with "FILE: ".
Result<nlohmann::json> read_json_file(const std::filesystem::path& file);
// The first byte offset where arrays and objects nest deeper than `limit`, or npos.
size_t json_too_deep_at(std::string_view text, int limit = kMaxJsonDepth);

// JSON text for output (one line when indent < 0); invalid UTF-8 in strings is replaced.
std::string json_text(const nlohmann::json& j, int indent = -1);
// `s` with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string valid_utf8(std::string_view s);

}  // namespace engine
