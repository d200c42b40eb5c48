// `dinoar track`: the page tracker on a camera source, one image in another, the synthetic
// condition matrix, and the trackability rating of an image.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace app {

const char* track_help();
// Runs `dinoar track ARGS`; returns the process exit code.
int run_track(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace app
