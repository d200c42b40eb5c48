// assetgen: writes the creature asset set.
//   assetgen --out DIR [--only rap_cs,bary_cs] [--jobs N]
//   assetgen --contact-sheet FILE.png
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "contact_sheet.h"
#include "generate.h"
#include "shell_assets.h"

// Fontconfig, which cairo's text goes through, keeps its caches until the process ends; the
// leak checker of sanitized builds would fail the asset build on them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// Returns the exit code for bad arguments, so main can return the call directly; 1 is kept for
// runs that fail.
int usage() {
  std::fprintf(stderr,
               "usage: assetgen --out DIR [--only CLASS[,CLASS...]] [--jobs N]\n"
               "       assetgen --contact-sheet FILE.png\n");
  return 2;
}

// Empty items are dropped: "a,,b" gives two names and an empty string none.
std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) out.push_back(item);
  return out;
}

}  // namespace

// When both outputs are asked for, the contact sheet comes first, and its failure ends the run
// before any species is generated.
int main(int argc, char** argv) {
  std::string out, sheet;
  std::vector<std::string> only;
  // hardware_concurrency may return 0 when the count is unknown, hence the lower bound of 1.
  int jobs = static_cast<int>(std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option given last, without its value, matches no branch and ends in usage. atoi turns
    // text that is no number into 0, which --jobs raises to 1.
    const bool has_value = i + 1 < argc;
    if (a == "--contact-sheet" && has_value) sheet = argv[++i];
    else if (a == "--out" && has_value) out = argv[++i];
    else if (a == "--only" && has_value) only = split(argv[++i]);
    else if (a == "--jobs" && has_value) jobs = std::max(1, std::atoi(argv[++i]));
    else return usage();
  }
  if (out.empty() && sheet.empty()) return usage();
  if (!sheet.empty()) {
    if (auto written = assetgen::write_contact_sheet(sheet); !written) {
      std::fprintf(stderr, "assetgen: %s\n", written.error().c_str());
      return 1;
    }
    std::printf("assetgen: contact sheet %s\n", sheet.c_str());
  }
  if (out.empty()) return 0;
  const auto start = std::chrono::steady_clock::now();
  const bool ok = static_cast<bool>(
      assetgen::generate_all(out, only, jobs, [](const assetgen::SpeciesResult& r, size_t done, size_t total) {
        // A failed species carries only an error, so the fields behind r-> may be read only after
        // this check.
        if (!r) {
          std::fprintf(stderr, "assetgen: [%2zu/%zu] failed: %s\n", done, total, r.error().c_str());
          return;
        }
        std::printf("assetgen: [%2zu/%zu] %-9s %3zu states %2zu sounds, triangles %zu/%zu/%zu, %.0f ms\n", done, total,
                    r->class_name.c_str(), r->states, r->sounds, r->triangles[0], r->triangles[1], r->triangles[2],
                    r->milliseconds);
        // stdout is buffered in blocks when it goes to a pipe or a file; the flush shows each
        // species as it finishes.
        std::fflush(stdout);
      }));
  // Stays false when generate_all fails: the shell assets are then skipped and the run ends with
  // exit code 1.
  bool shell_ok = false;
  if (ok) {
    const engine::Status shell = assetgen::generate_shell(out);
    if (!shell) std::fprintf(stderr, "assetgen: app shell assets failed: %s\n", shell.error().c_str());
    shell_ok = shell.ok();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("assetgen: %s in %.1f s on %d threads -> %s\n", shell_ok ? "done" : "FAILED", seconds, jobs, out.c_str());
  return shell_ok ? 0 : 1;
}
