// Services of the host: quitting, web addresses, screen, full screen, sleep timeout.
#pragma once

#include <string>

namespace engine {

class Log;

class Platform {
 public:
  virtual ~Platform() = default;
  virtual int screen_width() const { return width_; }
  virtual int screen_height() const { return height_; }
  virtual void set_screen_size(int w, int h) { width_ = w; height_ = h; }
  virtual bool full_screen() const { return full_screen_; }
  virtual void set_full_screen(bool on) { full_screen_ = on; }
  // Sleep timeout: -1 = never sleep, else seconds.
  virtual void set_sleep_timeout(int seconds) { sleep_timeout_ = seconds; }
  int sleep_timeout() const { return sleep_timeout_; }
  // Priority of work done in the background while frames run (asset and scene loading).
  enum class LoadingPriority { Low, BelowNormal, Normal, High };
  void set_background_loading_priority(LoadingPriority p) { loading_priority_ = p; }
  LoadingPriority background_loading_priority() const { return loading_priority_; }
  // Hands an http(s) address to the host's opener, without a shell. False when refused.
  virtual bool open_url(const std::string& url, Log& log);
  void request_quit() { quit_requested_ = true; }
  bool quit_requested() const { return quit_requested_; }

  // True for http:// and https:// addresses free of control characters and spaces.
  static bool is_openable_url(const std::string& url);

 protected:
  // Launches the host's opener for a checked address. This base has none: it logs and refuses;
  // the desktop host starts the system's opener, the headless one records the address.
  virtual bool launch_opener(const std::string& url, Log& log);
  int width_ = 1280, height_ = 720;
  bool full_screen_ = false;
  int sleep_timeout_ = -2;  // system default
  LoadingPriority loading_priority_ = LoadingPriority::Normal;
  bool quit_requested_ = false;
};

}  // namespace engine
