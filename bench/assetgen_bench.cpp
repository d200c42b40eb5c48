// Asset generation: one species end to end, against the PNG encoding of one page image
// (the baseline: the generator writes about ten such images per species).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "creatures/species.h"
#include "engine/assets.h"
#include "generate.h"
#include "page.h"

namespace {

namespace fs = std::filesystem;

// Per process: benchmark runs of other checkouts on the machine write beside this one.
fs::path scratch(const std::string& name) {
  return fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
}

void BM_GenerateOneSpecies(benchmark::State& state) {
  const creatures::Species* s = creatures::find_species("rap_cs");
  const fs::path out = scratch("assetgen_bench");
  for (auto _ : state) {
    benchmark::DoNotOptimize(assetgen::generate_species(*s, out).ok());
  }
  fs::remove_all(out);
}
BENCHMARK(BM_GenerateOneSpecies)->Unit(benchmark::kMillisecond);

void BM_BaselineWritePagePng(benchmark::State& state) {
  assetgen::Image img(1600, 1131);
  for (int y = 0; y < img.height; y += 7)
    for (int x = 0; x < img.width; ++x) img.set(x, y, 0, 0, 0);
  const fs::path dir = scratch("assetgen_bench_page");
  const fs::path file = dir / "page.png";
  for (auto _ : state) benchmark::DoNotOptimize(engine::write_png(file, img.width, img.height, img.rgba.data()).ok());
  fs::remove_all(dir);
}
BENCHMARK(BM_BaselineWritePagePng)->Unit(benchmark::kMillisecond);

}  // namespace
