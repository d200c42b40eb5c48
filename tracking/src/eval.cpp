/*
 * Scores the page tracker on synthetic camera footage whose true page corners are known. run_eval
 * pairs the chosen conditions with the page names into sequences, and worker threads render and
 * track them through condition_scene and run_sequence. Each sequence has its own camera and
 * tracker, so the threads share just the targets, the result slots, the error list and the
 * progress callback. After the threads are joined, the tallies are merged into lines per
 * condition, page and coloring, and format_report turns these into a text table. The seeds come
 * from the run's seed, the condition index and the page index, so a sequence does not depend on
 * which thread takes it.
 */
#include "tracking/eval.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <thread>

#include "cv_util.h"
#include "tracking/images.h"

namespace tracking {

namespace fs = std::filesystem;

namespace {

Condition cond(std::string name) {
  Condition c;
  c.name = std::move(name);
  return c;
}

// The position of a condition in this list feeds the seeds and the choice of coloring in run_eval,
// so inserting one in the middle changes the footage of those after it. The names are keys:
// worst() and format_report look conditions up by them, and EvalOptions selects by them.
std::vector<Condition> make_matrix() {
  std::vector<Condition> m;
  m.push_back(cond("frontal"));
  for (float tilt : {30.0f, 50.0f, 65.0f}) {
    // The cast drops the decimals std::to_string would print for a float, so 30.0 gives "tilt30".
    Condition c = cond("tilt" + std::to_string(static_cast<int>(tilt)));
    c.tilt = tilt;
    m.push_back(c);
  }
  {
    Condition c = cond("width25");
    c.width = 0.25f;
    m.push_back(c);
  }
  {
    Condition c = cond("width90");
    c.width = 0.9f;
    m.push_back(c);
  }
  {
    Condition c = cond("rotation");
    c.width = 0.45f;
    c.roll = 20;
    c.roll_speed = 40;
    m.push_back(c);
  }
  {
    Condition c = cond("blur");
    c.effects.motion_blur = 9;
    c.effects.blur_angle = 25;
    c.motion = 1.6f;
    c.period = 3;
    m.push_back(c);
  }
  {
    Condition c = cond("noise");
    c.effects.noise = 12;
    m.push_back(c);
  }
  {
    Condition c = cond("dim");
    c.effects.exposure = 0.25f;
    c.effects.noise = 4;
    m.push_back(c);
  }
  {
    Condition c = cond("uneven");
    c.effects.uneven = 0.75f;
    m.push_back(c);
  }
  {
    Condition c = cond("occlusion");
    c.occlusion = 0.3f;
    m.push_back(c);
  }
  {
    Condition c = cond("jpeg");
    c.effects.jpeg_quality = 25;
    m.push_back(c);
  }
  {
    Condition c = cond("hidden");
    c.occlusion = 0.97f;
    // Conditions outside the matrix still run and get a line of their own, but stay out of the
    // overall, worst, per-page and per-coloring figures.
    c.in_matrix = false;
    m.push_back(c);
  }
  {
    Condition c = cond("four-pages");
    c.width = 0.32f;
    c.pages = 4;
    c.in_matrix = false;
    m.push_back(c);
  }
  return m;
}

// Takes a copy because nth_element reorders the values. With an even count the upper of the two
// middle values is returned, not their mean: 1, 2, 3, 4 gives 3. An empty list gives 0.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// A repeatable value in [0, 1) for a seed and a draw number k. The products wrap, which is defined
// for unsigned integers; the top 53 bits are kept because that is what a double holds exactly.
// Callers use a different k for each quantity so that the draws do not repeat one another.
double hash01(uint64_t seed, uint64_t k) {
  uint64_t h = seed * 0x9E3779B97F4A7C15ULL + k * 0xC2B2AE3D27D4EB4FULL + 0x165667B19E3779F9ULL;
  h ^= h >> 33, h *= 0xff51afd7ed558ccdULL, h ^= h >> 33, h *= 0xc4ceb9fe1a85ec53ULL, h ^= h >> 33;
  return static_cast<double>(h >> 11) / static_cast<double>(1ULL << 53);
}

struct Sequence {
  // An index into condition_matrix(). The pages and coloring lists below run in parallel, one
  // entry per drawn page.
  size_t condition = 0;
  std::vector<std::string> pages;  // targets drawn, first is the measured one
  std::vector<int> coloring;       // 0 blank, 1..3 demo
  uint64_t seed = 1;
};

struct SequenceResult {
  EvalLine line;
  std::vector<double> recognition_ms;
};

// Plays one scene through a fresh tracker and tallies it. The per-page vectors are indexed by
// position in frame->truth, so the truth must list the pages in the same order in each frame, and
// no more of them than were passed in.
SequenceResult run_sequence(const std::shared_ptr<const TargetSet>& targets, const Condition& c,
                            std::vector<std::pair<std::string, RgbaImage>> pages, const EvalOptions& opt, uint64_t seed) {
  SequenceResult r;
  SyntheticCamera cam(condition_scene(c, pages, opt.frames, seed));
  PageTracker tracker(targets, opt.tracker);
  EvalLine& l = r.line;
  // Counts pages, not runs: a four-page scene adds 4. That makes find_sum divided by sequences an
  // average per page.
  l.sequences = static_cast<long>(pages.size());
  std::vector<long> first_view(pages.size(), -1), first_found(pages.size(), -1);
  std::vector<bool> prev_hidden(pages.size(), false), waiting(pages.size(), false);
  std::vector<long> occlusion_end(pages.size(), -1);
  while (auto frame = cam.next()) {
    const std::vector<PageObservation> seen = tracker.process(*frame);
    l.reports += static_cast<long>(seen.size());
    for (const PageObservation& o : seen) {
      // A report is wrong when the frame holds no page of that target. Bad corners on a page that
      // is there do not count here; they show in the error and in within.
      const bool named = std::any_of(frame->truth.begin(), frame->truth.end(), [&](const PageTruth& t) { return t.target == o.target; });
      if (!named) ++l.wrong;
    }
    bool any_found = false;
    for (size_t i = 0; i < frame->truth.size(); ++i) {
      const PageTruth& t = frame->truth[i];
      const auto it = std::find_if(seen.begin(), seen.end(), [&](const PageObservation& o) { return o.target == t.target; });
      const bool found = it != seen.end();
      // A page 30 % covered has 0.70 visible and still counts; one 97 % covered has 0.03 and does
      // not, so failing to find it costs no precision.
      const bool counts = t.in_view && t.visible >= 0.69f;
      if (found) {
        any_found = true;
        // Found pages add to the error sum even in frames too covered to count below, so found can
        // exceed within and even frames.
        ++l.found;
        l.error_sum += mean_corner_error(it->corners, t.corners);
        if (first_found[i] < 0 && first_view[i] >= 0) first_found[i] = frame->index;
      }
      if (counts) {
        ++l.frames;
        if (first_view[i] < 0) first_view[i] = frame->index;
        // The worst of the four corners decides. Errors of 1, 1, 1 and 6 px average 2.25 but still
        // miss the 5 px limit.
        if (found && max_corner_error(it->corners, t.corners) <= 5.0) ++l.within;
      }
      // Occlusion episodes: from the frame the page is fully visible again to found again.
      const bool hidden = t.visible < 0.99f;
      // The change from hidden to visible starts the clock. A page covered again before it is
      // found restarts it at the next uncovering.
      if (prev_hidden[i] && !hidden && t.in_view) {
        occlusion_end[i] = frame->index;
        waiting[i] = true;
      }
      if (waiting[i] && found) {
        // Uncovered at frame 40 and found at 43 gives 3; a page still tracked when the cover
        // leaves gives 0. With no episode the field keeps its initial value, and a negative one is
        // printed as "-".
        l.refind_max = std::max(l.refind_max, static_cast<int>(frame->index - occlusion_end[i]));
        waiting[i] = false;
      }
      prev_hidden[i] = hidden;
    }
    // Frames in which no true page was found are left out of the timings, so the medians describe
    // successful tracking and not searching.
    if (any_found) l.ms.push_back(tracker.stats().last_frame_ms), l.cpu_ms.push_back(tracker.stats().last_frame_cpu_ms);
  }
  for (size_t i = 0; i < pages.size(); ++i) {
    // An episode still open at the end is charged up to the last frame: uncovered at 90 of 100
    // frames counts as 10, though the real wait may be longer.
    if (waiting[i]) l.refind_max = std::max(l.refind_max, static_cast<int>(opt.frames - occlusion_end[i]));
    // A page that was never visible enough to count has no starting frame to measure from.
    if (first_view[i] < 0) continue;
    if (first_found[i] < 0) {
      ++l.never_found;
      // A page not found is charged the frames that remained, so a miss raises the average and the
      // maximum instead of dropping out of them.
      l.find_sum += opt.frames - first_view[i];
      l.find_max = std::max(l.find_max, static_cast<int>(opt.frames - first_view[i]));
    } else {
      const int d = static_cast<int>(std::max(0L, first_found[i] - first_view[i]));
      l.find_sum += d;
      l.find_max = std::max(l.find_max, d);
    }
  }
  r.recognition_ms = tracker.stats().recognition_ms;
  return r;
}

// Unrelated drawing: scribbles, rings, hatching and letters, nothing like any target.
RgbaImage distractor_sheet(uint64_t seed) {
  // cv::Mat takes rows first, so the sheet is 1600 wide and 1131 high, the shape of a landscape A4
  // page.
  cv::Mat img(1131, 1600, CV_8UC3, cv::Scalar(246, 244, 238));
  cv::RNG rng(seed * 31 + 7);
  for (int i = 0; i < 90; ++i) {
    const cv::Point a(rng.uniform(40, 1560), rng.uniform(40, 1090));
    const cv::Scalar ink(rng.uniform(0, 90), rng.uniform(0, 90), rng.uniform(0, 120));
    // The upper bound of an integer uniform is exclusive: the draws are 0 to 3, and the default
    // case is simply the fourth.
    switch (rng.uniform(0, 4)) {
      case 0: cv::circle(img, a, rng.uniform(10, 90), ink, rng.uniform(2, 7), cv::LINE_AA); break;
      case 1: cv::line(img, a, a + cv::Point(rng.uniform(-300, 300), rng.uniform(-200, 200)), ink, rng.uniform(2, 9), cv::LINE_AA); break;
      case 2:
        for (int k = 0; k < 12; ++k) cv::line(img, a + cv::Point(k * 9, 0), a + cv::Point(k * 9 + 40, 60), ink, 2, cv::LINE_AA);
        break;
      default:
        cv::putText(img, std::string(1, static_cast<char>('A' + rng.uniform(0, 26))) + "bc", a, cv::FONT_HERSHEY_SIMPLEX,
                    rng.uniform(1.0, 4.0), ink, rng.uniform(2, 6), cv::LINE_AA);
    }
  }
  return cvu::to_rgba(img);
}

// A child's heavy coloring of a page: the areas the demo coloring touches filled solid at full
// crayon pressure in deep colors (paper shows only in specks), dark scribbles running across
// the lines onto the paper around the drawing, and two passes of crayon over the border.
RgbaImage heavy_coloring(const RgbaImage& blank, const RgbaImage& demo, uint64_t seed) {
  const cv::Mat b = cvu::view(blank), d = cvu::view(demo);
  cv::Mat b3, d3;
  cv::cvtColor(b, b3, cv::COLOR_RGBA2RGB);
  cv::cvtColor(d, d3, cv::COLOR_RGBA2RGB);
  cv::Mat diff, colored;
  // Both images must have the same size, which page_coloring checks before calling; absdiff throws
  // otherwise.
  cv::absdiff(b3, d3, diff);
  // The 1 x 3 matrix adds the three channel differences into one channel, and the comparison makes
  // it a mask of 0 and 255. Differences of 8, 8 and 8 sum to 24 and are ignored as noise, 10, 10
  // and 10 count as colored.
  cv::transform(diff, colored, cv::Matx13f(1, 1, 1));
  colored = colored > 24;
  const int unit = std::max(3, blank.width / 200);  // about 8 px on a 1600 px page
  cv::Mat solid;
  // Closing fills the paper gaps between neighboring strokes. With unit 8 the ellipse is 17 px
  // across, and wider gaps stay open.
  cv::morphologyEx(colored, solid, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * unit + 1, 2 * unit + 1}));
  // The local crayon color, paper between strokes left out.
  cv::Mat df, w, sum, count;
  d3.convertTo(df, CV_32FC3);
  colored.convertTo(w, CV_32F, 1.0 / 255);
  cv::Mat w3;
  cv::cvtColor(w, w3, cv::COLOR_GRAY2RGB);
  const cv::Size box(4 * unit + 1, 4 * unit + 1);
  // A masked average: colors are summed over colored pixels alone, then divided by how many there
  // were. The filters must stay unnormalized (false), or the sums would be divided by the box area
  // first.
  cv::boxFilter(df.mul(w3), sum, -1, box, {-1, -1}, false);
  cv::boxFilter(w3, count, -1, box, {-1, -1}, false);
  // The floor avoids dividing by zero far from any stroke. Filled pixels are not affected: closing
  // leaves them within one unit of a colored pixel, and the box reaches two units each way.
  cv::Mat fill = sum / cv::max(count, 1e-3);
  // Strokes were laid at about 60 % pressure; at full pressure the wax is deeper.
  fill = cv::Scalar::all(255) - (cv::Scalar::all(255) - fill) * (1 / 0.6);
  // Deepening divides the distance from white by 0.6, which can fall below zero, hence the clamp.
  // A value of 195 becomes 255 - 60 / 0.6 = 155 and then about 132; a value of 60 would become -70
  // and is held at 0.
  fill = cv::max(fill, 0) * 0.85;
  // The layer is multiplied onto the page at the end, so 255 means bare paper and leaves the page
  // as it is.
  cv::Mat layer(b3.size(), CV_32FC3, cv::Scalar::all(255));
  fill.copyTo(layer, solid);
  cv::RNG rng(seed * 2654435761ULL + 17);
  // Draws a zigzag between two points as one thick line. It is drawn into a mask first, and the
  // color then replaces what the layer held there, so later scribbles cover earlier ones. At least
  // one turn is needed, because turns is a divisor.
  auto scribble = [&](cv::Point from, cv::Point to, double width, int turns, cv::Scalar color) {
    cv::Mat m = cv::Mat::zeros(b3.size(), CV_8UC1);
    const cv::Point2d along = cv::Point2d(to - from), across(-along.y, along.x);
    const double len = std::max(1.0, std::hypot(along.x, along.y));
    std::vector<cv::Point> zigzag;
    for (int k = 0; k <= turns; ++k) {
      // The vector across is as long as the stroke, so dividing by len makes the offset a pixel
      // distance: for a width of 20, between 25 and 50 px to alternating sides. For a zero-length
      // stroke len is 1 and the offset vanishes.
      const double side = (k % 2 ? 1 : -1) * rng.uniform(0.5, 1.0) * width * 2.5 / len;
      zigzag.push_back(cv::Point(cv::Point2d(from) + along * (static_cast<double>(k) / turns) + across * side));
    }
    cv::polylines(m, zigzag, false, 255, static_cast<int>(width), cv::LINE_AA);
    layer.setTo(color, m > 128);
  };
  const cv::Scalar crayons[] = {{40, 50, 150}, {120, 70, 40}, {40, 110, 50}, {190, 30, 30}, {70, 30, 90}};
  cv::Rect area = cv::boundingRect(solid);
  // With no difference between blank and demo the mask is empty, and the middle half of the page
  // is scribbled instead, so the random ranges below stay non-empty.
  if (area.area() == 0) area = cv::Rect(blank.width / 4, blank.height / 4, blank.width / 2, blank.height / 2);
  for (int i = 0; i < 14; ++i) {
    const cv::Point a(rng.uniform(area.x, area.x + area.width), rng.uniform(area.y, area.y + area.height));
    const double ang = rng.uniform(0.0, 6.2831853), reach = rng.uniform(8.0, 30.0) * unit;
    const cv::Point z = a + cv::Point(static_cast<int>(reach * std::cos(ang)), static_cast<int>(reach * std::sin(ang)));
    scribble(a, z, rng.uniform(2.0, 3.5) * unit, rng.uniform(4, 10), crayons[rng.uniform(0, 5)]);
  }
  // Over the border: along one long and one short edge.
  const int band = blank.height / 24;
  // The integer draw is 0 or 1 and picks the top or bottom edge. On a 1600 x 1131 page the band
  // lies 47 px in, and the zigzag swings 25 to 50 px to each side of it, which brings it to the
  // border.
  const int y = rng.uniform(0, 2) ? band : blank.height - band;
  // Starting no further than half way and running a quarter of the width, the stroke ends by three
  // quarters and stays on the page.
  const int x0 = rng.uniform(blank.width / 8, blank.width / 2);
  scribble({x0, y}, {x0 + blank.width / 4, y}, 2.5 * unit, 12, crayons[rng.uniform(0, 5)]);
  const int x = rng.uniform(0, 2) ? band : blank.width - band;
  const int y0 = rng.uniform(blank.height / 8, blank.height / 2);
  scribble({x, y0}, {x, y0 + blank.height / 4}, 2.5 * unit, 10, crayons[rng.uniform(0, 5)]);
  // Wax grain: the paper's tooth lets a little white through.
  cv::Mat grain(b3.size(), CV_32FC1);
  rng.fill(grain, cv::RNG::UNIFORM, 0.0, 1.0);
  cv::GaussianBlur(grain, grain, cv::Size(0, 0), 0.8);
  // Grain of 0.6 adds 12, and grain below 0.5 turns negative and is cut to 0 below, so the tooth
  // only lightens. Bare paper is already at 255 and does not change.
  cv::Mat tooth = (grain - 0.5) * 120;
  cv::Mat tooth3;
  cv::cvtColor(cv::max(tooth, 0), tooth3, cv::COLOR_GRAY2RGB);
  layer = cv::min(layer + tooth3, 255);
  // Crayon over paper and ink multiplies: black lines stay black.
  cv::Mat bf, out;
  b3.convertTo(bf, CV_32FC3);
  cv::multiply(bf, layer, bf, 1.0 / 255);
  bf.convertTo(out, CV_8UC3);
  return cvu::to_rgba(out);
}

}  // namespace

// Coloring 0 is the target's own image, the heavy one is computed from blank and demo 1, and the
// others are read from their demo file: coloring 2 reads NAME_demo2.png. Failures come back as an
// error naming the page or file.
engine::Result<RgbaImage> page_coloring(const TargetSet& targets, const std::vector<fs::path>& roots, const std::string& name,
                                        int coloring) {
  if (coloring < 0 || coloring >= kColorings)
    return engine::Error{"coloring " + std::to_string(coloring) + ": not one of 0 to " + std::to_string(kColorings - 1)};
  const auto idx = targets.find(name);
  if (!idx) return engine::Error{name + ": not a loaded target"};
  auto blank = load_image(targets[*idx].file);
  // The blank is loaded for each request, so an unreadable target image is reported here whichever
  // coloring was asked for.
  if (coloring == 0 || !blank) return blank;
  const std::string rel = "pages/" + name + "_demo" + std::to_string(coloring == kHeavyColoring ? 1 : coloring) + ".png";
  const auto file = resolve_asset(roots, rel);
  if (!file) return engine::Error{rel + ": not found under the asset roots"};
  auto demo = load_image(*file);
  if (!demo || coloring != kHeavyColoring) return demo;
  if (demo->width != blank->width || demo->height != blank->height)
    return engine::Error{rel + ": not the size of " + targets[*idx].file.string()};
  // The seed depends on the target's index and not on the run's seed, so a page gets the same
  // heavy coloring in each run with the same target set. The added 1 keeps the seed from being 0.
  return heavy_coloring(*blank, *demo, *idx + 1);
}

const std::vector<Condition>& condition_matrix() {
  // Built on the first call; the language makes that initialization thread-safe, and the reference
  // stays valid to the end of the program.
  static const std::vector<Condition> m = make_matrix();
  return m;
}

double EvalLine::median_ms() const { return median(ms); }
double EvalLine::median_cpu_ms() const { return median(cpu_ms); }

// Counts and sums add up and maxima take the larger value. The timings are appended whole, so a
// merged median is taken over frames and is not a median of medians. The name is left for the
// caller to set.
void EvalLine::add(const EvalLine& o) {
  frames += o.frames, within += o.within, error_sum += o.error_sum, found += o.found;
  reports += o.reports, wrong += o.wrong, sequences += o.sequences, never_found += o.never_found;
  find_sum += o.find_sum, find_max = std::max(find_max, o.find_max), refind_max = std::max(refind_max, o.refind_max);
  ms.insert(ms.end(), o.ms.begin(), o.ms.end());
  cpu_ms.insert(cpu_ms.end(), o.cpu_ms.begin(), o.cpu_ms.end());
}

// The matrix condition with the lowest precision; the first wins a tie. Lines without counted
// frames are skipped, and null is returned if none remain. The pointer refers into conditions and
// is valid only as long as that vector is unchanged.
const EvalLine* EvalReport::worst() const {
  const EvalLine* w = nullptr;
  const std::vector<Condition>& m = condition_matrix();
  for (const EvalLine& l : conditions) {
    const auto it = std::find_if(m.begin(), m.end(), [&](const Condition& c) { return c.name == l.name; });
    if (it == m.end() || !it->in_matrix || l.frames == 0) continue;
    if (!w || l.precision() < w->precision()) w = &l;
  }
  return w;
}

// Turns a condition into a scene, working in pixels first and converting to world units at the
// page's distance. The same condition, pages and seed give the same scene. A page count above the
// images supplied is cut down to them.
SyntheticScene condition_scene(const Condition& c, const std::vector<std::pair<std::string, RgbaImage>>& pages, int frames,
                               uint64_t seed) {
  SyntheticScene s;
  s.frames = frames;
  s.seed = seed;
  s.effects = c.effects;
  s.hand.coverage = c.occlusion;
  s.hand.start = 1.0 + hash01(seed, 1);
  s.hand.period = 3;
  const Intrinsics k = Intrinsics::from_vertical_fov(s.width, s.height, s.vertical_fov);
  const int n = std::min<int>(c.pages, static_cast<int>(pages.size()));
  for (int i = 0; i < n; ++i) {
    const RgbaImage& img = pages[static_cast<size_t>(i)].second;
    const double aspect = static_cast<double>(img.width) / img.height;
    // A page is one unit wide, so at distance z it spans fx / z pixels. With fx 1000 and a 1280 px
    // frame, a width of 0.25 asks for 320 px and gives z = 3.125.
    const double z = k.fx / (c.width * s.width);
    const double to_units = z / k.fx;
    const double wpx = c.width * s.width;
    double hpx = wpx / aspect * std::cos(c.tilt * 3.14159265 / 180);
    double extent_x = wpx;
    // A rolled page can point its diagonal any way, so both extents take the diagonal's length.
    if (c.roll_speed != 0 || c.roll != 0) extent_x = hpx = std::hypot(wpx, hpx);
    SyntheticPage p;
    p.target = pages[static_cast<size_t>(i)].first;
    p.image = img;
    PagePath& path = p.path;
    double cx = 0, cy = 0;
    double room_x = (s.width - extent_x) / 2, room_y = (s.height - hpx) / 2;
    if (n > 1) {
      // Pages 0 and 1 go left and right in the upper half, 2 and 3 in the lower. A fifth would
      // land on the place of page 2, so this layout serves up to four.
      cx = (i % 2 ? 1 : -1) * s.width * 0.25;
      cy = (i / 2 ? 1 : -1) * s.height * 0.24;
      room_x = s.width / 2.0 - extent_x, room_y = s.height / 2.0 - hpx;
    }
    // Keeps 6 px from the edge, but leaves 2 px of movement even when the page fills the frame.
    const double room = std::max(2.0, std::min(room_x, room_y) - 6);
    const double sway = c.motion * std::min(45.0, 0.5 * room);
    // The random offset uses what the sway leaves over. With 100 px of room and motion 1 the sway
    // is 45, and the offset is at most 0.3 * 55 = 16.5 px either way.
    cx += (hash01(seed, 10 + i) - 0.5) * std::max(0.0, room - sway) * 0.6;
    cy += (hash01(seed, 20 + i) - 0.5) * std::max(0.0, room - sway) * 0.6;
    // Here cy counts downward as in the image, while world y points up, hence the minus sign.
    path.position = {static_cast<float>(cx * to_units), static_cast<float>(-cy * to_units), static_cast<float>(z)};
    path.euler = {c.tilt, 0, c.roll};
    path.spin = {0, 0, c.roll_speed};
    path.sway = {static_cast<float>(sway * to_units), static_cast<float>(sway * to_units * 0.7), static_cast<float>(0.03 * z * c.motion)};
    // A spinning page gets no roll swing on top of its constant roll speed.
    path.swing = {3 * c.motion, 4 * c.motion, c.roll_speed != 0 ? 0 : 3 * c.motion};
    if (c.width > 0.8f) path.swing = {1.5f * c.motion, 1.5f * c.motion, 1.0f * c.motion};
    path.period = c.period;
    // A phase for each page keeps several pages from swaying in step.
    path.phase = hash01(seed, 30 + i);
    s.pages.push_back(std::move(p));
  }
  return s;
}

// The one sheet carries no target name, so a page reported in this scene is a false find.
SyntheticScene empty_scene(int frames, uint64_t seed) {
  SyntheticScene s;
  s.frames = frames;
  s.seed = seed;
  SyntheticPage sheet;
  sheet.image = distractor_sheet(seed);
  sheet.path.position = {0.1f, 0, 1.6f};
  sheet.path.euler = {35, 0, 10};
  sheet.path.sway = {0.5f, 0.3f, 0.3f};
  sheet.path.swing = {15, 20, 30};
  sheet.path.period = 9;
  s.pages.push_back(std::move(sheet));
  s.hand.coverage = 0.3f;
  s.hand.period = 5;
  s.effects.noise = 4;
  return s;
}

EvalReport run_eval(const std::shared_ptr<const TargetSet>& targets, const std::vector<fs::path>& roots,
                    const EvalOptions& opt, const std::function<void(const std::string&)>& progress) {
  EvalReport report;
  const std::vector<Condition>& matrix = condition_matrix();
  // Matrix indices in matrix order, whatever the order in the options. An empty option list
  // selects all conditions.
  std::vector<size_t> conds;
  for (size_t i = 0; i < matrix.size(); ++i)
    if (opt.conditions.empty() || std::find(opt.conditions.begin(), opt.conditions.end(), matrix[i].name) != opt.conditions.end())
      conds.push_back(i);
  std::vector<std::string> names = opt.pages;
  if (names.empty())
    for (size_t i = 0; i < targets->size(); ++i) names.push_back((*targets)[i].name);

  std::vector<Sequence> seqs;
  for (size_t ci : conds)
    for (size_t p = 0; p < names.size(); ++p) {
      Sequence s;
      s.condition = ci;
      // With seed 1, condition 2 and page 3 this is 1000003 + 15838 + 3 = 1015844.
      s.seed = opt.seed * 1000003ULL + ci * 7919ULL + p;
      for (int k = 0; k < matrix[ci].pages; ++k) {
        // Steps of 7 spread the extra pages over the list: with 10 names, starting at 0, a
        // four-page scene takes 0, 7, 4 and 1.
        s.pages.push_back(names[(p + static_cast<size_t>(k) * 7) % names.size()]);
        // Adding page, condition and slot alternates blank and colored along each of them. Even
        // sums are blank; odd ones step through 1 to kColorings - 1 and wrap around.
        const size_t v = p + ci + static_cast<size_t>(k);
        s.coloring.push_back(v % 2 == 0 ? 0 : 1 + static_cast<int>((v / 2) % (kColorings - 1)));
      }
      seqs.push_back(std::move(s));
    }

  auto image_for = [&](const std::string& name, int coloring) { return page_coloring(*targets, roots, name, coloring); };

  // Sized before the threads start and not resized while they run. Each worker writes only the
  // slot of the index it drew, so the slots need no lock.
  std::vector<SequenceResult> results(seqs.size());
  std::vector<std::string> errors;
  std::atomic<size_t> next{0};
  std::mutex mu;
  auto worker = [&] {
    while (true) {
      // The atomic increment hands each index to one worker once. Finishing order varies, but
      // results keep the order of seqs.
      const size_t i = next++;
      if (i >= seqs.size()) return;
      const Sequence& s = seqs[i];
      std::vector<std::pair<std::string, RgbaImage>> pages;
      for (size_t k = 0; k < s.pages.size(); ++k) {
        auto img = image_for(s.pages[k], s.coloring[k]);
        if (!img) {
          std::lock_guard<std::mutex> lock(mu);
          errors.push_back(img.error());
          // An image that fails to load drops just that page. If none is left, the result slot
          // keeps its empty tallies and adds nothing to the sums.
          continue;
        }
        pages.emplace_back(s.pages[k], std::move(*img));
      }
      if (pages.empty()) continue;
      results[i] = run_sequence(targets, matrix[s.condition], std::move(pages), opt, s.seed);
      if (progress) {
        // The lock lets one worker at a time into the callback, which runs on the worker's thread.
        // It shares the mutex with the error list, so a slow callback holds up both.
        std::lock_guard<std::mutex> lock(mu);
        std::ostringstream m;
        m << matrix[s.condition].name << " / " << s.pages[0] << (s.coloring[0] == 0 ? " blank" : s.coloring[0] == kHeavyColoring ? " heavy colored" : " colored") << ": "
          << results[i].line.within << "/" << results[i].line.frames << " within 5 px";
        progress(m.str());
      }
    }
  };
  std::vector<std::thread> pool;
  for (int j = 0; j < std::max(1, opt.jobs); ++j) pool.emplace_back(worker);
  // The results and errors are read without a lock from here on, which is sound only after this
  // join.
  for (std::thread& t : pool) t.join();
  for (const std::string& e : errors)
    if (progress) progress(e);

  for (size_t ci : conds) {
    EvalLine line;
    line.name = matrix[ci].name;
    for (size_t i = 0; i < seqs.size(); ++i)
      if (seqs[i].condition == ci) line.add(results[i].line);
    report.conditions.push_back(line);
    if (matrix[ci].in_matrix) report.overall.add(line);
  }
  report.overall.name = "overall";
  for (const std::string& n : names) {
    EvalLine line;
    line.name = n;
    // Multi-page scenes are left out because their tallies mix several pages and could not be
    // credited to one name.
    for (size_t i = 0; i < seqs.size(); ++i)
      if (matrix[seqs[i].condition].in_matrix && matrix[seqs[i].condition].pages == 1 && seqs[i].pages[0] == n)
        line.add(results[i].line);
    report.pages.push_back(line);
  }
  const char* kinds[] = {"blank", "demo colored", "heavy colored"};
  for (int kind = 0; kind < 3; ++kind) {
    EvalLine line;
    line.name = kinds[kind];
    for (size_t i = 0; i < seqs.size(); ++i) {
      const int c = seqs[i].coloring.front();
      if (matrix[seqs[i].condition].in_matrix && (c == 0 ? 0 : c == kHeavyColoring ? 2 : 1) == kind) line.add(results[i].line);
    }
    if (line.sequences) report.colorings.push_back(line);
  }
  for (const SequenceResult& r : results)
    report.recognition_ms.insert(report.recognition_ms.end(), r.recognition_ms.begin(), r.recognition_ms.end());

  // A separate run on the calling thread counts frames in which the tracker reports something
  // though no target is there.
  if (opt.empty_frames > 0) {
    SyntheticCamera cam(empty_scene(opt.empty_frames, opt.seed));
    PageTracker tracker(targets, opt.tracker);
    while (auto frame = cam.next()) {
      ++report.empty_frames;
      if (!tracker.process(*frame).empty()) ++report.empty_found;
    }
    report.recognition_ms.insert(report.recognition_ms.end(), tracker.stats().recognition_ms.begin(),
                                 tracker.stats().recognition_ms.end());
  }
  return report;
}

namespace {

// Formats one table line; the widths have to match the header text in format_report. Without
// reports the right-page share is 100 %, and with 8 wrong out of 200 it is 96 %.
std::string row(const EvalLine& l) {
  char buf[256];
  const double find_avg = l.sequences ? l.find_sum / l.sequences : 0;
  const double right = l.reports ? 100.0 * (l.reports - l.wrong) / l.reports : 100.0;
  char refind[16];
  if (l.refind_max < 0) std::snprintf(refind, sizeof refind, "-");
  else std::snprintf(refind, sizeof refind, "%d", l.refind_max);
  std::snprintf(buf, sizeof buf, "%-16s %7ld  %6.2f %%  %7.2f  %5.1f / %-4d %6s  %7.2f %%  %6.2f  %6.2f%s", l.name.c_str(), l.frames,
                100.0 * l.precision(), l.mean_error(), find_avg, l.find_max, refind, right, l.median_ms(), l.median_cpu_ms(),
                l.never_found ? ("  (" + std::to_string(l.never_found) + " never found)").c_str() : "");
  return buf;
}

}  // namespace

std::string format_report(const EvalReport& r) {
  std::ostringstream s;
  const std::string head =
      "condition         frames    P@5px  mean px  find avg/max  refind  right page  ms median (wall, cpu)";
  s << head << "\n";
  const std::vector<Condition>& m = condition_matrix();
  for (const EvalLine& l : r.conditions) {
    const auto it = std::find_if(m.begin(), m.end(), [&](const Condition& c) { return c.name == l.name; });
    if (it != m.end() && it->in_matrix) s << row(l) << "\n";
  }
  s << row(r.overall) << "\n";
  if (const EvalLine* w = r.worst()) s << "worst condition: " << w->name << " (" << 100.0 * w->precision() << " % within 5 px)\n";
  bool beside = false;
  for (const EvalLine& l : r.conditions) {
    const auto it = std::find_if(m.begin(), m.end(), [&](const Condition& c) { return c.name == l.name; });
    if (it == m.end() || it->in_matrix) continue;
    // The heading is written once, ahead of the first such line, and not at all if there is none.
    if (!beside) s << "beside the matrix:\n";
    beside = true;
    s << row(l) << "\n";
  }
  if (!r.pages.empty()) {
    // The list must not be empty, since both iterators are dereferenced. With a single page,
    // weakest and strongest are the same line.
    const auto [lo, hi] = std::minmax_element(r.pages.begin(), r.pages.end(),
                                              [](const EvalLine& a, const EvalLine& b) { return a.precision() < b.precision(); });
    s << "weakest page: " << row(*lo) << "\nstrongest page: " << row(*hi) << "\n";
  }
  if (!r.colorings.empty()) {
    s << "by coloring:\n";
    for (const EvalLine& l : r.colorings) s << row(l) << "\n";
  }
  if (r.empty_frames > 0) s << "no page: " << r.empty_found << " of " << r.empty_frames << " frames reported a page\n";
  s << "recognition: " << r.recognition_ms.size() << " runs, median " << median(r.recognition_ms) << " ms\n";
  return s.str();
}

}  // namespace tracking
