// SDL window with an OpenGL ES 3 context, or GL 3.3 core when ES cannot be had.
#include <SDL.h>
#include <epoxy/gl.h>
#include <fmt/format.h>

#include <cstdlib>

#include "engine/render/render.h"

#if defined(__linux__) && !defined(__ANDROID__)
#include <dlfcn.h>
#include <link.h>

#include <string_view>
// Opens an SDL window with a GL context, and handles resizing queries, context switching and
// buffer swaps for it. create() tries GLES 3.0 first and desktop GL 3.3 core second, with a new
// window for each try. The driver-thread variable and the GL attributes come before the window and
// context they affect; the swap interval and driver strings come after, as they need a current
// context.
#define LC_KEEP_GL_DRIVER 1
#endif

namespace engine {

namespace {

#ifdef LC_KEEP_GL_DRIVER
// Mesa's driver (a *_dri.so loaded with the first context) is unloaded again with the last one;
// its one-time allocations then look leaked to LeakSanitizer, and the next context reloads it.
// Marking it never-unloaded keeps both away.
void keepGlDriverLoaded() {
  // RTLD_NOLOAD yields a handle only for a library that is already loaded, so this has to run
  // after a context exists. RTLD_NODELETE marks the library, and dlclose then gives back just the
  // reference taken here.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) -> int {
        const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
        if (name.ends_with("_dri.so"))
          if (void* handle = dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
            dlclose(handle);
        // Zero continues the walk through the loaded libraries.
        return 0;
      },
      nullptr);
}
#endif

// Mesa reads its threaded-submission switch from the environment when a context is made.
constexpr const char* kMesaDriverThreadVariable = "mesa_glthread";

// The static is filled on the first call, before setenv below. A fresh check on a later call would
// find the variable set here and take it for an outside choice.
void requestDriverThread(bool on) {
#ifndef _WIN32
  // What the environment held before the first context: the player's or tester's own choice.
  static const bool setOutside = std::getenv(kMesaDriverThreadVariable) != nullptr;
  if (!setOutside) setenv(kMesaDriverThreadVariable, on ? "true" : "false", 1);
#else
  (void)on;
#endif
}

void requestContext(bool gles) {
  // Clears what the previous try asked for, so the second starts from SDL's defaults.
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                      gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

}  // namespace

std::unique_ptr<GlContext> GlContext::create(const GlContextOptions& options, Log& log) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    log.error(fmt::format("render: no video driver: {}", SDL_GetError()));
    return nullptr;
  }
  std::unique_ptr<GlContext> ctx(new GlContext());
  Uint32 flags = SDL_WINDOW_OPENGL | (options.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (options.highDpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  requestDriverThread(options.driverThread);
  std::string failures;
  for (bool gles : {true, false}) {
    requestContext(gles);
    // SDL reads the GL attributes when it creates the window, so a window made for GLES is not
    // reused for desktop GL.
    ctx->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                    SDL_WINDOWPOS_CENTERED, options.width, options.height, flags);
    if (ctx->window_) ctx->context_ = SDL_GL_CreateContext(ctx->window_);
    if (ctx->context_) {
      ctx->gles_ = gles;
      break;
    }
    // The error text is read before the window is destroyed, as later SDL calls may replace it.
    failures += fmt::format("{}{}: {}", failures.empty() ? "" : "; ",
                            gles ? "GLES 3.0" : "GL 3.3 core", SDL_GetError());
    if (ctx->window_) SDL_DestroyWindow(ctx->window_);
    ctx->window_ = nullptr;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!ctx->context_) {
    log.error(fmt::format("render: no GL context with video driver \"{}\" ({})",
                          driver ? driver : "none", failures));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_GL_MakeCurrent(ctx->window_, ctx->context_);
#ifdef LC_KEEP_GL_DRIVER
  keepGlDriverLoaded();
#endif
  // An interval of -1 asks for adaptive sync, where a late frame is swapped at once; drivers that
  // refuse it get ordinary sync.
  if (options.vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
  if (!options.vsync) SDL_GL_SetSwapInterval(0);
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  ctx->description_ = fmt::format("{}, {}", renderer ? renderer : "?", version ? version : "?");
  log.info(fmt::format("render: video driver \"{}\", {} context: {}", driver ? driver : "none",
                       ctx->gles_ ? "GLES" : "GL core", ctx->description_));
  return ctx;
}

// The context goes before its window, and both before the video subsystem.
GlContext::~GlContext() {
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Gives pixels, which can exceed the window size passed to create() when highDpi is on.
void GlContext::drawableSize(int& width, int& height) const {
  SDL_GL_GetDrawableSize(window_, &width, &height);
}

void GlContext::makeCurrent() { SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_)); }

void GlContext::swap() { SDL_GL_SwapWindow(window_); }

}  // namespace engine
