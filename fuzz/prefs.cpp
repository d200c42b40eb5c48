// The preferences file: read (a damaged one is kept aside), changed and written back.
#include "engine/prefs.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = fuzz::as_file("prefs/prefs.json", data, size);
  engine::Prefs prefs(file);
  const std::string language = prefs.get_string("Language", "Spanish");
  prefs.set_string("Language", language == "English" ? "Spanish" : "English");
  if (engine::Prefs(file).get_string("Language") == language) __builtin_trap();  // the change was lost
  return 0;
}
