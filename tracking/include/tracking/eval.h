// The synthetic condition matrix the tracker is measured on, and its measurement.
//
// Every condition runs one sequence per target page (blank or crayon-colored, alternating),
// from a cold start, with smooth motion, at 640x480. A frame counts for accuracy when its page
// is wholly in the image and at most 30 % hidden; it is right when the tracker names the page
// and puts all four corners within 5 px of the truth. Frames before the page is found count
// as misses.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tracking/synthetic.h"
#include "tracking/targets.h"
#include "tracking/tracker.h"

namespace tracking {

struct Condition {
  std::string name;
  float width = 0.5f;     // page width, fraction of the frame width
  float tilt = 0;         // degrees about the page's horizontal axis
  float roll = 0;         // in-plane rotation at the start, degrees
  float roll_speed = 0;   // degrees per second
  float motion = 1;       // scale of the wobble
  double period = 6;      // seconds per wobble cycle
  SyntheticEffects effects;
  float occlusion = 0;    // hand coverage of the page
  int pages = 1;          // pages in view at once
  bool in_matrix = true;  // part of the overall figure (else reported beside it)
};

const std::vector<Condition>& condition_matrix();

struct EvalOptions {
  std::vector<std::string> conditions;  // names; empty: all
  std::vector<std::string> pages;       // target names; empty: every loaded target
  int frames = 240;
  uint64_t seed = 1;
  int jobs = 1;
  int empty_frames = 1000;  // the run without any page; 0 to skip
  TrackerOptions tracker{false, 2};
};

struct EvalLine {
  std::string name;
  long frames = 0;       // frames that count for accuracy
  long within = 0;       // of them right within 5 px
  double error_sum = 0;  // mean corner error summed over found frames of the right page
  long found = 0;        // frames the right page was reported
  long reports = 0, wrong = 0;  // page reports, of them naming a page not in view
  long sequences = 0, never_found = 0;
  double find_sum = 0;
  int find_max = 0;      // frames from the page coming into view to found
  int refind_max = -1;   // frames from an occlusion's end to found again; -1: never lost
  std::vector<double> ms;      // tracking cost of frames with a page found, wall clock
  std::vector<double> cpu_ms;  // the same in processor time

  double precision() const { return frames ? static_cast<double>(within) / frames : 0; }
  double mean_error() const { return found ? error_sum / found : 0; }
  double median_ms() const;
  double median_cpu_ms() const;
  void add(const EvalLine& o);
};

struct EvalReport {
  std::vector<EvalLine> conditions;
  EvalLine overall;                  // the matrix conditions together
  std::vector<EvalLine> pages;       // the matrix per target page
  std::vector<EvalLine> colorings;   // the matrix per coloring of the measured page: blank, demo, heavy
  long empty_frames = 0, empty_found = 0;
  std::vector<double> recognition_ms;
  const EvalLine* worst() const;
};

// The colorings a page is measured in: 0 the blank target image, 1 to 3 the demo colorings
// (pages/<name>_demoN.png), 4 a heavy coloring made from the first demo (deep solid colors,
// scribbles across the lines and over the border).
constexpr int kColorings = 5;
constexpr int kHeavyColoring = 4;
engine::Result<RgbaImage> page_coloring(const TargetSet& targets, const std::vector<std::filesystem::path>& asset_roots,
                                        const std::string& name, int coloring);

// Sequences use the target images and pages/<name>_demoN.png from the asset roots.
EvalReport run_eval(const std::shared_ptr<const TargetSet>& targets, const std::vector<std::filesystem::path>& asset_roots,
                    const EvalOptions& options, const std::function<void(const std::string&)>& progress = {});
std::string format_report(const EvalReport& report);

// The synthetic scene of one sequence (also used by tests and the benchmark).
SyntheticScene condition_scene(const Condition& c, const std::vector<std::pair<std::string, RgbaImage>>& pages,
                               int frames, uint64_t seed);
// A scene with no target: a sheet of unrelated drawing on the table, a hand passing over it.
SyntheticScene empty_scene(int frames, uint64_t seed);

}  // namespace tracking
