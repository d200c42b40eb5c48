/*
 * Implements the `track` command: the argument list becomes an option map, and one of four modes
 * runs on it. The source mode loads the targets, opens a camera source, feeds each frame to a page
 * tracker and prints one JSON line per frame; the others locate one image in another, rate an
 * image, or run the synthetic condition matrix. Results go to `out` and messages to `err`, so the
 * output can be piped into a JSON reader. The modes return 0 on success, 1 when loading or opening
 * something fails, and 2 when an argument is wrong.
 */
#include "track.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "runtime.h"
#include "tracking/eval.h"
#include "tracking/images.h"
#include "tracking/sources.h"
#include "tracking/synthetic.h"
#include "tracking/targets.h"
#include "tracking/tracker.h"

namespace app {

namespace fs = std::filesystem;

namespace {

// The JSON layouts described here are written by frame_json and track_pair, and the options are
// parsed in run_track, so a change there needs the same change in this text.
const char* kTrackHelp = R"(usage:
  dinoar track --source SOURCE [--targets DIR] [--frames N] [--calibration FILE] [--fov DEG]
      Tracks pages on a camera source and prints one JSON line per frame:
      {"frame": n, "ms": t, "pages": [{"target": NAME, "corners": [[x, y] x4],
       "rotation": [x, y, z, w], "position": [x, y, z]}]}
      NAME is the target image's file name without extension; corners are image pixels
      (x right, y down, origin at the top-left pixel's corner) in the order top-left,
      bottom-left, top-right, bottom-right of the upright page; rotation and position are the
      page pose in the camera frame (X right, Y up, Z forward; page widths); ms is the
      frame's tracking time (recognition runs beside it on a worker).
      SOURCE: synthetic (colored demo pages moving in front of the camera), webcam[:N],
      a video file, an image file, or a folder of images (in name order);
      synthetic:CONDITION[:PAGE[:COLORING]] plays one sequence of the condition matrix
      (COLORING 0 blank, 1 to 3 the demo colorings, 4 a heavy coloring: deep solid colors,
      scribbles across the lines and over the border). --save-frames DIR writes every frame
      into DIR as frameNNNNN.png (DIR is made when it does not exist).
  dinoar track --target IMAGE --in IMAGE2
      Finds IMAGE in IMAGE2: {"found": bool, "homography": [[...], [...], [...]],
      "corners": [...]}; the homography maps IMAGE's pixels to IMAGE2's.
  dinoar track --eval [--conditions A,B] [--pages A,B] [--frames N] [--jobs N] [--seed S]
      Runs the synthetic condition matrix (640x480, every page blank, demo-colored or
      heavily colored, cold starts) and prints per condition: the share of frames with all
      four corners within 5 px, the mean corner error, frames to find, frames to find again
      after an occlusion, the share of reports naming the right page, and the median
      tracking ms (wall clock and processor time, on one core); then the weakest and
      strongest page and the figures per coloring.
      Conditions: frontal tilt30 tilt50 tilt65 width25 width90 rotation blur noise dim
      uneven occlusion jpeg, and beside the matrix hidden four-pages.
  dinoar track --rate IMAGE
      The image's trackability, 0 to 5, with the reasons.

Targets: the generated pages of the assets, plus every PNG/JPEG in --targets DIR.
Recognition data of user images is cached in ~/.cache/dinoar/targets.
)";

// Quotes and escapes a string for JSON. The loop variable is unsigned so that bytes from 0x80 up,
// such as UTF-8 sequences, do not turn negative and fall into the control character branch; they
// pass through as they are.
std::string json_string(const std::string& s) {
  std::string o = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') o += '\\', o += static_cast<char>(c);
    else if (c < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      o += b;
    } else o += static_cast<char>(c);
  }
  return o + "\"";
}

// Fixed decimals for JSON output. NaN and infinity have no JSON form, so they are written as null,
// which keeps the line parseable.
std::string num(double v, int decimals) {
  if (!std::isfinite(v)) return "null";
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", decimals, v);
  return b;
}

std::string corners_json(const tracking::Corners& c) {
  std::string s = "[";
  for (int i = 0; i < 4; ++i) s += (i ? ", [" : "[") + num(c[i].x, 2) + ", " + num(c[i].y, 2) + "]";
  return s + "]";
}

// Builds the line for one frame. Corners get 2 decimals, rotation 6 and position 5; a frame
// without pages still gives a full line, with "pages": [].
std::string frame_json(long frame, double ms, const std::vector<tracking::PageObservation>& pages) {
  std::string s = "{\"frame\": " + std::to_string(frame) + ", \"ms\": " + num(ms, 3) + ", \"pages\": [";
  for (size_t i = 0; i < pages.size(); ++i) {
    const auto& p = pages[i];
    s += (i ? ", " : "");
    s += "{\"target\": " + json_string(p.target) + ", \"corners\": " + corners_json(p.corners) + ", \"rotation\": [" +
         num(p.rotation.x, 6) + ", " + num(p.rotation.y, 6) + ", " + num(p.rotation.z, 6) + ", " + num(p.rotation.w, 6) +
         "], \"position\": [" + num(p.position.x, 5) + ", " + num(p.position.y, 5) + ", " + num(p.position.z, 5) + "]}";
  }
  return s + "]}";
}

struct Args {
  std::map<std::string, std::string> values;
  std::vector<std::string> flags;
};

// Splits at commas and drops empty parts: "A,,B" gives A and B, and an empty string gives an empty
// list.
std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string part; std::getline(in, part, ',');)
    if (!part.empty()) out.push_back(part);
  return out;
}

// Accepts a decimal number only when it fills the whole string, so "12x" fails. strtol also stops
// at the terminator of an empty string, hence the separate check for that. `v` is overwritten even
// when the result is false.
bool parse_number(const std::string& s, long& v) {
  char* end = nullptr;
  v = std::strtol(s.c_str(), &end, 10);
  return end && *end == 0 && !s.empty();
}

// "COND[:PAGE[:COLORING]]": one sequence of the condition matrix as the camera.
engine::Result<tracking::SyntheticScene> condition_source(const std::string& choice, const tracking::TargetSet& targets,
                                                          const std::vector<fs::path>& roots, long frames) {
  const std::vector<std::string> parts = [&] {
    std::vector<std::string> v;
    std::stringstream in(choice);
    for (std::string p; std::getline(in, p, ':');) v.push_back(p);
    return v;
  }();
  // Reached for a bare "synthetic:", where nothing is left after the colon.
  if (parts.empty()) return engine::Error{"synthetic:CONDITION[:PAGE[:COLORING]] needs a condition"};
  const auto& matrix = tracking::condition_matrix();
  const auto c = std::find_if(matrix.begin(), matrix.end(), [&](const tracking::Condition& m) { return m.name == parts[0]; });
  if (c == matrix.end()) return engine::Error{"unknown condition \"" + parts[0] + "\" (see dinoar track --help)"};
  std::vector<std::pair<std::string, tracking::RgbaImage>> pages;
  // Without a page name the first target is used. An unknown name maps to size(), one past the
  // last index, so the range check below catches it.
  const size_t first = parts.size() > 1 ? targets.find(parts[1]).value_or(targets.size()) : 0;
  // The caller has already turned away an empty target set, so index 0 passes and parts[1] exists
  // whenever this message is built.
  if (first >= targets.size()) return engine::Error{"no target \"" + parts[1] + "\""};
  // atoi gives 0 for text that does not start with a number, which is the same coloring as leaving
  // the part out.
  const int coloring = parts.size() > 2 ? std::atoi(parts[2].c_str()) : 0;
  for (int k = 0; k < c->pages; ++k) {
    // Conditions with several pages step through the set by 7 and wrap around: with 10 targets and
    // first = 5, four pages are the targets 5, 2, 9 and 6.
    const tracking::Target& t = targets[(first + static_cast<size_t>(k) * 7) % targets.size()];
    auto img = tracking::page_coloring(targets, roots, t.name, coloring);
    if (!img) return engine::Error{img.error()};
    pages.emplace_back(t.name, std::move(*img));
  }
  return tracking::condition_scene(*c, pages, static_cast<int>(frames), 1);
}

// Runs the tracker over a source until it ends or the frame limit is reached. The caller
// guarantees that --source is in the map.
int track_source(const std::map<std::string, std::string>& o, std::ostream& out, std::ostream& err) {
  // Zero stands for "no limit given". An explicit 0 is refused below, so the two cannot be
  // confused; the synthetic sources replace it with a length of their own.
  long frames = 0;
  if (o.count("--frames") && (!parse_number(o.at("--frames"), frames) || frames <= 0)) {
    err << "dinoar track: --frames takes a positive number\n";
    return 2;
  }
  const std::vector<fs::path> roots = asset_roots();
  tracking::TargetLoadOptions lo;
  lo.asset_roots = roots;
  if (o.count("--targets")) lo.user_folder = fs::path(o.at("--targets"));
  lo.cache_folder = tracking::default_target_cache();
  std::vector<std::string> messages;
  // Shared because the tracker takes the set as a shared pointer, while condition_source reads the
  // same set through a reference.
  auto targets = std::make_shared<tracking::TargetSet>(tracking::TargetSet::load(lo, messages));
  for (const std::string& m : messages) err << m << "\n";
  if (targets->empty()) {
    err << "dinoar track: no targets loaded\n";
    return 1;
  }

  // The folder for --save-frames is made before the first frame, like `mkdir -p`: a run that
  // names a new folder writes into it instead of failing after the source was opened.
  if (o.count("--save-frames")) {
    const fs::path folder = o.at("--save-frames");
    if (folder.empty()) {
      err << "dinoar track: --save-frames needs a folder name\n";
      return 2;
    }
    // With an error code, create_directories reports failure here instead of throwing. A folder
    // that already exists is no error, and the is_directory check covers the case where the path
    // is something else.
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder)) {
      err << "dinoar track: --save-frames " << folder.string() << ": cannot make the folder"
          << (ec ? " (" + ec.message() + ")" : std::string(" (a file of that name is in the way)")) << "\n";
      return 1;
    }
  }

  const std::string choice = o.at("--source");
  std::unique_ptr<tracking::CameraSource> source;
  bool live = false;
  // The plain word is matched in full before the "synthetic:" prefix is tried; whatever matches
  // neither is left to parse_source_choice.
  if (choice == "synthetic") {
    auto scene = tracking::demo_scene(roots, 4);
    if (!scene) {
      err << "dinoar track: " << scene.error() << "\n";
      return 1;
    }
    source = std::make_unique<tracking::SyntheticCamera>(std::move(*scene));
    // Ends the demo after 300 frames when --frames was not given, since the loop below would
    // otherwise have no limit of its own.
    if (frames == 0) frames = 300;
  } else if (choice.rfind("synthetic:", 0) == 0) {
    // 10 is the length of "synthetic:", so "synthetic:blur:x" passes on "blur:x". The scene is
    // built for a fixed number of frames, which is why the default of 150 is needed here, before
    // the loop.
    auto scene = condition_source(choice.substr(10), *targets, roots, frames ? frames : 150);
    if (!scene) {
      err << "dinoar track: " << scene.error() << "\n";
      return 2;
    }
    source = std::make_unique<tracking::SyntheticCamera>(std::move(*scene));
  } else {
    auto parsed = tracking::parse_source_choice(choice);
    if (!parsed) {
      err << "dinoar track: " << parsed.error() << "\n";
      return 2;
    }
    tracking::SourceOptions so;
    so.asset_roots = roots;  // "auto" without a webcam falls back to the synthetic camera
    if (o.count("--fov")) so.fov_degrees = std::atof(o.at("--fov").c_str());
    if (o.count("--calibration")) {
      auto cal = tracking::load_calibration(o.at("--calibration"));
      if (!cal) {
        err << "dinoar track: " << cal.error() << "\n";
        return 1;
      }
      so.calibration = *cal;
    }
    // Holds `err` by reference, which is fine because the source is a local of this function and
    // is gone before `err` is.
    so.log = [&err](const std::string& l) { err << l << "\n"; };
    // Decides two things below: whether recognition runs on its own thread, and whether the
    // source's last error is printed when frames stop. "auto" counts as live even if it ends up on
    // the synthetic camera.
    live = parsed->kind == tracking::SourceChoice::Kind::Webcam || parsed->kind == tracking::SourceChoice::Kind::Auto;
    auto opened = tracking::open_source(*parsed, so);
    if (!opened) {
      err << "dinoar track: " << opened.error() << "\n";
      return 1;
    }
    source = std::move(*opened);
  }
  // Recorded sources run recognition in step with the frames, so a run is repeatable.
  tracking::TrackerOptions to;
  // A live camera does not wait, so there recognition may run beside the frames, at the price of
  // results that depend on timing.
  to.threaded = live;
  tracking::PageTracker tracker(targets, to);
  long n = 0;
  while (frames == 0 || n < frames) {
    auto frame = source->next();
    // An empty result ends the loop, not the command: the lines printed so far are still flushed
    // and the exit code stays 0.
    if (!frame) {
      if (!source->last_error().empty() && live) err << source->describe() << ": " << source->last_error() << "\n";
      break;
    }
    const std::vector<tracking::PageObservation> pages = tracker.process(*frame);
    // The number printed is the source's own frame index, also used for the saved file name, so a
    // line and its image can be matched. `n` only counts frames against the limit.
    out << frame_json(frame->index, tracker.stats().last_frame_ms, pages) << "\n";
    if (o.count("--save-frames")) {
      char name[32];
      // Index 42 becomes frame00042.png. Five digits are a minimum width, so name order equals
      // frame order up to 99999.
      std::snprintf(name, sizeof name, "frame%05ld.png", frame->index);
      if (auto st = tracking::save_image(fs::path(o.at("--save-frames")) / name, frame->image); !st) {
        err << "dinoar track: " << st.error() << "\n";
        return 1;
      }
    }
    ++n;
  }
  out.flush();
  return 0;
}

// Finds one image in another and prints a single JSON object. The set holds just this one target,
// hence index 0 throughout.
int track_pair(const std::string& target, const std::string& in, std::ostream& out, std::ostream& err) {
  tracking::TargetSet set;
  if (auto st = set.add_image(target, tracking::default_target_cache(), 0); !st) {
    err << "dinoar track: " << st.error() << "\n";
    return 1;
  }
  // A low rating is only a warning here: the search still runs, because the user asked for this
  // very image.
  if (set[0].rating.score < tracking::kMinTrackableScore)
    err << target << ": rating " << set[0].rating.summary() << "; recognition may fail\n";
  auto image = tracking::load_image(in);
  if (!image) {
    err << "dinoar track: " << image.error() << "\n";
    return 1;
  }
  const tracking::Detection d = tracking::find_target(set, 0, *image);
  // Not finding the image is a valid answer: it prints false with null fields and still returns 0.
  std::string s = "{\"found\": " + std::string(d.found ? "true" : "false") + ", \"homography\": ";
  if (d.found) {
    s += "[";
    for (int r = 0; r < 3; ++r) {
      s += r ? ", [" : "[";
      // The matrix is stored row by row, so row 1, column 2 is element 5. Nine decimals matter
      // because the entries of the bottom row are multiplied by pixel coordinates, where coarse
      // rounding would shift the mapped points.
      for (int c = 0; c < 3; ++c) s += (c ? ", " : "") + num(d.homography[r * 3 + c], 9);
      s += "]";
    }
    s += "], \"corners\": " + corners_json(d.corners);
  } else {
    s += "null, \"corners\": null";
  }
  out << s << "}\n";
  return 0;
}

// Prints the score and its reasons. A poor score is a result, not a failure, so only an image that
// does not load gives a nonzero code.
int track_rate(const std::string& file, std::ostream& out, std::ostream& err) {
  auto image = tracking::load_image(file);
  if (!image) {
    err << "dinoar track: " << image.error() << "\n";
    return 1;
  }
  const tracking::TargetRating r = tracking::rate_image(*image);
  out << file << ": trackability " << r.summary() << "\n";
  for (const std::string& reason : r.reasons) out << "  " << reason << "\n";
  if (r.score < tracking::kMinTrackableScore) out << "  not used as a target: below " << tracking::kMinTrackableScore << "/5\n";
  return 0;
}

// Checks the numbers and condition names before loading any target, so a typing error shows at
// once. The `return err << ..., 2` lines use the comma operator: the message is written, then 2 is
// returned.
int track_eval(const std::map<std::string, std::string>& o, std::ostream& out, std::ostream& err) {
  tracking::EvalOptions eo;
  long v = 0;
  if (o.count("--frames")) {
    if (!parse_number(o.at("--frames"), v) || v < 10) return err << "dinoar track: --frames takes a number >= 10\n", 2;
    eo.frames = static_cast<int>(v);
  }
  if (o.count("--jobs")) {
    if (!parse_number(o.at("--jobs"), v) || v < 1) return err << "dinoar track: --jobs takes a positive number\n", 2;
    eo.jobs = static_cast<int>(v);
  }
  if (o.count("--seed")) {
    if (!parse_number(o.at("--seed"), v)) return err << "dinoar track: --seed takes a number\n", 2;
    eo.seed = static_cast<uint64_t>(v);
  }
  if (o.count("--empty-frames")) {
    // Zero is allowed here, unlike for --jobs, which needs at least 1.
    if (!parse_number(o.at("--empty-frames"), v) || v < 0) return err << "dinoar track: --empty-frames takes a number\n", 2;
    eo.empty_frames = static_cast<int>(v);
  }
  if (o.count("--conditions")) {
    eo.conditions = split(o.at("--conditions"));
    for (const std::string& c : eo.conditions) {
      bool known = false;
      for (const auto& m : tracking::condition_matrix()) known = known || m.name == c;
      if (!known) return err << "dinoar track: unknown condition \"" << c << "\" (see dinoar track --help)\n", 2;
    }
  }
  if (o.count("--pages")) eo.pages = split(o.at("--pages"));
  // Set before any target is loaded or frame tracked, so that the reported tracking times are
  // those of one core.
  tracking::set_vision_threads(1);
  const std::vector<fs::path> roots = asset_roots();
  // No user folder is set, so the evaluation sees the generated pages only and its figures do not
  // depend on a user's images.
  tracking::TargetLoadOptions lo;
  lo.asset_roots = roots;
  lo.cache_folder = tracking::default_target_cache();
  std::vector<std::string> messages;
  auto targets = std::make_shared<tracking::TargetSet>(tracking::TargetSet::load(lo, messages));
  for (const std::string& m : messages) err << m << "\n";
  if (targets->empty()) return err << "dinoar track: no generated pages found under " << roots.front() << "\n", 1;
  // Page names can be checked only now, because the names come from the loaded set.
  for (const std::string& p : eo.pages)
    if (!targets->find(p)) return err << "dinoar track: no page \"" << p << "\"\n", 2;
  const bool verbose = o.count("--verbose") > 0;
  // Progress lines are dropped unless --verbose was given, and then go to `err`; the report itself
  // is the only thing written to `out`.
  const auto report = tracking::run_eval(targets, roots, eo, [&](const std::string& line) {
    if (verbose) err << line << "\n";
  });
  out << tracking::format_report(report);
  return 0;
}

}  // namespace

const char* track_help() { return kTrackHelp; }

// Sorts the arguments into a map, then picks the mode. A repeated option keeps its last value, and
// nothing runs until the whole list has been read.
int run_track(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  static const std::vector<std::string> kValued = {"--source", "--targets", "--frames", "--target", "--in", "--rate",
                                                   "--conditions", "--pages", "--jobs", "--seed", "--calibration", "--fov",
                                                   "--empty-frames", "--save-frames"};
  static const std::vector<std::string> kFlags = {"--eval", "--help", "-h", "--verbose"};
  std::map<std::string, std::string> o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (std::find(kFlags.begin(), kFlags.end(), a) != kFlags.end()) {
      // Flags are stored with an empty value; what counts is that the key is present, so test them
      // with count().
      o[a] = "";
    } else if (std::find(kValued.begin(), kValued.end(), a) != kValued.end()) {
      if (i + 1 >= args.size()) return err << "dinoar track: " << a << " needs a value\n", 2;
      // The next argument is taken as the value whatever it looks like: in "--frames --eval",
      // "--eval" becomes the value of --frames and is later refused as a number.
      o[a] = args[++i];
    } else {
      err << "dinoar track: unknown argument \"" << a << "\"\n(see `dinoar track --help`)\n";
      return 2;
    }
  }
  // The order of these tests is the order of precedence. Help wins over everything, and --eval
  // given with --source runs the evaluation.
  if (o.count("--help") || o.count("-h")) return out << kTrackHelp, 0;
  if (o.count("--eval")) return track_eval(o, out, err);
  if (o.count("--rate")) return track_rate(o.at("--rate"), out, err);
  if (o.count("--target") || o.count("--in")) {
    if (!o.count("--target") || !o.count("--in")) return err << "dinoar track: --target and --in go together\n", 2;
    return track_pair(o.at("--target"), o.at("--in"), out, err);
  }
  if (o.count("--source")) return track_source(o, out, err);
  err << "dinoar track: give --source, --target with --in, --eval or --rate\n(see `dinoar track --help`)\n";
  return 2;
}

}  // namespace app
