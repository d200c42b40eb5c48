// Log lines of the runtime and the components. Sinks receive every line.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {

class Log {
 public:
  using Sink = std::function<void(const std::string&)>;
  void line(const std::string& text);  // invalid UTF-8 in `text` is replaced
  void add_sink(Sink s) { sinks_.push_back(std::move(s)); }
  void clear_sinks() { sinks_.clear(); }
  // Also echo to stderr (default on for the app, off in tests).
  bool echo = false;
  const std::vector<std::string>& recent() const { return recent_; }

 private:
  std::vector<Sink> sinks_;
  std::vector<std::string> recent_;  // last lines, for tests and diagnostics
};

}  // namespace engine
