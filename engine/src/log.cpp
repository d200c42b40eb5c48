#include "engine/log.h"

#include <cstdio>

namespace engine {

void Log::line(const std::string& text) {
  if (echo) std::fprintf(stderr, "%s\n", text.c_str());
  recent_.push_back(text);
  if (recent_.size() > 200) recent_.erase(recent_.begin(), recent_.begin() + 100);
  for (auto& s : sinks_) s(text);
}

}  // namespace engine
