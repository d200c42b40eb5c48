#include "engine/log.h"

#include <cstdio>

#include "engine/json_file.h"

namespace engine {

void Log::line(const std::string& raw) {
  // Lines quote file contents and library messages; every reader gets valid UTF-8.
  const std::string text = valid_utf8(raw);
  if (echo) std::fprintf(stderr, "%s\n", text.c_str());
  recent_.push_back(text);
  if (recent_.size() > 200) recent_.erase(recent_.begin(), recent_.begin() + 100);
  for (auto& s : sinks_) s(text);
}

}  // namespace engine
