// Loads the OpenCV codecs module, from fixed places only: beside the running program, then
// the folder the build put it in. Never unloaded.
#include "cv_io.h"

#include <dlfcn.h>

#include <filesystem>

namespace tracking {

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> module_folders() {
  std::vector<fs::path> folders;
  std::error_code ec;
  // If the link cannot be read, the build folder is the only one left to try.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) folders.push_back(exe.parent_path());
  folders.push_back(DINOAR_CV_IO_BUILD_DIR);
  return folders;
}

}  // namespace

engine::Result<const CvIo*> load_cv_io(const std::vector<fs::path>& folders) {
  // Holds the latest reason; a folder without the file leaves it alone, so a real load failure is
  // not hidden by later misses.
  std::string why = "not found";
  for (const fs::path& folder : folders) {
    const fs::path file = folder / kCvIoModule;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) continue;
    // RTLD_NOW makes unresolved symbols fail here, not at a later call.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      why = dlerror();
      continue;
    }
    using Entry = const CvIo* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, "dinoar_cv_io"));
    const CvIo* io = entry ? entry() : nullptr;
    // version() is the only call made before the builds are known to match. An accepted handle
    // stays open, since io points into the module.
    if (io && io->version() == kCvIoVersion) return io;
    why = file.string() + " belongs to another build";
    dlclose(handle);
  }
  return engine::Error{std::string("OpenCV's image and video support (") + kCvIoModule +
                       ", installed beside dinoar) cannot be loaded: " + why};
}

const engine::Result<const CvIo*>& cv_io() {
  // Loaded once, even with several threads calling; a failure is kept too and not retried.
  static const engine::Result<const CvIo*> io = load_cv_io(module_folders());
  return io;
}

}  // namespace tracking
