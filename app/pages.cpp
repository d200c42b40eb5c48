/*
 * Puts each coloring page on an A4 landscape sheet, as a PNG of its own and as one page of a
 * common PDF. run_pages collects the page names, makes the output folder and works in small
 * batches: worker threads run prepare_page, which loads, converts and writes one page, and after
 * they are joined the calling thread adds the converted images to PdfBook in name order. Both
 * outputs share a4_layout and draw_sheet and differ only in their units per millimetre. A page
 * that fails is reported and left out while the others go on.
 */
#include "pages.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <set>
#include <thread>
#include <utility>

#include "engine/assets.h"
#include "engine/result.h"
#include "runtime.h"

namespace app {

namespace fs = std::filesystem;

namespace {

// Landscape, so the long side is the width; the margin leaves 277 x 190 mm for the page image.
constexpr double kA4LongMm = 297, kA4ShortMm = 210, kMarginMm = 10;
// A point is 1/72 inch, so 297 mm come to about 841.89 points.
constexpr double kPointsPerMm = 72 / 25.4;
constexpr double kPixelsPerMm = kPrintDpi / 25.4;

// Names of the generated pages (pages/<name>.json) under every asset root, sorted.
std::vector<std::string> page_names(const std::vector<fs::path>& roots) {
  // The set sorts the names and merges a page that exists under several roots into one.
  std::set<std::string> names;
  for (const fs::path& root : roots) {
    std::error_code ec;
    // With the error code a root that has no pages folder gives an empty range instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(root / "pages", ec))
      if (entry.path().extension() == ".json") names.insert(entry.path().stem().string());
  }
  return {names.begin(), names.end()};
}

// A cairo image of the page: premultiplied BGRA words from straight RGBA bytes.
struct CairoImage {
  cairo_surface_t* surface = nullptr;
  CairoImage() = default;
  CairoImage(CairoImage&& o) noexcept : surface(std::exchange(o.surface, nullptr)) {}
  CairoImage& operator=(CairoImage&& o) noexcept {
    // The surface held before goes to o, whose destructor releases it.
    std::swap(surface, o.surface);
    return *this;
  }
  ~CairoImage() {
    if (surface) cairo_surface_destroy(surface);
  }
};

engine::Status to_cairo(const engine::Texture& t, CairoImage& out) {
  // Stored in out before the status test, so the CairoImage destructor also releases a surface
  // that failed. Cairo returns an error surface here, not null.
  out.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, t.width, t.height);
  if (cairo_surface_status(out.surface) != CAIRO_STATUS_SUCCESS) return engine::Error{"out of memory for the page image"};
  // Cairo asks for a flush before its pixels are touched directly, and for mark_dirty afterwards
  // so that it notices the change.
  cairo_surface_flush(out.surface);
  unsigned char* data = cairo_image_surface_get_data(out.surface);
  // Bytes per row as chosen by cairo, so rows are found through it and not through the width; the
  // texture's own rows are tightly packed.
  const int stride = cairo_image_surface_get_stride(out.surface);
  for (int y = 0; y < t.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < t.width; ++x) {
      const uint8_t* p = &t.rgba[(static_cast<size_t>(y) * t.width + x) * 4];
      uint32_t a = p[3];
      // Adding 127, about half of 255, rounds to the nearest value: c = 200 with a = 128 gives
      // 25727 / 255 = 100.
      auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
      row[x] = (a << 24) | (pre(p[0]) << 16) | (pre(p[1]) << 8) | pre(p[2]);
    }
  }
  cairo_surface_mark_dirty(out.surface);
  return {};
}

// White sheet, then the page image in its place.
void draw_sheet(cairo_t* cr, cairo_surface_t* image, int image_w, int image_h, const SheetLayout& l) {
  // The white ground shows in the margins and through transparent parts of the image.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_save(cr);
  // Translating before scaling keeps l.x and l.y in sheet units; after the scale one unit is one
  // image pixel.
  cairo_translate(cr, l.x, l.y);
  cairo_scale(cr, l.w / image_w, l.h / image_h);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_rectangle(cr, 0, 0, image_w, image_h);
  cairo_fill(cr);
  // PdfBook draws all its pages with one context, so the shift and scale must not carry over to
  // the next.
  cairo_restore(cr);
}

// libpng reports failures by longjmp, so the part that writes owns nothing with a destructor.
bool write_png_rows(FILE* f, const unsigned char* data, int w, int h, int stride, bool gray, png_uint_32 per_metre,
                    png_byte* row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A libpng failure further down comes back here with a nonzero value. The two pointers were set
  // before setjmp and are still valid then, and the row buffer belongs to the caller.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_compression_level(png, 3);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               gray ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(png, info, per_metre, per_metre, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) {
    const uint32_t* words = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      const uint32_t v = words[x];
      if (gray) {
        // In a gray sheet the three channels are equal, so the lowest byte stands for all of them.
        row[x] = static_cast<png_byte>(v & 0xff);
      } else {
        row[3 * x] = static_cast<png_byte>(v >> 16);
        row[3 * x + 1] = static_cast<png_byte>(v >> 8);
        row[3 * x + 2] = static_cast<png_byte>(v);
      }
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Straight from cairo's RGB24 words to a PNG with its resolution (pHYs), gray when the sheet
// holds no color. Line art on white needs no row filter to compress well.
engine::Status write_png_at_dpi(const fs::path& file, cairo_surface_t* sheet, int dpi) {
  cairo_surface_flush(sheet);
  const int w = cairo_image_surface_get_width(sheet), h = cairo_image_surface_get_height(sheet);
  const int stride = cairo_image_surface_get_stride(sheet);
  const unsigned char* data = cairo_image_surface_get_data(sheet);
  auto word = [&](int x, int y) { return reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x]; };
  bool gray = true;
  // Stops at the first colored pixel: break leaves the row and the outer condition ends the scan.
  // The top byte is not compared, since RGB24 leaves it unused.
  for (int y = 0; y < h && gray; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t v = word(x, y);
      if (((v >> 16) & 0xff) != (v & 0xff) || ((v >> 8) & 0xff) != (v & 0xff)) {
        gray = false;
        break;
      }
    }
  FILE* f = std::fopen(file.string().c_str(), "wb");
  if (!f) return engine::Error{file.string() + ": cannot be written"};
  // Sized for RGB; a gray sheet uses only the first third.
  std::vector<png_byte> row(static_cast<size_t>(w) * 3);
  // pHYs counts pixels per metre: 300 dpi is 300 / 0.0254 = 11811.02, stored as 11811.
  const auto per_metre = static_cast<png_uint_32>(dpi / 0.0254 + 0.5);
  const bool written = write_png_rows(f, data, w, h, stride, gray, per_metre, row.data());
  // Buffered bytes may reach the disk only now, so a failed close counts as a failed write. The
  // file is closed whether or not the rows were written.
  const bool closed = std::fclose(f) == 0;
  if (!written) return engine::Error{file.string() + ": writing the PNG failed"};
  return closed ? engine::Status{} : engine::Status{engine::Error{file.string() + ": cannot be written"}};
}

engine::Status write_sheet_png(const fs::path& file, cairo_surface_t* image, int image_w, int image_h) {
  const SheetLayout l = a4_layout(image_w, image_h, kPixelsPerMm);
  // The casts drop nothing, as a4_layout rounds pixel sheets to whole numbers.
  cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(l.sheet_w), static_cast<int>(l.sheet_h));
  cairo_t* cr = cairo_create(sheet);
  draw_sheet(cr, image, image_w, image_h, l);
  cairo_destroy(cr);
  // Cairo keeps a surface's error state and ignores drawing on it, so this one test after drawing
  // also covers a failed creation.
  engine::Status st = cairo_surface_status(sheet) == CAIRO_STATUS_SUCCESS
                          ? write_png_at_dpi(file, sheet, kPrintDpi)
                          : engine::Status{engine::Error{file.string() + ": out of memory for the sheet"}};
  cairo_surface_destroy(sheet);
  return st;
}

// Collects the pages of one PDF: add once per page, in the order they should appear, then finish
// once. After finish there is no drawing context, so add must not follow.
struct PdfBook {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  explicit PdfBook(const fs::path& file) {
    surface = cairo_pdf_surface_create(file.string().c_str(), kA4LongMm * kPointsPerMm, kA4ShortMm * kPointsPerMm);
    cr = cairo_create(surface);
  }
  ~PdfBook() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }
  void add(cairo_surface_t* image, int w, int h) {
    draw_sheet(cr, image, w, h, a4_layout(w, h, kPointsPerMm));
    // Emits the page and leaves a blank one for the next add.
    cairo_show_page(cr);
  }
  engine::Status finish(const fs::path& file) {
    cairo_destroy(cr);
    // Cleared so that the destructor does not release the context a second time.
    cr = nullptr;
    // Writes the rest of the document, so the status is read only afterwards, when errors from the
    // whole book show up.
    cairo_surface_finish(surface);
    cairo_status_t st = cairo_surface_status(surface);
    if (st != CAIRO_STATUS_SUCCESS) return engine::Error{file.string() + ": " + cairo_status_to_string(st)};
    return {};
  }
};

// One page loaded, converted for cairo and written as its PNG sheet.
struct PreparedPage {
  CairoImage image;
  int width = 0, height = 0;
  std::string error;  // names the page
};

// Runs on a worker thread: it shares only the const asset store and writes only its own result and
// output file. Names come from .json files but the picture is the .png beside that name, so a
// missing picture becomes this page's error.
PreparedPage prepare_page(const engine::AssetStore& assets, const std::string& name, const fs::path& out_dir) {
  PreparedPage p;
  auto file = assets.resolve("pages/" + name + ".png");
  if (!file) {
    p.error = name + ": " + file.error();
    return p;
  }
  auto loaded = engine::load_texture_file(*file);
  if (!loaded) {
    p.error = name + ": " + loaded.error();
    return p;
  }
  const std::shared_ptr<engine::Texture> texture = *loaded;
  if (auto st = to_cairo(*texture, p.image); !st) {
    p.error = name + ": " + st.error();
    return p;
  }
  p.width = texture->width;
  p.height = texture->height;
  // A failed write sets the error too, which also keeps the page out of the PDF.
  if (auto st = write_sheet_png(out_dir / (name + ".png"), p.image.surface, p.width, p.height); !st) p.error = st.error();
  return p;
}

const char* kPagesHelp = R"(usage: dinoar pages [OUT_DIR]

Writes the coloring pages ready to print into OUT_DIR (default ./dinoar-pages): one PNG per
page, A4 landscape at 300 dpi, and coloring_pages.pdf with every page. Print at 100 % (no
"fit to page"); any size works for tracking as long as the whole page, border included, is
on the paper.
)";

}  // namespace

// Fits the image inside the margins without distortion and centers it. At 300 dpi the sheet is
// 3508 x 2480 pixels and the margin about 118; a 2000 x 1500 image could grow by 1.636 in width
// but only 1.496 in height, so it becomes about 2992 x 2244 at x = 258, y = 118.
SheetLayout a4_layout(int image_w, int image_h, double units_per_mm) {
  SheetLayout l;
  l.sheet_w = std::round(kA4LongMm * units_per_mm);
  l.sheet_h = std::round(kA4ShortMm * units_per_mm);
  // The exact comparison works because PdfBook passes this very constant; the sheet then equals
  // the size its PDF surface was made with.
  if (units_per_mm == kPointsPerMm) {  // PDF sizes stay exact
    l.sheet_w = kA4LongMm * units_per_mm;
    l.sheet_h = kA4ShortMm * units_per_mm;
  }
  const double margin = kMarginMm * units_per_mm;
  const double scale = std::min((l.sheet_w - 2 * margin) / image_w, (l.sheet_h - 2 * margin) / image_h);
  l.w = image_w * scale;
  l.h = image_h * scale;
  l.x = (l.sheet_w - l.w) / 2;
  l.y = (l.sheet_h - l.h) / 2;
  return l;
}

int run_pages(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  fs::path out_dir = "dinoar-pages";
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      out << kPagesHelp;
      return 0;
    }
    if (!a.empty() && a[0] == '-') {
      err << "dinoar pages: unknown option " << a << "\n" << kPagesHelp;
      return 2;
    }
    if (out_dir != "dinoar-pages") {
      err << "dinoar pages: more than one output folder given\n";
      return 2;
    }
    out_dir = a;
  }
  engine::AssetStore assets;
  for (const fs::path& root : asset_roots()) assets.add_root(root);
  const std::vector<std::string> names = page_names(assets.roots());
  if (names.empty()) {
    err << "dinoar pages: no generated pages under " << default_asset_root().string()
        << " (build the assets first, or set DINOAR_ASSETS)\n";
    return 1;
  }
  std::error_code ec;
  fs::create_directories(out_dir, ec);
  // Tests the folder itself, because create_directories also returns false when the folder already
  // exists.
  if (!fs::is_directory(out_dir, ec)) {
    err << "dinoar pages: " << out_dir.string() << ": cannot be created as a folder\n";
    return 1;
  }
  const fs::path pdf_file = out_dir / "coloring_pages.pdf";
  PdfBook book(pdf_file);
  int failed = 0, written = 0;
  // Sheets are drawn and written a few at a time on their own threads; the PDF takes them in order.
  const size_t batch = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
  for (size_t first = 0; first < names.size(); first += batch) {
    // Sized before the threads start and not resized while they run, so each can write its own
    // element without a lock. Ten names in batches of 4 give 4, 4 and 2.
    std::vector<PreparedPage> pages(std::min(batch, names.size() - first));
    std::vector<std::thread> workers;
    for (size_t i = 0; i < pages.size(); ++i)
      workers.emplace_back([&, i] { pages[i] = prepare_page(assets, names[first + i], out_dir); });
    // Must come before the results are read and before pages, which the threads hold by reference,
    // goes out of scope.
    for (std::thread& t : workers) t.join();
    for (PreparedPage& p : pages) {
      if (!p.error.empty()) {
        err << "dinoar pages: " << p.error << "\n";
        ++failed;
        continue;
      }
      book.add(p.image.surface, p.width, p.height);
      ++written;
    }
  }
  // A PDF error fails the command even if the PNG sheets were written.
  if (auto st = book.finish(pdf_file); !st) {
    err << "dinoar pages: " << st.error() << "\n";
    return 1;
  }
  out << "wrote " << written << " pages (A4, " << kPrintDpi << " dpi) to " << out_dir.string() << ", all of them in "
      << pdf_file.string() << "\n";
  // One failed page is enough for exit code 1, though the rest have been written.
  return failed ? 1 : 0;
}

}  // namespace app
