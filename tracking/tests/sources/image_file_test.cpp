// Image files as the tracking layer reads them: PNG, JPEG and BMP only, the header read and
// its size checked before anything is decoded, every refusal naming the file and the reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "../../src/image_file.h"
#include "tracking/images.h"

namespace tracking {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The folder name depends on the process id alone, so only one Scratch may be alive at a time in a
// process; each starts by clearing what an earlier one left.
struct Scratch {
  fs::path path = fs::temp_directory_path() / ("dinoar_image_file_" + std::to_string(::getpid()));
  Scratch() {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Scratch() { fs::remove_all(path); }
  fs::path write(const std::string& name, const Bytes& bytes) const {
    // Binary mode keeps the bytes unchanged, and the temporary stream closes at the end of the
    // statement, so the file is complete before its path is returned.
    std::ofstream(path / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
    return path / name;
  }
};

Bytes encoded(const std::string& ext, int w = 40, int h = 30) {
  cv::Mat m(h, w, CV_8UC3);
  // Noise hardly compresses, which keeps the encoded files long enough to be cut in the middle of
  // their data.
  cv::randu(m, 0, 255);
  std::vector<uchar> out;
  EXPECT_TRUE(cv::imencode(ext, m, out));
  return Bytes(out.begin(), out.end());
}

void put_be32(Bytes& b, size_t at, uint32_t v) {
  // Most significant byte first: 100000 is 0x000186A0 and is stored as 00 01 86 A0. The vector
  // must already reach at + 4 bytes.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
void put_le32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// The baseline frame header's height and width (big-endian, after the marker, length and precision).
Bytes jpeg_of_size(int w, int h) {
  Bytes b = encoded(".jpg");
  // The search starts after the two-byte start marker, and the bound keeps the writes up to b[i +
  // 8] inside the data. A height of 65000 is 0xFDE8, stored as FD then E8.
  for (size_t i = 2; i + 9 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xC0) {
      b[i + 5] = static_cast<uint8_t>(h >> 8), b[i + 6] = static_cast<uint8_t>(h);
      b[i + 7] = static_cast<uint8_t>(w >> 8), b[i + 8] = static_cast<uint8_t>(w);
      return b;
    }
  ADD_FAILURE() << "no baseline frame header in the encoded JPEG";
  return b;
}
Bytes png_of_size(uint32_t w, uint32_t h) {
  Bytes b = encoded(".png");
  // Width and height follow the 8-byte signature and the chunk's 4-byte length and 4-byte type,
  // hence offsets 16 and 20. The chunk's checksum is left as it was, so the size has to be refused
  // before the checksum matters.
  put_be32(b, 16, w);
  put_be32(b, 20, h);
  return b;
}
Bytes bmp_of_size(uint32_t w, uint32_t h) {
  Bytes b = encoded(".bmp");
  // The 14-byte file header and the 4-byte size of the next header come first, so the width is at
  // 18 and the height at 22, both little-endian.
  put_le32(b, 18, w);
  put_le32(b, 22, h);
  return b;
}
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
// Takes a copy, so the caller's bytes stay whole; n should not exceed the size, or resize would
// pad with zeros.
Bytes first(Bytes b, size_t n) {
  b.resize(n);
  return b;
}

TEST(ImageFile, ReadsPngJpegAndBmpByTheirContent) {
  Scratch dir;
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // Width and height differ so that swapping them would be noticed.
  const Case cases[] = {
      {"a.png", encoded(".png", 40, 30)},
      {"b.jpg", encoded(".jpg", 40, 30)},
      {"c.bmp", encoded(".bmp", 40, 30)},
      {"jpeg_named.png", encoded(".jpg", 40, 30)},  // the content decides, not the name
  };
  for (const Case& c : cases) {
    auto image = read_image_file(dir.write(c.name, c.bytes), cv::IMREAD_COLOR);
    ASSERT_TRUE(image) << c.name << ": " << image.error();
    EXPECT_EQ(image->cols, 40) << c.name;
    EXPECT_EQ(image->rows, 30) << c.name;
    EXPECT_EQ(image->channels(), 3) << c.name;
    auto rgba = load_image(dir.path / c.name);
    ASSERT_TRUE(rgba) << c.name << ": " << rgba.error();
    EXPECT_EQ(rgba->rgba.size(), 40u * 30 * 4) << c.name;
  }
}

TEST(ImageFile, HostileFilesAreRefusedBeforeDecodingWithTheReason) {
  Scratch dir;
  // Bytes after the first segment that the decoder would skip, looking for the next marker.
  Bytes jpeg_gap = encoded(".jpg"), jpeg_stuffed = jpeg_gap;
  // The segment length is big-endian at bytes 4 and 5, after the start marker and the segment's
  // own marker, and it counts its own two bytes. A length of 16 therefore ends the segment at
  // offset 20, where the stray bytes go in.
  const size_t after_first = 4 + (jpeg_gap[4] << 8 | jpeg_gap[5]);
  jpeg_gap.insert(jpeg_gap.begin() + static_cast<long>(after_first), {0x00, 0x00});
  jpeg_stuffed.insert(jpeg_stuffed.begin() + static_cast<long>(after_first), {0xFF, 0x00});
  struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;
  };
  // Each row aims at one check. A side of 16000 passes the 16384 limit, but 16000 x 16000 is 256
  // million pixels and fails the 48 million one. 0x80000000 does not fit a positive signed 32-bit
  // number, and 0xFFFFFFF0 reads as -16 when signed. The JPEG cut at 20 bytes ends before its
  // frame header, while the one cut at 300 passes the header check and fails in decoding.
  const Case cases[] = {
      {"empty.png", {}, "empty file"},
      {"short.png", first(encoded(".png"), 12), "not a readable image (PNG without its IHDR header)"},
      {"cut.png", first(encoded(".png"), 60), "not a readable image (damaged image data)"},
      {"cut.jpg", first(encoded(".jpg"), 300), "not a readable image (damaged image data)"},
      {"no_frame.jpg", first(encoded(".jpg"), 20), "not a readable image (JPEG without a frame header)"},
      {"gap.jpg", jpeg_gap, "JPEG with a damaged segment before its frame header"},
      {"stuffed.jpg", jpeg_stuffed, "JPEG with a damaged segment before its frame header"},
      {"wide.png", png_of_size(100000, 10), "image of 100000 x 10 pixels is larger than 16384 a side"},
      {"huge.png", png_of_size(0x7FFFFFFF, 0x7FFFFFFF), "larger than 16384 a side"},
      {"sign.png", png_of_size(0x80000000u, 4), "PNG header with a size out of range"},
      {"many.png", png_of_size(16000, 16000), "image of 16000 x 16000 pixels is larger than 48 million pixels"},
      {"tall.jpg", jpeg_of_size(65000, 65000), "image of 65000 x 65000 pixels is larger than 16384 a side"},
      {"no_height.jpg", jpeg_of_size(40, 0), "image header with an empty size"},
      {"wide.bmp", bmp_of_size(1u << 30, 1), "is larger than 16384 a side"},
      {"flipped.bmp", bmp_of_size(40, 0x80000000u), "BMP header with a size out of range"},
      {"negative.bmp", bmp_of_size(0xFFFFFFF0u, 30), "BMP header with a size out of range"},
      {"gif.png", text("GIF89a\x28\0\x1e\0"), "not a readable image (not a PNG, JPEG or BMP file)"},
      {"pnm.png", text("P5 40 30 255\n" + std::string(1200, 'x')), "not a PNG, JPEG or BMP file"},
      {"tiff.jpg", text(std::string("II*\0", 4) + std::string(100, '\0')), "not a PNG, JPEG or BMP file"},
      {"webp.png", text("RIFF\x10\0\0\0WEBPVP8 "), "not a PNG, JPEG or BMP file"},
      {"notes.png", text("this is no image"), "not a PNG, JPEG or BMP file"},
  };
  for (const Case& c : cases) {
    const fs::path file = dir.write(c.name, c.bytes);
    auto image = read_image_file(file, cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(image) << c.name;
    EXPECT_NE(image.error().find(file.string() + ": "), std::string::npos) << image.error();
    EXPECT_NE(image.error().find(c.reason), std::string::npos) << image.error();
    auto rgba = load_image(file);
    ASSERT_FALSE(rgba) << c.name;
    // Both readers must refuse with the same text, so a caller sees one reason whichever it uses.
    EXPECT_EQ(rgba.error(), image.error());
  }
}

TEST(ImageFile, WhatIsNoRegularFileIsNeverOpened) {
  Scratch dir;
  fs::create_directories(dir.path / "folder.png");
  const fs::path fifo = dir.path / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // opening it for reading would wait for a writer
  struct Case {
    fs::path file;
    const char* reason;
  };
  // Reading /dev/zero would never reach an end, so the file type has to be checked before any
  // read.
  const Case cases[] = {
      {dir.path / "folder.png", "a folder, not an image file"},
      {fifo, "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {dir.path / "missing.png", "no such file"},
  };
  for (const Case& c : cases) {
    auto image = read_image_file(c.file, cv::IMREAD_COLOR);
    ASSERT_FALSE(image) << c.file;
    // The whole message is compared here, not just a part of it, so changing the wording breaks
    // this test.
    EXPECT_EQ(image.error(), c.file.string() + ": " + c.reason);
  }
}

}  // namespace
}  // namespace tracking
