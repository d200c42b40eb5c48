/*
 * Screens web addresses by scheme, length and characters before passing them to launch_opener,
 * which here only logs the address and returns false.
 */
#include "engine/platform.h"

#include "engine/log.h"

namespace engine {

bool Platform::is_openable_url(const std::string& url) {
  bool scheme = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
  if (!scheme || url.size() > 2048) return false;
  // Read as unsigned, bytes above 0x7f pass instead of comparing as negative.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

bool Platform::open_url(const std::string& url, Log& log) {
  if (!is_openable_url(url)) {
    log.line("open_url refused (only http and https addresses): " + url.substr(0, 200));
    return false;
  }
  return launch_opener(url, log);
}

bool Platform::launch_opener(const std::string& url, Log& log) {
  log.line("no opener for web addresses on this host: " + url);
  return false;
}

}  // namespace engine
