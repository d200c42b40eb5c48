/*
 * Reads image files into RGBA and writes them back. load_image goes through read_image_file, which
 * checks the file itself, then the size its header declares, and only then hands the bytes to the
 * decoder from cv_io. The three header parsers work directly on the raw bytes and check the length
 * before reading a field. Errors are returned as text, with the file name put in front by the
 * functions that know it.
 */
#include "tracking/images.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <opencv2/imgcodecs.hpp>  // the IMREAD_ flags; decoding goes through cv_io.h
#include <opencv2/imgproc.hpp>

#include "cv_io.h"
#include "cv_util.h"
#include "image_file.h"

namespace tracking {

namespace fs = std::filesystem;

bool is_image_file(const fs::path& file) {
  std::string ext = file.extension().string();
  // The lambda takes an unsigned char because tolower is undefined for negative values, which a
  // plain char can hold.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

namespace {

// The bytes are widened before shifting; a byte of 128 or more shifted by 24 would overflow a
// signed int.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t le32(const uint8_t* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }
int be16(const uint8_t* p) { return p[0] << 8 | p[1]; }
int le16(const uint8_t* p) { return p[1] << 8 | p[0]; }

engine::Result<ImageHeader> png_header(const uint8_t* b, size_t n) {
  // An 8-byte signature and a 4-byte length come before the name IHDR at 12; width and height
  // follow at 16 and 20, so 24 bytes are needed.
  if (n < 24 || std::memcmp(b + 12, "IHDR", 4) != 0) return engine::Error{"PNG without its IHDR header"};
  const uint32_t w = be32(b + 16), h = be32(b + 20);
  if (w > INT32_MAX || h > INT32_MAX) return engine::Error{"PNG header with a size out of range"};
  return ImageHeader{ImageHeader::Format::Png, static_cast<int>(w), static_cast<int>(h)};
}

// The size is in the first start-of-frame segment; the segments before it are skipped by length.
// Bytes between segments are refused rather than skipped (libjpeg skips them), so this walk
// meets the same frame header the decoder does.
engine::Result<ImageHeader> jpeg_header(const uint8_t* b, size_t n) {
  // Starts behind the two bytes of the start-of-image marker, which the caller has already
  // matched.
  size_t at = 2;
  while (at + 1 < n) {
    if (b[at] != 0xFF) return engine::Error{"JPEG with a damaged segment before its frame header"};
    while (at + 1 < n && b[at + 1] == 0xFF) ++at;  // fill bytes
    if (at + 1 >= n) break;
    const uint8_t marker = b[at + 1];
    // A stuffed zero is no marker; the decoder would skip it and read on past where this
    // walk goes, so the frame header it finds could be another one.
    if (marker == 0x00) return engine::Error{"JPEG with a damaged segment before its frame header"};
    at += 2;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    if (marker == 0xD9 || marker == 0xDA) break;                           // image data before any frame header
    if (at + 2 > n) break;
    // The length includes its own two bytes, so less than 2 is invalid and would stall or misplace
    // the walk. A length of 16 moves on from the length field to the next marker.
    const size_t length = static_cast<size_t>(be16(b + at));
    if (length < 2) return engine::Error{"JPEG with a damaged segment before its frame header"};
    // C4, C8 and CC lie in the frame range but are the Huffman table, a reserved marker and the
    // arithmetic coding table.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (length < 8 || at + 7 > n) break;
      // After the length come one byte of precision, then height at 3 and width at 5, which is why
      // 7 bytes must be present.
      return ImageHeader{ImageHeader::Format::Jpeg, be16(b + at + 5), be16(b + at + 3)};
    }
    at += length;
  }
  return engine::Error{"JPEG without a frame header"};
}

engine::Result<ImageHeader> bmp_header(const uint8_t* b, size_t n) {
  if (n < 26) return engine::Error{"BMP without its header"};
  const uint32_t info = le32(b + 14);
  long long w = 0, h = 0;
  // The 12-byte header stores 16-bit sizes; headers of 40 bytes and up store signed 32-bit ones.
  // Both end within the 26 bytes checked above.
  if (info == 12) {
    w = le16(b + 18), h = le16(b + 20);
  } else if (info >= 40) {
    w = static_cast<int32_t>(le32(b + 18)), h = static_cast<int32_t>(le32(b + 22));
    // Done in long long, since negating the smallest 32-bit value would overflow an int. It
    // becomes 2147483648, which the range check below refuses.
    if (h < 0) h = -h;  // rows stored top first
  } else {
    return engine::Error{"BMP with an unknown header"};
  }
  if (w > INT32_MAX || h > INT32_MAX || w < 0) return engine::Error{"BMP header with a size out of range"};
  return ImageHeader{ImageHeader::Format::Bmp, static_cast<int>(w), static_cast<int>(h)};
}

}  // namespace

// Picks the parser by the leading bytes, not by the file extension, and applies the size limits to
// what it declares. If no signature matches, the initial error stands.
engine::Result<ImageHeader> read_image_header(const uint8_t* b, size_t n) {
  engine::Result<ImageHeader> header = engine::Error{"not a PNG, JPEG or BMP file"};
  if (n >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) header = png_header(b, n);
  else if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) header = jpeg_header(b, n);
  else if (n >= 2 && b[0] == 'B' && b[1] == 'M') header = bmp_header(b, n);
  if (!header) return engine::Error{"not a readable image (" + header.error() + ")"};
  const int w = header->width, h = header->height;
  if (w <= 0 || h <= 0) return engine::Error{"image header with an empty size"};
  const std::string size = std::to_string(w) + " x " + std::to_string(h) + " pixels";
  if (w > kMaxImageSide || h > kMaxImageSide)
    return engine::Error{"image of " + size + " is larger than " + std::to_string(kMaxImageSide) + " a side"};
  // The product is formed in 64 bits. 8192 x 6144 is exactly the limit and passes; 16384 x 16384
  // passes the side check but fails here.
  if (static_cast<long long>(w) * h > kMaxImagePixels)
    return engine::Error{"image of " + size + " is larger than " + std::to_string(kMaxImagePixels / (1024 * 1024)) +
                         " million pixels"};
  return header;
}

engine::Result<cv::Mat> read_image_file(const fs::path& file, int imread_flags) {
  const std::string name = file.string();
  std::error_code ec;
  const auto status = fs::status(file, ec);
  // Tested before ec, because a missing file may set the error code too and would then get the
  // vaguer message.
  if (status.type() == fs::file_type::not_found) return engine::Error{name + ": no such file"};
  if (ec) return engine::Error{name + ": cannot be opened (" + ec.message() + ")"};
  if (fs::is_directory(status)) return engine::Error{name + ": a folder, not an image file"};
  if (!fs::is_regular_file(status)) return engine::Error{name + ": not a regular file"};
  const auto bytes_on_disk = fs::file_size(file, ec);
  if (ec) return engine::Error{name + ": cannot be opened"};
  if (bytes_on_disk == 0) return engine::Error{name + ": empty file"};
  if (bytes_on_disk > static_cast<uintmax_t>(kMaxImageFileBytes))
    return engine::Error{name + ": larger than " + std::to_string(kMaxImageFileBytes / (1024 * 1024)) + " MB, not an image"};
  std::ifstream in(file, std::ios::binary);
  if (!in) return engine::Error{name + ": cannot be opened"};
  std::vector<uint8_t> bytes(static_cast<size_t>(bytes_on_disk));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The file may have become shorter since its size was taken, so only the bytes really read are
  // kept.
  bytes.resize(static_cast<size_t>(in.gcount()));
  if (bytes.empty()) return engine::Error{name + ": empty file"};
  if (auto header = read_image_header(bytes.data(), bytes.size()); !header) return engine::Error{name + ": " + header.error()};
  const auto& io = cv_io();
  if (!io) return engine::Error{name + ": " + io.error()};
  cv::Mat decoded = (*io)->decode(bytes, imread_flags);
  if (decoded.empty()) return engine::Error{name + ": not a readable image (damaged image data)"};
  if (decoded.depth() != CV_8U) {
    cv::Mat eight;
    // Dividing by 257 maps the full 16-bit range onto 8 bits: 65535 becomes 255. Other depths are
    // converted without scaling and saturate.
    decoded.convertTo(eight, CV_8U, decoded.depth() == CV_16U ? 1.0 / 257.0 : 1.0);
    decoded = eight;
  }
  if (decoded.channels() != 1 && decoded.channels() != 3 && decoded.channels() != 4)
    return engine::Error{name + ": unsupported channel count"};
  return decoded;
}

// Alpha is kept where the file has it; gray and three-channel images become opaque. The default
// case can only be four channels, because read_image_file refuses other counts.
engine::Result<RgbaImage> load_image(const fs::path& file) {
  auto decoded = read_image_file(file, cv::IMREAD_UNCHANGED);
  if (!decoded) return engine::Error{decoded.error()};
  cv::Mat rgba;
  switch (decoded->channels()) {
    case 1: cv::cvtColor(*decoded, rgba, cv::COLOR_GRAY2RGBA); break;
    case 3: cv::cvtColor(*decoded, rgba, cv::COLOR_BGR2RGBA); break;
    default: cv::cvtColor(*decoded, rgba, cv::COLOR_BGRA2RGBA); break;
  }
  return cvu::to_rgba(rgba);
}

engine::Status save_image(const fs::path& file, const RgbaImage& image) {
  if (image.width <= 0 || image.height <= 0) return engine::Error{file.string() + ": empty image"};
  const auto& io = cv_io();
  if (!io) return engine::Error{file.string() + ": " + io.error()};
  cv::Mat bgra;
  cv::cvtColor(cvu::view(image), bgra, cv::COLOR_RGBA2BGRA);
  // The writer reports failure as text, and an empty string means success. The pixels are swapped
  // to BGRA above because OpenCV expects that order.
  if (std::string why = (*io)->write(file.string(), bgra); !why.empty()) return engine::Error{why};
  return {};
}

}  // namespace tracking
