/*
 * Turns an OpenCV calibration document in XML into the same entries as YAML text. XmlReader parses
 * the whole text into a tree of Element by recursive descent; calibration_xml_as_yaml then walks
 * the root's children, checks the entries it knows and appends them to the output. The first
 * problem found ends the work with an Error, so no partial YAML is returned.
 */
#include "calibration_xml.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace tracking {

namespace {

using engine::Error;

// Text holds only the element's own characters, not those of its children.
struct Element {
  std::string name, text;
  std::vector<Element> children;
};

// The document is root, entries and a matrix's fields: nothing deeper is read.
constexpr int kMaxDepth = 3;

// All methods share the position at_, which only moves forward, so a reader serves for one call of
// document().
class XmlReader {
 public:
  explicit XmlReader(const std::string& s) : s_(s) {}

  engine::Result<Element> document() {
    if (!skip_misc()) return Error{"comment not closed"};
    if (starts("<?xml")) {
      const size_t end = s_.find("?>", at_);
      if (end == std::string::npos) return Error{"declaration not closed"};
      at_ = end + 2;
    }
    if (!skip_misc()) return Error{"comment not closed"};
    // Other markup, such as a DOCTYPE, is not known here and ends as "an element without a name".
    auto root = element(1);
    if (!root) return root;
    if (!skip_misc()) return Error{"comment not closed"};
    if (at_ != s_.size()) return Error{"text after the root element"};
    return root;
  }

 private:
  static bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':'; }

  void skip_space() {
    while (at_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[at_]))) ++at_;
  }
  // A tail shorter than the text compares unequal. at_ may equal the size but must not pass it, or
  // compare throws.
  bool starts(const std::string& text) const { return s_.compare(at_, text.size(), text) == 0; }
  // Spaces and comments; false for a comment without its end.
  bool skip_misc() {
    for (skip_space(); starts("<!--"); skip_space()) {
      // Searching starts after the four opening characters, so that "<!-->" does not count as
      // closed by its own dashes.
      const size_t end = s_.find("-->", at_ + 4);
      if (end == std::string::npos) return false;
      at_ = end + 3;
    }
    return true;
  }

  engine::Result<Element> element(int depth) {
    // The root is depth 1, its entries 2, a matrix's fields 3. A fourth level fails the document
    // even inside an entry that would be left out later, and this bounds the recursion.
    if (depth > kMaxDepth) return Error{"elements nested too deep"};
    if (at_ >= s_.size() || s_[at_] != '<') return Error{"an element expected"};
    ++at_;
    Element e;
    while (at_ < s_.size() && name_char(s_[at_])) e.name += s_[at_++];
    if (e.name.empty()) return Error{"an element without a name"};
    // Attributes (such as type_id) are passed over, quoted values whole.
    while (at_ < s_.size() && s_[at_] != '>' && s_[at_] != '/') {
      // Jumping from quote to quote keeps a '>' or '/' inside a value from ending the tag.
      const char c = s_[at_++];
      if (c == '"' || c == '\'') {
        const size_t end = s_.find(c, at_);
        if (end == std::string::npos) return Error{"attribute value not closed in <" + e.name + ">"};
        at_ = end + 1;
      } else if (c == '<') {
        return Error{"<" + e.name + "> not closed"};
      }
    }
    if (at_ >= s_.size()) return Error{"<" + e.name + "> not closed"};
    if (s_[at_] == '/') {
      if (!starts("/>")) return Error{"<" + e.name + "> not closed"};
      at_ += 2;
      return e;
    }
    ++at_;
    for (;;) {
      // Entities are not decoded, so a number written with one fails the checks further down.
      const size_t text_end = s_.find('<', at_);
      if (text_end == std::string::npos) return Error{"<" + e.name + "> has no end tag"};
      e.text.append(s_, at_, text_end - at_);
      at_ = text_end;
      if (starts("<!--")) {
        if (!skip_misc()) return Error{"comment not closed in <" + e.name + ">"};
        continue;
      }
      if (starts("</")) break;
      auto child = element(depth + 1);
      if (!child) return child;
      e.children.push_back(std::move(*child));
    }
    at_ += 2;
    // This compares only a prefix: for <rows>, the end tag </rows2> gets past here and fails at
    // the '>' test below.
    if (!starts(e.name)) return Error{"<" + e.name + "> ended by another end tag"};
    at_ += e.name.size();
    skip_space();
    if (at_ >= s_.size() || s_[at_] != '>') return Error{"</" + e.name + "> not closed"};
    ++at_;
    // Line breaks and indentation between child elements are allowed; any other text beside them
    // is not.
    if (!e.children.empty() && std::any_of(e.text.begin(), e.text.end(), [](char c) { return !std::isspace(static_cast<unsigned char>(c)); }))
      return Error{"<" + e.name + "> holds both text and elements"};
    return e;
  }

  // A reference, so the caller's text must outlive the reader.
  const std::string& s_;
  size_t at_ = 0;
};

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

bool is_number(const std::string& w) {
  // strtod alone would also take "nan", "inf" and hexadecimal, hence the character test first.
  if (w.empty() || w.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
  char* end = nullptr;
  std::strtod(w.c_str(), &end);
  // The whole word must be used up: "1e" and "1-2" stop early and are refused.
  return end == w.c_str() + w.size();
}

bool is_integer(const std::string& w) {
  // At most nine characters, so the value fits a 32-bit int. "-5" passes and "+5" does not; a lone
  // "-" has no wrong character and needs its own test.
  return !w.empty() && w.size() < 10 && w.find_first_not_of("0123456789", w[0] == '-' ? 1 : 0) == std::string::npos &&
         w != "-";
}

// The first child of that name, or null; the pointer is good only as long as e is unchanged.
const Element* child(const Element& e, const std::string& name) {
  for (const Element& c : e.children)
    if (c.name == name) return &c;
  return nullptr;
}

// Only checked words go into the YAML, so text from the document cannot add syntax of its own. The
// name is one of the two the caller lets through.
engine::Result<std::string> matrix_as_yaml(const Element& m) {
  const Element *rows = child(m, "rows"), *cols = child(m, "cols"), *dt = child(m, "dt"), *data = child(m, "data");
  if (!rows || !cols || !dt || !data) return Error{m.name + " is not a matrix of numbers (rows, cols, dt and data)"};
  const auto r = words(rows->text), c = words(cols->text), t = words(dt->text), values = words(data->text);
  // The sizes are tested before the words are indexed, so an empty field is an error and not a
  // read past the end. dt must be a single letter, which refuses a type such as "2d".
  if (r.size() != 1 || !is_integer(r[0]) || c.size() != 1 || !is_integer(c[0]) || t.size() != 1 || t[0].size() != 1 ||
      !std::isalpha(static_cast<unsigned char>(t[0][0])) || !std::all_of(values.begin(), values.end(), is_number))
    return Error{m.name + " is not a matrix of numbers (rows, cols, dt and data)"};
  std::string yaml = m.name + ": !!opencv-matrix\n   rows: " + r[0] + "\n   cols: " + c[0] + "\n   dt: " + t[0] + "\n   data: [ ";
  // The words "1 0 2" become "1, 0, 2".
  for (size_t i = 0; i < values.size(); ++i) yaml += (i ? ", " : "") + values[i];
  return yaml + " ]\n";
}

}  // namespace

engine::Result<std::string> calibration_xml_as_yaml(const std::string& xml) {
  auto root = XmlReader(xml).document();
  if (!root) return Error{"XML: " + root.error()};
  if (root->name != "opencv_storage") return Error{"XML: the root element is <" + root->name + ">, not <opencv_storage>"};
  std::string yaml = "%YAML:1.0\n---\n";
  std::vector<std::string> seen;
  for (const Element& e : root->children) {
    const bool size = e.name == "image_width" || e.name == "image_height";
    // Skipped before the duplicate test, so unknown entries may repeat and hold anything
    // well-formed.
    if (!size && e.name != "camera_matrix" && e.name != "distortion_coefficients") continue;
    if (std::find(seen.begin(), seen.end(), e.name) != seen.end()) return Error{"XML: " + e.name + " given twice"};
    seen.push_back(e.name);
    if (size) {
      const auto w = words(e.text);
      if (!e.children.empty() || w.size() != 1 || !is_integer(w[0])) return Error{"XML: " + e.name + " is not a whole number"};
      yaml += e.name + ": " + w[0] + "\n";
    } else {
      auto m = matrix_as_yaml(e);
      if (!m) return Error{"XML: " + m.error()};
      yaml += *m;
    }
  }
  // A missing entry is no error here: the result has just what the document gave, at the least the
  // YAML header.
  return yaml;
}

}  // namespace tracking
