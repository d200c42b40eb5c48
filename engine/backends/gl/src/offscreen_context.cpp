// A GL context without any window system: EGL on Mesa's surfaceless platform.
#include <epoxy/egl.h>

#include "engine_gl/gl.h"

namespace engine::gl {

namespace {

// Owns the context but not the display: the destructor destroys only the former.
class SurfacelessContext : public Context {
 public:
  SurfacelessContext(EGLDisplay d, EGLContext c, EGLenum api) : display_(d), context_(c), api_(api) {}
  ~SurfacelessContext() override {
    // A context that is still current is only marked for deletion, hence the unbinding first.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    // The display stays initialised for the process: terminating it unloads the driver.
  }
  bool make_current() override {
    // The bound API is per-thread state and eglGetCurrentContext answers for that API, so binding
    // comes before the comparison.
    eglBindAPI(api_);
    if (eglGetCurrentContext() == context_) return true;
    // With no surface there is no default framebuffer to draw into; rendering needs a framebuffer
    // object.
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
  }
  std::string describe() const override { return api_ == EGL_OPENGL_ES_API ? "EGL surfaceless GLES" : "EGL surfaceless"; }

 private:
  EGLDisplay display_;
  EGLContext context_;
  EGLenum api_;
};

// Reading the error also resets it, so call this straight after the failing EGL call. Code 0x3001
// appends " (EGL error 0x3001)".
std::string egl_error(const char* what) {
  char buf[64];
  std::snprintf(buf, sizeof buf, " (EGL error 0x%x)", eglGetError());
  return std::string(what) + buf;
}

}  // namespace

Result<std::unique_ptr<Context>> create_offscreen_context(bool gles) {
  // EGL_NO_DISPLAY asks for client extensions, which can be queried before a display exists.
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
    return Error{"EGL has no surfaceless platform"};
  // The same display every time; initialising it again is harmless.
  EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
    return Error{egl_error("cannot open the surfaceless EGL display")};
  // eglCreateContext creates a context for the API bound here, so this must come first.
  if (!eglBindAPI(gles ? EGL_OPENGL_ES_API : EGL_OPENGL_API))
    return Error{egl_error(gles ? "EGL cannot bind OpenGL ES" : "EGL cannot bind desktop OpenGL")};
  const EGLint desktop[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                            EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  const EGLint es[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
  EGLContext ctx = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, gles ? es : desktop);
  if (ctx == EGL_NO_CONTEXT)
    return Error{egl_error(gles ? "cannot create a GLES 3.0 context" : "cannot create a GL 3.3 core context")};
  // From here the wrapper owns `ctx`: if make_current fails, the error text is built first, then
  // the destructor destroys the context.
  auto c = std::make_unique<SurfacelessContext>(display, ctx, gles ? EGL_OPENGL_ES_API : EGL_OPENGL_API);
  if (!c->make_current())
    return Error{egl_error("cannot make the offscreen context current")};
  return std::unique_ptr<Context>(std::move(c));
}

}  // namespace engine::gl
