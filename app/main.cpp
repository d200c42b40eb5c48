// dinoar: the app, the creature viewer and the headless scene runner.
#include <csignal>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app_main.h"
#include "pages.h"
#include "sim.h"
#include "track.h"

namespace {

// Goes to standard output when asked for, and to standard error after an unknown command.
const char* kHelp = R"(usage: dinoar [COMMAND] [ARGS...]

commands:
  run       the app (default): splash, main menu, and the AR scene "Lector"
  viewer    the creature viewer: terrain, pond, all species, camera and control panel
            run and viewer take --frames N to stop after N frames
  sim       run a scene headless for N frames with scripted input; JSON-lines trace
            (see `dinoar sim --help`)
  track     the page tracker on a camera source, one image in another, the synthetic
            condition matrix (--eval) and trackability ratings (see `dinoar track --help`)
  pages     write the coloring pages ready to print: PNGs at 300 dpi on A4 and one PDF
            (`dinoar pages [OUT_DIR]`, default ./dinoar-pages)
  help      this text

Every command answers --help.

Without a display, run and viewer render offscreen (or headless when no GL is available).
Assets come from $DINOAR_ASSETS, else the build's assets folder; files in
~/.local/share/dinoar/assets replace built assets of the same name.
)";

// The defaults are repeated here by hand: 600 frames is set in run_scene_list, build/screenshots
// and 1/60 in InteractiveOptions, and 55 degrees in CameraOptions. A change there needs one here
// too.
const char* kRunHelp = R"(usage: dinoar [run] [--frames N] [--screenshots DIR] [--input SCRIPT.json] [--dt SECONDS]
                  [--camera SRC] [--calibration FILE] [--fov DEG]

The app, in a window: "Splash", then "MainMenu", the loading scene and "Lector".
Without a display it renders offscreen (or headless) for N frames, 600 by default, and
writes a PNG of each scene it passes into DIR (build/screenshots by default), named
01-Splash.png, 02-MainMenu.png, ... in the order they were shown.

The language chosen in the menu is kept in $XDG_CONFIG_HOME/dinoar/prefs.json
(~/.config/dinoar/prefs.json when XDG_CONFIG_HOME is unset).

options:
  --frames N            stop after N frames (a whole number >= 0)
  --screenshots DIR     where offscreen runs write their scene pictures
  --input SCRIPT.json   scripted input, as `dinoar sim --input` takes (frames count from 0)
  --dt SECONDS          frame time without a window (default 1/60; the app's road script,
                        scenes/app_road_input.json, is timed for 0.02)
  --camera SRC          the AR scene's camera: webcam, webcam:N (V4L2 device N), a video file,
                        a folder of images (name order), an image, or synthetic (colored demo
                        pages moving in front of a virtual camera). Default: the webcam when
                        one opens, else synthetic
  --calibration FILE    an OpenCV camera calibration (YAML or XML: camera_matrix,
                        distortion_coefficients); frames are undistorted
  --fov DEG             vertical field of view of a camera without a calibration (default 55)
  --help                this text
)";

// Lists --frames alone because parse_interactive refuses the app's other options when its app flag
// is false.
const char* kViewerHelp = R"(usage: dinoar viewer [--frames N]

The creature viewer: terrain, pond, all species, the camera and its control panel.
Without a display it renders offscreen (or headless) for N frames, 600 by default.

options:
  --frames N   stop after N frames (a whole number >= 0)
  --help       this text
)";

// Looks at every position before any parsing, so help wins even if another argument is wrong:
// dinoar viewer --bad --help prints the viewer's help.
bool asks_help(const std::vector<std::string>& args) {
  for (const auto& a : args)
    if (a == "--help" || a == "-h") return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Only the first position is rewritten, so dinoar --frames 5 --help still reaches the help of
  // the run command. The short form needs this step because -h does not start with two dashes and
  // would otherwise be taken for a command name.
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) args[0] = "help";
  // Options without a command belong to the app: `dinoar --frames 30` is `dinoar run --frames 30`.
  std::string cmd = args.empty() || args[0].rfind("--", 0) == 0 ? "run" : args[0];
  // Drops the command word only when one was given. With dinoar --frames 30, cmd is run and
  // args[0] is --frames, so both arguments stay; with dinoar viewer --frames 30 the word viewer
  // goes.
  if (!args.empty() && cmd == args[0]) args.erase(args.begin());
  if (cmd == "help") {
    std::cout << kHelp;
    return 0;
  }
  if (cmd == "sim") {
    // Answered before the signal setting is changed and before the other arguments are parsed.
    if (asks_help(args)) {
      std::cout << app::sim_help();
      return 0;
    }
    // A reader that goes away is a failed write reported by run_sim, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    auto opt = app::parse_sim_args(args);
    if (!opt) {
      std::cerr << "dinoar sim: " << opt.error() << "\n(see `dinoar sim --help`)\n";
      return 2;
    }
    return app::run_sim(*opt, std::cout, std::cerr);
  }
  // The track and pages commands get their arguments unfiltered, --help included; run_pages
  // answers it itself.
  if (cmd == "track") return app::run_track(args, std::cout, std::cerr);
  if (cmd == "pages") return app::run_pages(args, std::cout, std::cerr);
  if (cmd == "run" || cmd == "viewer") {
    if (asks_help(args)) {
      std::cout << (cmd == "run" ? kRunHelp : kViewerHelp);
      return 0;
    }
    return cmd == "run" ? app::run_app(args) : app::run_viewer(args);
  }
  // A word with a single dash, such as -x, also ends here, since only a leading double dash
  // selects the app.
  std::cerr << "dinoar: unknown command \"" << cmd << "\"\n" << kHelp;
  return 2;
}
