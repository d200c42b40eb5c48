// Frames of the 26-species playground drawn at 1280x720 on an offscreen GL context (the
// software rasterizer on a machine without a GPU), beside the same frames on the headless
// render service, so the difference is what drawing costs. Real time: the rasterizer works in
// its own threads. The last frame is read back, so every queued frame has been drawn.
// us_cpu_per_frame: processor time of all the process's threads per frame (the rasterizer's
// threads too), which a loaded machine disturbs less than the real time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/render/render.h"
#include "runtime.h"

namespace {

constexpr float kFrame = 0.02f;

double process_cpu_us() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

std::unique_ptr<engine::Engine> playground(app::Display display, std::string& error) {
  app::RuntimeOptions options;
  options.display = display;
  options.width = 1280;
  options.height = 720;
  auto e = app::make_engine(options);
  // The scene file from the built assets, without the store's lookup calls, so that this file
  // also builds against earlier engines (bench/side_by_side.sh).
  e->load_scene_file(app::default_asset_root() / "scenes" / "playground.json");
  if (!e->load_scene_now()) {
    error = "the playground scene does not load";
    return nullptr;
  }
  for (int i = 0; i < 50; ++i) e->frame(kFrame);  // settle onto the ground, uploads done
  return e;
}

void run(benchmark::State& state, app::Display display) {
  std::string error;
  auto e = playground(display, error);
  if (!e) {
    state.SkipWithError(error.c_str());
    return;
  }
  auto* renderer = e->system<engine::RenderSystem>();
  if (display == app::Display::Offscreen && (!renderer || !renderer->draws())) {
    state.SkipWithError("no offscreen GL on this machine");
    return;
  }
  const double cpu_start = process_cpu_us();
  for (auto _ : state) e->frame(kFrame);
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  renderer->read_pixels(px, w, h);
  state.counters["us_cpu_per_frame"] = (process_cpu_us() - cpu_start) / static_cast<double>(state.iterations());
  state.counters["draw_calls"] = static_cast<double>(renderer->stats().draw_calls);
  state.counters["triangles"] = static_cast<double>(renderer->stats().triangles);
}

void BM_PlaygroundDrawn(benchmark::State& state) { run(state, app::Display::Offscreen); }
void BM_PlaygroundHeadless(benchmark::State& state) { run(state, app::Display::Headless); }

}  // namespace

BENCHMARK(BM_PlaygroundDrawn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlaygroundHeadless)->Unit(benchmark::kMillisecond)->UseRealTime();
