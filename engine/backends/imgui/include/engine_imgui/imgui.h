// Dear ImGui implementation of the immediate-mode GUI, drawn over the GL renderer's frame,
// together with the retained UI (canvases of images, texts and buttons).
#pragma once

#include <memory>
#include <string>

#include "engine/gui/gui.h"
#include "engine_gl/gl.h"

namespace engine::imgui {

// The font covers Latin-1 (Spanish á é í ó ú ñ ¿ ¡). `font_file` empty: DejaVu Sans when
// installed, else ImGui's built-in font. The renderer must outlive the GUI's frames.
std::unique_ptr<Gui> make_imgui_gui(gl::GlRenderSystem& renderer, const std::string& font_file = {});

}  // namespace engine::imgui
