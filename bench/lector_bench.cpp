// Whole runs of the AR scene "Lector" as the app shows it with the synthetic demo camera: the
// colored demo pages moving in front of the camera, each carrying its creature colored live
// from the camera image. The camera frames are drawn once before the runs and replayed in
// lockstep; the page poses are the synthetic camera's own, so no recognition or tracking work
// enters the figures. One iteration is one engine frame, waited for to its last pixel (read
// back), and every repetition is the same run of kFrames frames from the scene's start.
//
// BM_LectorRun/1 draws with the offscreen GL renderer (Mesa's llvmpipe where there is no
// GPU); BM_LectorRun/0 runs the same frames on the headless render service, which draws
// nothing but still copies the camera image's crop into the viewport-sized background texture
// on the CPU (bilinear, every frame: about half of its frame time at 1280x720). The two are
// whole-frame costs side by side, not drawing against no drawing: the GL renderer makes that
// copy on the device.
// Run: lector_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/render/render.h"
#include "runtime.h"
#include "tracking/geometry.h"
#include "tracking/synthetic.h"
#include "tracking/tracking_system.h"

namespace {

constexpr int kFrames = 120;       // timed frames per run: four seconds of the app
constexpr int kSettleFrames = 10;  // before timing: the targets load and the pages are found
constexpr int kClipFrames = 60;    // camera frames drawn once, replayed forwards and backwards

struct Clip {
  std::vector<tracking::CameraFrame> frames;
  std::vector<std::vector<tracking::PageObservation>> pages;
  std::vector<tracking::TargetInfo> targets;
  std::string error;
};

size_t clip_index(long n, size_t size) {
  const long period = 2 * static_cast<long>(size) - 2;
  const long k = period > 0 ? n % period : 0;
  return static_cast<size_t>(k < static_cast<long>(size) ? k : period - k);
}

// The app's synthetic demo scene, frame by frame, with the poses it drew the pages at.
std::shared_ptr<const Clip> demo_clip(const std::vector<std::filesystem::path>& roots) {
  auto clip = std::make_shared<Clip>();
  auto scene = tracking::demo_scene(roots);
  if (!scene) {
    clip->error = scene.error();
    return clip;
  }
  for (const tracking::SyntheticPage& p : scene->pages) clip->targets.push_back({p.target, p.image.width, p.image.height});
  tracking::SyntheticCamera camera(*scene);
  for (long n = 0; n < kClipFrames; ++n) {
    tracking::CameraFrame f = camera.render(n);
    std::vector<tracking::PageObservation> seen;
    for (const tracking::SyntheticPage& p : scene->pages) {
      const tracking::PagePose pose = p.path.at(f.time);
      tracking::PageObservation o;
      o.target = p.target;
      o.corners = tracking::project_page(pose, f.intrinsics, static_cast<double>(p.image.width) / p.image.height);
      o.rotation = pose.rotation;
      o.position = pose.position;
      seen.push_back(o);
    }
    clip->frames.push_back(std::move(f));
    clip->pages.push_back(std::move(seen));
  }
  return clip;
}

class Replay : public tracking::CameraSource {
 public:
  explicit Replay(std::shared_ptr<const Clip> clip) : clip_(std::move(clip)) {}
  std::optional<tracking::CameraFrame> next() override {
    tracking::CameraFrame f = clip_->frames[clip_index(n_, clip_->frames.size())];
    f.index = n_;
    f.time = n_ / 30.0;
    ++n_;
    return f;
  }
  std::string describe() const override { return "replayed demo camera"; }

 private:
  std::shared_ptr<const Clip> clip_;
  long n_ = 0;
};

std::unique_ptr<engine::Engine> lector(app::Display display, std::shared_ptr<const Clip>& clip, std::string& error) {
  app::RuntimeOptions o;
  o.display = display;
  auto e = app::make_engine(o);
  if (display != app::Display::Headless && !e->system<engine::RenderSystem>()->draws()) {
    error = "no offscreen GL renderer";
    return nullptr;
  }
  if (!clip) clip = demo_clip(e->assets().roots());
  if (!clip->error.empty()) {
    error = clip->error;
    return nullptr;
  }
  tracking::TrackingOptions options;
  options.lockstep = true;
  std::shared_ptr<const Clip> c = clip;
  e->add_system(std::make_unique<tracking::TrackingSystem>(
      [c](const tracking::ThreadLog&) -> engine::Result<std::unique_ptr<tracking::CameraSource>> {
        return std::unique_ptr<tracking::CameraSource>(std::make_unique<Replay>(c));
      },
      [c](const tracking::ThreadLog&) {
        tracking::Tracker t;
        t.targets = c->targets;
        t.track = [c](const tracking::CameraFrame& f) { return c->pages[clip_index(f.index, c->pages.size())]; };
        return t;
      },
      options));
  auto file = e->assets().resolve("scenes/lector.json");
  if (!file) {
    error = file.error();
    return nullptr;
  }
  e->load_scene_file(*file, "Lector");
  if (auto loaded = e->load_scene_now(); !loaded) {
    error = loaded.error();
    return nullptr;
  }
  return e;
}

void BM_LectorRun(benchmark::State& state) {
  static std::shared_ptr<const Clip> clip;
  std::string error;
  auto e = lector(state.range(0) ? app::Display::Offscreen : app::Display::Headless, clip, error);
  if (!e) {
    state.SkipWithError(error.c_str());
    return;
  }
  auto* rs = e->system<engine::RenderSystem>();
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  for (int i = 0; i < kSettleFrames; ++i) e->frame(1.0f / 30);
  for (auto _ : state) {
    e->frame(1.0f / 30);
    rs->read_pixels(px, w, h);  // the frame's drawing has finished
  }
  state.counters["triangles"] = static_cast<double>(rs->stats().triangles);
  state.counters["draw_calls"] = static_cast<double>(rs->stats().draw_calls);
}

BENCHMARK(BM_LectorRun)->Arg(0)->Arg(1)->Iterations(kFrames)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
