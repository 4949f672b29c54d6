// The renderer the live window is drawn with: where OpenGL is a software one (Mesa's
// llvmpipe, softpipe or swrast, as under a virtual X server), SDL's own software renderer,
// said once on standard error; SDL_RENDER_DRIVER chooses otherwise. ctest runs it under a
// virtual X server; it skips where SDL's video or OpenGL cannot start at all.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "platform/sdl_backend.h"
#include "platform/video.h"

namespace {

// What OpenGL calls itself here, from a hidden window of our own; empty without OpenGL.
std::string opengl_renderer() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return {};
    std::string name;
    SDL_Window* w = SDL_CreateWindow("probe", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (w) {
        SDL_GLContext context = SDL_GL_CreateContext(w);
        if (context) {
            using get_string = const unsigned char* (*)(unsigned);
            const auto gl_string = reinterpret_cast<get_string>(SDL_GL_GetProcAddress("glGetString"));
            if (gl_string && gl_string(0x1F01)) name = reinterpret_cast<const char*>(gl_string(0x1F01));
            SDL_GL_DeleteContext(context);
        }
        SDL_DestroyWindow(w);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return name;
}

bool is_software(const std::string& gl) {
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (gl.find(soft) != std::string::npos) return true;
    return false;
}

TEST(sdl_renderer, a_software_opengl_gives_way_to_sdls_software_renderer_unless_asked_for) {
    const std::string gl = opengl_renderer();
    if (gl.empty()) GTEST_SKIP() << "no OpenGL here";
    if (!is_software(gl)) GTEST_SKIP() << "OpenGL here is " << gl << ", not a software one";

    testing::internal::CaptureStderr();
    platform::set_video_mode(platform::mode_graphics);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(platform::sdl::window_open());
    EXPECT_EQ(platform::sdl::renderer_name(), "software");
    EXPECT_EQ(said, "Window: SDL's software renderer (OpenGL here is " + gl +
                        ", drawn without a GPU; SDL_RENDER_DRIVER=opengl to use it all the same)\n");
    // The window is drawn: a frame is put on the screen.
    platform::present_frame();

    // Asked for by name, OpenGL it is, software or not; the choice is said only once.
    platform::set_video_mode(platform::mode_text);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    testing::internal::CaptureStderr();
    platform::set_video_mode(platform::mode_graphics);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(platform::sdl::window_open());
    EXPECT_EQ(platform::sdl::renderer_name(), "opengl");
    platform::set_video_mode(platform::mode_text);
    SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
}

}  // namespace
