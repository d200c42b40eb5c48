/*
 * Keeps the last URL and reports success without opening anything.
 */
#include "engine_headless/headless.h"

namespace engine::headless {

bool HeadlessPlatform::launch_opener(const std::string& url, Log&) {
  last_url = url;
  return true;
}

}  // namespace engine::headless
