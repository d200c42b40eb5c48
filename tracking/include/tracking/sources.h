// Camera sources: a webcam (OpenCV capture over V4L2), a video file, a folder of images, the
// synthetic camera; one factory that opens any of them from a source choice.
//
// Source choices:
//   synthetic        the synthetic camera: colored demo pages moving in front of a virtual
//                    camera (tracking/synthetic.h), the same frames for the same seed
//   webcam, webcam:N the webcam with V4L2 index N (0 by default)
//   auto             the webcam when one opens, else the synthetic camera
//   a folder         its images (.png, .jpg, .jpeg, .bmp) in name order
//   an image file    that one image as a one-frame sequence
//   any other file   a video file
//
// Intrinsics come from a calibration file when one is given (scaled when the frames have
// another size than the calibration), else from the vertical field of view. With distortion
// coefficients every frame is undistorted and its intrinsics carry no distortion any more.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/result.h"
#include "tracking/pipeline.h"

namespace tracking {

struct SourceChoice {
  enum class Kind { Synthetic, Webcam, Auto, Folder, Image, Video };
  Kind kind = Kind::Synthetic;
  int webcam_index = 0;
  std::filesystem::path path;  // Folder, Image, Video
};

// Parses a source choice; a path must exist. The error says what was expected.
engine::Result<SourceChoice> parse_source_choice(const std::string& choice);

// A camera calibration as OpenCV's calibration tools write it (YAML or XML):
// camera_matrix (3x3), distortion_coefficients (4, 5, 8, 12 or 14 values, optional),
// image_width and image_height (optional: the size the matrix belongs to). The principal point
// is moved by half a pixel into this layer's pixel coordinates (origin at the image's corner,
// where OpenCV counts from the centre of the top-left pixel).
engine::Result<Intrinsics> load_calibration(const std::filesystem::path& file);

// The intrinsics for frames of width x height: the calibration scaled to that size, or a
// centred pinhole of the given vertical field of view when there is no calibration.
Intrinsics intrinsics_for(int width, int height, const std::optional<Intrinsics>& calibration, double fov_degrees);

struct SourceOptions {
  double fov_degrees = 55;               // vertical field of view without a calibration
  std::optional<Intrinsics> calibration;  // from load_calibration
  int width = 640, height = 480;         // webcam resolution asked for
  double fps = 30;                       // frame times of folders and single images
  uint64_t seed = 1;                     // synthetic camera: its path
  std::vector<std::filesystem::path> asset_roots;  // synthetic camera: where its demo pages are
  std::function<void(const std::string&)> log;  // problems that do not stop the source
};

// Opens a source; the error names the source and says why it cannot be opened.
engine::Result<std::unique_ptr<CameraSource>> open_source(const SourceChoice& choice, const SourceOptions& options);
engine::Result<std::unique_ptr<CameraSource>> open_source(const std::string& choice, const SourceOptions& options);

}  // namespace tracking
