// A sheet of all species side by side: side-projection silhouettes with their contours.
#pragma once

#include <string>

namespace assetgen {

// Writes the sheet as a PNG; false with `error` set when it cannot.
bool write_contact_sheet(const std::string& file, std::string& error);

}  // namespace assetgen
