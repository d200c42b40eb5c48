#include "engine/platform.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include "engine/log.h"

extern char** environ;

namespace engine {

bool Platform::is_openable_url(const std::string& url) {
  bool scheme = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
  if (!scheme || url.size() > 2048) return false;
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
  // The opener gets the address as one argument; no shell is involved.
  const char* opener = "xdg-open";
  char* argv[] = {const_cast<char*>(opener), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ);
  if (rc != 0) {
    log.line("cannot start xdg-open to open " + url);
    return false;
  }
  // Do not wait for the browser; reap the opener (it exits quickly) without blocking.
  waitpid(pid, nullptr, WNOHANG);
  return true;
}

}  // namespace engine
