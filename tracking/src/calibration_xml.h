// Calibration files in OpenCV's XML form, read by a small reader of their own: OpenCV's XML
// parser dereferences null on damaged files (a file cut short after `<?xml version=` is enough).
#pragma once

#include <string>

#include "engine/result.h"

namespace tracking {

// The image size and matrices of an `<opencv_storage>` document as the same entries in
// OpenCV's YAML form, which its YAML reader then takes. Entries of other names are left out;
// what is not well-formed, or holds anything but numbers where numbers belong, is an error.
engine::Result<std::string> calibration_xml_as_yaml(const std::string& xml);

}  // namespace tracking
