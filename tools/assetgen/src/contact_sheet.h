// A sheet of all species side by side: side-projection silhouettes with their contours.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "engine/result.h"

namespace assetgen {

// Writes the sheet as a PNG; false with `error` set when it cannot.
engine::Status write_contact_sheet(const std::string& file);

// A scene with every prefab on a grid seen from the side by an orthogonal-looking camera,
// for a rendered sheet: dinoar sim contact/contact_sheet.json --frames 3 --screenshot 2:FILE.png
nlohmann::json contact_scene();
constexpr const char* kContactScene = "contact/contact_sheet.json";

}  // namespace assetgen
