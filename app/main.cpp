// dinoar: the app, the creature viewer and the headless scene runner.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app_main.h"
#include "sim.h"

namespace {

const char* kHelp = R"(usage: dinoar [COMMAND] [ARGS...]

commands:
  run       the app (default): splash, main menu, AR coloring, in a window
  viewer    the creature viewer: terrain, pond, all species, camera and control panel
  sim       run a scene headless for N frames with scripted input; JSON-lines trace
            (see `dinoar sim --help`)
  help      this text

Without a display, run and viewer render offscreen (or headless when no GL is available).
Assets come from $DINOAR_ASSETS, else the build's assets folder; files in
~/.local/share/dinoar/assets replace built assets of the same name.
)";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string cmd = args.empty() ? "run" : args[0];
  if (!args.empty()) args.erase(args.begin());
  if (cmd == "help" || cmd == "--help" || cmd == "-h") {
    std::cout << kHelp;
    return 0;
  }
  if (cmd == "sim") {
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
      std::cout << app::sim_help();
      return 0;
    }
    std::string error;
    auto opt = app::parse_sim_args(args, error);
    if (!opt) {
      std::cerr << "dinoar sim: " << error << "\n(see `dinoar sim --help`)\n";
      return 2;
    }
    return app::run_sim(*opt, std::cout, std::cerr);
  }
  if (cmd == "run") return app::run_app(args);
  if (cmd == "viewer") return app::run_viewer(args);
  std::cerr << "dinoar: unknown command \"" << cmd << "\"\n" << kHelp;
  return 2;
}
