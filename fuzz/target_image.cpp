// An image in a user's targets folder: read, rated and trained, its recognition data cached,
// then loaded again from the cache. Each file either loads or is named in a message.
#include "fuzz_support.h"
#include "tracking/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto folder = fuzz::scratch() / "targets", cache = fuzz::scratch() / "target_cache";
  std::filesystem::remove_all(cache);
  fuzz::as_file("targets/page.png", data, size);
  tracking::TargetLoadOptions o;
  o.generated_pages = false;
  o.user_folder = folder;
  o.cache_folder = cache;
  for (int pass = 0; pass < 2; ++pass) {  // trained, then from the cache
    std::vector<std::string> messages;
    const tracking::TargetSet set = tracking::TargetSet::load(o, messages);
    if (set.size() + messages.size() != 1) __builtin_trap();
    if (!messages.empty() && messages[0].find("page.png") == std::string::npos) __builtin_trap();
    if (set.size() == 1 && (set[0].width <= 0 || set[0].height <= 0 || set[0].rating.score < tracking::kMinTrackableScore))
      __builtin_trap();
  }
  return 0;
}
