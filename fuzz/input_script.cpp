// `dinoar sim --input` scripts: JSON reading and the step checks.
#include "engine/json_file.h"
#include "sim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto j = engine::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!j) return 0;
  auto steps = app::parse_script(*j);
  if (!steps && steps.error().empty()) __builtin_trap();
  return 0;
}
