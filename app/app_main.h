// The interactive commands: the app and the viewer.
#pragma once

#include <string>
#include <vector>

namespace app {

int run_app(const std::vector<std::string>& args);
int run_viewer(const std::vector<std::string>& args);

}  // namespace app
