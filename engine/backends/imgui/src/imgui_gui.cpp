// Immediate-mode GUI and retained UI through Dear ImGui, drawn with the GL renderer's context.
#include <epoxy/gl.h>
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "engine/gui/ui.h"
#include "engine_imgui/imgui.h"

namespace engine::imgui {

namespace {

constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Retained UI texts (menus, buttons, banners) are bold: easier to read at arm's length.
constexpr const char* kDefaultUiFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr float kGuiFontSize = 15.0f;
constexpr float kUiFontBake = 48.0f;  // UI texts scale this one down or up

constexpr const char* kVertex = R"(
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform mat4 u_proj;
out vec2 v_uv;
out vec4 v_color;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  gl_Position = u_proj * vec4(a_pos, 0.0, 1.0);
}
)";

constexpr const char* kFragment = R"(
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_tex;
out vec4 o_color;
void main() { o_color = v_color * texture(u_tex, v_uv); }
)";

// Multiplies channel by channel, alpha included, so a white opaque tint leaves the colour as it
// is.
ImU32 tinted(ImVec4 c, Color tint) {
  return ImGui::ColorConvertFloat4ToU32({c.x * tint.r, c.y * tint.g, c.z * tint.b, c.w * tint.a});
}
ImU32 to_u32(Color c) { return ImGui::ColorConvertFloat4ToU32({c.r, c.g, c.b, c.a}); }

unsigned compile(unsigned type, const std::string& src) {
  unsigned s = glCreateShader(type);
  const char* t = src.c_str();
  glShaderSource(s, 1, &t, nullptr);
  glCompileShader(s);
  return s;
}

// Runs one ImGui frame per gui() call: input is fed, the retained UI goes to the background list,
// the base class runs the passes, and the resulting draw data is rendered into the renderer's
// frame. Widgets draw and react only in Repaint, inside the window that begin_pass opens and
// end_pass closes; in other passes they return false or the unchanged value. GUI coordinates are
// frame pixels with y down.
class ImGuiGui : public Gui {
 public:
  ImGuiGui(gl::GlRenderSystem& renderer, const std::string& font_file);
  ~ImGuiGui() override;

  void box(Rect r, const std::string& text) override;
  void label(Rect r, const std::string& text) override;
  bool button(Rect r, const std::string& text) override;
  float horizontal_slider(Rect r, float value, float lo, float hi) override;
  // Measures with the same font and wrapping that draw_retained_ui uses, so a layout built on this
  // size matches what is drawn.
  std::optional<Vec2> ui_text_size(const std::string& text, float font_size, float wrap_width) const override {
    return text_block_size(text, font_size, wrap_width);
  }
  void gui() override;

 protected:
  void begin_pass(Pass p) override;
  void end_pass(Pass p) override;

 private:
  void feed_input();
  void draw_retained_ui();
  // A retained-UI text's block, its lines wrapped at `wrap_width` as they are drawn.
  Vec2 text_block_size(const std::string& text, float font_size, float wrap_width) const {
    const ImVec2 size = ui_font_->CalcTextSizeA(font_size, FLT_MAX, wrap_width, text.c_str(), text.c_str() + text.size());
    return {size.x, size.y};
  }
  void render_draw_data(ImDrawData* data);
  void push_tint();
  void pop_tint();
  // Widgets are identified by their rectangle, so a button keeps its identity when its text changes.
  static int rect_id(Rect r) {
    // An FNV-1a style hash that takes each float's 32 bits as one step. Two widgets with the same
    // rectangle get the same id, and a widget that moves or resizes gets a new one, which ends a
    // drag in progress.
    uint32_t h = 2166136261u;
    for (float f : {r.x, r.y, r.w, r.h}) {
      uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      h = (h ^ bits) * 16777619u;
    }
    return static_cast<int>(h);
  }

  gl::GlRenderSystem& renderer_;
  // Shared ownership keeps the GL context alive until the destructor has deleted its objects.
  std::shared_ptr<gl::Context> context_;
  ImGuiContext* ctx_ = nullptr;
  ImFont* gui_font_ = nullptr;
  ImFont* ui_font_ = nullptr;
  unsigned font_tex_ = 0, program_ = 0, vao_ = 0, vbo_ = 0, ebo_ = 0;
  int u_proj_ = -1, u_tex_ = -1;
  // True between Begin and End, so end_pass pops only what begin_pass pushed.
  bool in_window_ = false;
};

ImGuiGui::ImGuiGui(gl::GlRenderSystem& renderer, const std::string& font_file)
    : renderer_(renderer), context_(renderer.context()) {
  ctx_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(ctx_);
  ImGuiIO& io = ImGui::GetIO();
  // Null names keep ImGui from writing its settings and log files to the working directory.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  ImGui::StyleColorsDark();
  // Neutral greys, so that the global tint shows in its own colour.
  ImGuiStyle& style = ImGui::GetStyle();
  style.Colors[ImGuiCol_Button] = {0.32f, 0.32f, 0.32f, 0.85f};
  style.Colors[ImGuiCol_ButtonHovered] = {0.45f, 0.45f, 0.45f, 0.9f};
  style.Colors[ImGuiCol_ButtonActive] = {0.58f, 0.58f, 0.58f, 1.0f};
  style.Colors[ImGuiCol_FrameBg] = {0.22f, 0.22f, 0.22f, 0.85f};
  style.Colors[ImGuiCol_FrameBgHovered] = {0.3f, 0.3f, 0.3f, 0.9f};
  style.Colors[ImGuiCol_FrameBgActive] = {0.36f, 0.36f, 0.36f, 1.0f};
  style.Colors[ImGuiCol_SliderGrab] = {0.8f, 0.8f, 0.8f, 1.0f};
  style.Colors[ImGuiCol_SliderGrabActive] = {1, 1, 1, 1};
  style.FrameRounding = 2;
  // Lets one draw list go past 65536 vertices with 16-bit indices. It needs base-vertex draws, so
  // it is claimed only on desktop GL; on GLES the commands keep a vertex offset of 0.
  if (!renderer_.gles()) io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  std::string font = font_file.empty() ? kDefaultFont : font_file;
  const ImWchar* latin1 = io.Fonts->GetGlyphRangesDefault();
  if (std::filesystem::exists(font)) {
    gui_font_ = io.Fonts->AddFontFromFileTTF(font.c_str(), kGuiFontSize, nullptr, latin1);
    // A font given by the caller serves both roles; the bold file is used only when none was given
    // and it is installed.
    std::string ui_font = font_file.empty() && std::filesystem::exists(kDefaultUiFont) ? kDefaultUiFont : font;
    ui_font_ = io.Fonts->AddFontFromFileTTF(ui_font.c_str(), kUiFontBake, nullptr, latin1);
  }
  // Reached when the file is missing and also when it fails to load. Both pointers must be set
  // from here on, as the text code uses them unchecked.
  if (!gui_font_ || !ui_font_) {
    ImFontConfig cfg;
    cfg.SizePixels = 13;
    gui_font_ = io.Fonts->AddFontDefault(&cfg);
    ui_font_ = gui_font_;
  }
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // Builds the atlas, so all fonts must have been added by now. The pixels belong to the atlas and
  // are not freed here.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  context_->make_current();
  glGenTextures(1, &font_tex_);
  glBindTexture(GL_TEXTURE_2D, font_tex_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  // The GL name travels through ImGui as an ImTextureID and is cast back in render_draw_data;
  // images of the retained UI do the same.
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(font_tex_)));

  const std::string& header = renderer_.shader_header();
  unsigned vs = compile(GL_VERTEX_SHADER, header + kVertex), fs = compile(GL_FRAGMENT_SHADER, header + kFragment);
  program_ = glCreateProgram();
  glAttachShader(program_, vs);
  glAttachShader(program_, fs);
  glLinkProgram(program_);
  // GL keeps an attached shader until its program goes, so deleting the program later frees these
  // as well.
  glDeleteShader(vs);
  glDeleteShader(fs);
  u_proj_ = glGetUniformLocation(program_, "u_proj");
  u_tex_ = glGetUniformLocation(program_, "u_tex");
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ebo_);
  // The vertex array records the index buffer and the attribute layout set below, so drawing only
  // has to bind it and refill the buffers.
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
  // Normalized: colour bytes 0 to 255 reach the shader as 0 to 1.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, col)));
  glBindVertexArray(0);
}

ImGuiGui::~ImGuiGui() {
  // GL names can be deleted only with their context current; the ImGui context is destroyed either
  // way.
  if (context_->make_current()) {
    glDeleteTextures(1, &font_tex_);
    glDeleteProgram(program_);
    glDeleteBuffers(1, &vbo_);
    glDeleteBuffers(1, &ebo_);
    glDeleteVertexArrays(1, &vao_);
  }
  ImGui::DestroyContext(ctx_);
}

// The engine's input drives ImGui too, so scripted input clicks the same widgets.
void ImGuiGui::feed_input() {
  ImGuiIO& io = ImGui::GetIO();
  Engine& e = engine();
  io.DisplaySize = {static_cast<float>(renderer_.frame_width()), static_cast<float>(renderer_.frame_height())};
  // ImGui needs a time step above zero, while the engine's delta can be 0.
  io.DeltaTime = std::max(e.time().unscaled_delta_time, 1e-4f);
  const Input& in = e.input();
  // The first touch, when there is one, takes the place of the mouse.
  Vec2 p = in.touches().empty() ? in.mouse_position() : in.touches().front().position;
  // Engine input has y up and ImGui y down: in a frame 720 high, y 700 becomes 20.
  io.MousePos = {p.x, io.DisplaySize.y - p.y};
  io.MouseDown[0] = in.button("Fire1");
  io.MouseDown[1] = in.mouse_button(1);
  io.MouseDown[2] = in.mouse_button(2);
  // An axis value of 0.1 is one ImGui wheel step.
  io.MouseWheel = in.axis("Mouse ScrollWheel") * 10.0f;
}

void ImGuiGui::gui() {
  if (!renderer_.frame_framebuffer()) return;  // nothing rendered yet: no frame to draw over
  // ImGui works on a global current context, so it is selected again in case another one was made
  // current in between.
  ImGui::SetCurrentContext(ctx_);
  // Must come before NewFrame, which reads the display size, time step and mouse state to work out
  // hovering and clicks.
  feed_input();
  ImGui::NewFrame();
  draw_retained_ui();
  Gui::gui();
  ImGui::Render();
  render_draw_data(ImGui::GetDrawData());
}

// Opens one invisible window over the whole frame. Without padding, border or decoration its
// content starts at 0, 0 and is not cut at the edges, so widget rectangles can be used as screen
// positions directly.
void ImGuiGui::begin_pass(Pass p) {
  if (p != Pass::Repaint) return;
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin("##gui", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PushFont(gui_font_);
  in_window_ = true;
}

void ImGuiGui::end_pass(Pass p) {
  if (p != Pass::Repaint || !in_window_) return;
  ImGui::PopFont();
  ImGui::End();
  // Matches the two style variables pushed in begin_pass; ImGui's stacks must balance within a
  // frame.
  ImGui::PopStyleVar(2);
  in_window_ = false;
}

// Tints each colour that buttons and sliders use. The number of entries must equal the count in
// pop_tint. Calls must not nest, since a second one would read colours that are already tinted.
void ImGuiGui::push_tint() {
  const ImGuiStyle& s = ImGui::GetStyle();
  for (ImGuiCol c : {ImGuiCol_Text, ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive, ImGuiCol_FrameBg,
                     ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive, ImGuiCol_SliderGrab, ImGuiCol_SliderGrabActive})
    ImGui::PushStyleColor(c, tinted(s.Colors[c], color));
}
void ImGuiGui::pop_tint() { ImGui::PopStyleColor(9); }

void ImGuiGui::box(Rect r, const std::string& text) {
  if (pass_ != Pass::Repaint) return;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec2 a{r.x, r.y}, b{r.x + r.w, r.y + r.h};
  dl->AddRectFilled(a, b, tinted({0.1f, 0.1f, 0.1f, 0.75f}, color), 3);
  dl->AddRect(a, b, tinted({0.5f, 0.5f, 0.5f, 0.8f}, color), 3);
  ImVec2 size = gui_font_->CalcTextSizeA(kGuiFontSize, FLT_MAX, 0, text.c_str());
  ImVec4 clip{a.x, a.y, b.x, b.y};
  // Centres the text across, 3 pixels below the top, and cuts it at the box: a text 80 wide in a
  // box 200 wide starts 60 in. A text wider than the box loses both ends.
  dl->AddText(gui_font_, kGuiFontSize, {r.x + (r.w - size.x) * 0.5f, r.y + 3}, tinted({1, 1, 1, 1}, color), text.c_str(),
              nullptr, 0, &clip);
}

void ImGuiGui::label(Rect r, const std::string& text) {
  if (pass_ != Pass::Repaint) return;
  ImVec4 clip{r.x, r.y, r.x + r.w, r.y + r.h};
  // Wraps at the rectangle's width and cuts off lines that fall below it.
  ImGui::GetWindowDrawList()->AddText(gui_font_, kGuiFontSize, {r.x, r.y}, tinted({1, 1, 1, 1}, color), text.c_str(),
                                      nullptr, r.w, &clip);
}

bool ImGuiGui::button(Rect r, const std::string& text) {
  if (pass_ != Pass::Repaint) return false;
  ImGui::SetCursorScreenPos({r.x, r.y});
  ImGui::PushID(rect_id(r));
  push_tint();
  // ImGui takes the id only from "###" onwards, so the visible text can change, or be empty, while
  // the button stays the same. The pushed rectangle id tells buttons apart. A width or height of 0
  // makes ImGui fit the text instead.
  bool clicked = ImGui::Button((text + "###b").c_str(), {r.w, r.h});
  pop_tint();
  ImGui::PopID();
  return clicked;
}

float ImGuiGui::horizontal_slider(Rect r, float value, float lo, float hi) {
  if (pass_ != Pass::Repaint) return value;
  ImGui::SetCursorScreenPos({r.x, r.y});
  ImGui::PushID(rect_id(r));
  push_tint();
  // ImGui's frame height is the font size plus twice this padding. With the 15 pixel font, a
  // rectangle 25 high gives a padding of 5, and 15 + 10 fills it. Lower rectangles get no padding
  // and so a slider as high as the font.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {4, std::max(0.0f, (r.h - kGuiFontSize) * 0.5f)});
  ImGui::SetNextItemWidth(r.w);
  float v = value;
  // The empty format hides the number ImGui would print on the slider. SliderFloat changes the
  // copy, which is returned whether or not it moved.
  ImGui::SliderFloat("##s", &v, lo, hi, "");
  ImGui::PopStyleVar();
  pop_tint();
  ImGui::PopID();
  return v;
}

void ImGuiGui::draw_retained_ui() {
  auto* ui = engine().system<UiSystem>();
  if (!ui) return;
  // The background list is drawn beneath all windows, so the widgets of Gui::gui() lie over the
  // retained UI. Items are drawn in list order, later ones on top.
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  for (const UiDrawItem& item : ui->draw_list()) {
    ImVec2 a{item.rect.x, item.rect.y}, b{item.rect.x + item.rect.w, item.rect.y + item.rect.h};
    if (item.kind == UiDrawItem::Kind::Image) {
      if (item.texture) {
        auto id = reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(renderer_.texture_name(item.texture)));
        dl->AddImage(id, a, b, {0, 1}, {1, 0}, to_u32(item.color));  // device rows are bottom first
      } else {
        dl->AddRectFilled(a, b, to_u32(item.color));
      }
      continue;
    }
    const char* text = item.text.c_str();
    const Vec2 size = text_block_size(item.text, item.font_size, item.rect.w);
    // The alignment is read as a 3 by 3 grid, row by row: the remainder is the column (left,
    // centre, right) and the quotient the row (top, middle, bottom). A value of 5 is right and
    // middle. A block 40 high in a rectangle 100 high then starts 30 down.
    int align = static_cast<int>(item.alignment);
    float x = a.x + (item.rect.w - size.x) * 0.5f * static_cast<float>(align % 3);
    float y = a.y + (item.rect.h - size.y) * 0.5f * static_cast<float>(align / 3);
    if (align % 3 != 0) {
      // Centred and right-aligned texts place each wrapped line on its own.
      ImVec4 clip{a.x, a.y, b.x, b.y};
      const char* end = text + item.text.size();
      // Wrapping is computed in units of the baked size: text of size 24 in a font baked at 48 has
      // scale 0.5.
      const float scale = item.font_size / ui_font_->FontSize;
      for (const char* line = text; line < end;) {
        const char* wrap = ui_font_->CalcWordWrapPositionA(scale, line, end, item.rect.w);
        if (wrap == line) wrap = line + 1;  // a single glyph wider than the rectangle
        const char* stop = wrap;
        // A line break inside the wrapped stretch ends the line early and is itself skipped. For
        // "ab\ncd" the first line stops after "ab" and the next starts at "c". A break at the very
        // start gives an empty line that still takes up its height.
        for (const char* nl = line; nl < wrap; ++nl)
          if (*nl == '\n') {
            stop = nl;
            wrap = nl + 1;
            break;
          }
        // Spaces at the end would count in the width and shift the visible text to the left.
        const char* trimmed = stop;
        while (trimmed > line && trimmed[-1] == ' ') --trimmed;
        const float w = ui_font_->CalcTextSizeA(item.font_size, FLT_MAX, 0, line, trimmed).x;
        const float lx = a.x + (item.rect.w - w) * 0.5f * static_cast<float>(align % 3);
        dl->AddText(ui_font_, item.font_size, {lx, y}, to_u32(item.color), line, trimmed, 0, &clip);
        // CalcTextSizeA also counts one font size per line, so the lines fill the block height
        // used for y above.
        y += item.font_size;
        // Spaces at the start of the next line are skipped as well, so the gap at a wrap does not
        // indent it.
        line = wrap;
        while (line < end && *line == ' ') ++line;
      }
      continue;
    }
    ImVec4 clip{a.x, a.y, b.x, b.y};
    // Left-aligned text needs no placing by line, so AddText wraps it in one call; x equals a.x
    // here.
    dl->AddText(ui_font_, item.font_size, {x, y}, to_u32(item.color), text, nullptr, item.rect.w, &clip);
  }
}

void ImGuiGui::render_draw_data(ImDrawData* data) {
  if (!data || data->CmdListsCount == 0) return;
  context_->make_current();
  int fw = renderer_.frame_width(), fh = renderer_.frame_height();
  glBindFramebuffer(GL_FRAMEBUFFER, renderer_.frame_framebuffer());
  glViewport(0, 0, fw, fh);
  glEnable(GL_BLEND);
  // Alpha has its own factors so that it adds up as coverage: 0.5 over an opaque frame gives 0.5 +
  // 0.5 = 1. With the colour factors it would drop to 0.75 and leave the frame partly transparent.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_SCISSOR_TEST);
  // GLES has no polygon mode; on desktop this undoes a wireframe setting.
  if (!renderer_.gles()) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  float l = data->DisplayPos.x, r = l + data->DisplaySize.x, t = data->DisplayPos.y, b = t + data->DisplaySize.y;
  // Column by column, maps display pixels to clip space with y flipped. For 1280 by 720, x 0 and
  // 1280 become -1 and 1, and y 0 and 720 become 1 and -1.
  const float proj[16] = {2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, -1, 0, (r + l) / (l - r), (t + b) / (b - t), 0, 1};
  glUseProgram(program_);
  glUniformMatrix4fv(u_proj_, 1, GL_FALSE, proj);
  glUniform1i(u_tex_, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    // Each list replaces the contents of both buffers, so its commands must be drawn before the
    // next upload.
    glBufferData(GL_ARRAY_BUFFER, list->VtxBuffer.Size * static_cast<long>(sizeof(ImDrawVert)), list->VtxBuffer.Data,
                 GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, list->IdxBuffer.Size * static_cast<long>(sizeof(ImDrawIdx)),
                 list->IdxBuffer.Data, GL_STREAM_DRAW);
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback) continue;
      ImVec4 c{cmd.ClipRect.x - l, cmd.ClipRect.y - t, cmd.ClipRect.z - l, cmd.ClipRect.w - t};
      // An empty clip rectangle draws nothing, and glScissor rejects negative sizes.
      if (c.z <= c.x || c.w <= c.y) continue;
      // GL counts scissor rows from the bottom: in a frame 720 high, a clip from y 100 to 150
      // starts at 570 and is 50 high.
      glScissor(static_cast<int>(c.x), static_cast<int>(fh - c.w), static_cast<int>(c.z - c.x), static_cast<int>(c.w - c.y));
      glBindTexture(GL_TEXTURE_2D, static_cast<unsigned>(reinterpret_cast<uintptr_t>(cmd.GetTexID())));
      const GLenum type = sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
      // With an index buffer bound, GL takes this pointer as a byte offset into it.
      void* offset = reinterpret_cast<void*>(cmd.IdxOffset * sizeof(ImDrawIdx));
      if (cmd.VtxOffset == 0)
        glDrawElements(GL_TRIANGLES, static_cast<int>(cmd.ElemCount), type, offset);
      else
        glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<int>(cmd.ElemCount), type, offset, static_cast<int>(cmd.VtxOffset));
    }
  }
  // Blending stays on and culling and depth testing off, so GL code that runs afterwards has to
  // set the state it needs.
  glDisable(GL_SCISSOR_TEST);
  glBindVertexArray(0);
}

}  // namespace

// The constructor creates its GL objects at once, so the renderer's context must already exist.
std::unique_ptr<Gui> make_imgui_gui(gl::GlRenderSystem& renderer, const std::string& font_file) {
  return std::make_unique<ImGuiGui>(renderer, font_file);
}

}  // namespace engine::imgui
