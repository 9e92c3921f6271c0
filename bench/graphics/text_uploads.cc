// bench-text-uploads --frames N: draws the same 200 characters of text in every frame of a real
// window and prints how many texture uploads each frame made (the first frame fills the glyph
// page; every later one must make none).

#include <GL/glew.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gflags/gflags.h>

#include <cstdio>
#include <string>

#include "graphics/graphics_context_opengl_glfw.h"
#include "graphics/graphics_font.h"
#include "graphics/surface_opengl.h"

DEFINE_int32(frames, 300, "frames to draw");
DEFINE_string(font, "DejaVu Sans", "system font family");

namespace {

long uploads = 0;

class CountingSurface : public SurfaceOpenGL {
 public:
  using SurfaceOpenGL::SurfaceOpenGL;
  void upload(ImageDescriptor& image, int x, int y) override {
    ++uploads;
    SurfaceOpenGL::upload(image, x, y);
  }
};

class CountingContext : public GraphicsContextOpenGLGLFW {
 public:
  using GraphicsContextOpenGLGLFW::GraphicsContextOpenGLGLFW;
  std::unique_ptr<AbstractSurface> createSurface() override {
    return openGLReady() ? std::make_unique<CountingSurface>(this) : nullptr;
  }
};

}  // namespace

int main(int argc, char** argv) {
  gflags::ParseCommandLineFlags(&argc, &argv, true);
  if (!glfwInit())
    return 1;
  GLFWwindow* window = glfwCreateWindow(860, 545, "text uploads", nullptr, nullptr);
  if (!window)
    return 1;
  glfwMakeContextCurrent(window);
  int status = 0;
  {
    CountingContext context(window);
    context.initRenderer();
    std::shared_ptr<AbstractTextServiceFont> face =
        context.textService()->createFont(FLAGS_font, 12, 96, 0);
    if (!face)
      return 1;
    GraphicsFont font(face, 1.0f);
    std::string ascii;
    while (ascii.size() < 200)
      ascii += "Pack my box with five dozen liquor jugs; 0123456789! ";
    ascii.resize(200);
    const std::u32string text(ascii.begin(), ascii.end());

    long first = 0;
    long later = 0;
    long maxLater = 0;
    for (int frame = 0; frame < FLAGS_frames; ++frame) {
      const long before = uploads;
      context.Clear();
      context.drawText(text, 0, -1, &font, 10, 10, 840, AbstractGraphicsContext::kTextLeft);
      context.flush();
      context.present();
      const long made = uploads - before;
      if (frame == 0) {
        first = made;
      } else {
        later += made;
        maxLater = std::max(maxLater, made);
      }
    }
    std::printf(
        "characters %zu frames %d first_frame_uploads %ld later_frames_uploads %ld "
        "max_per_later_frame %ld pages %d\n",
        text.size(), FLAGS_frames, first, later, maxLater, font.pageCount());
    status = later == 0 ? 0 : 2;
  }  // the font's pages and the context go while the OpenGL context is current
  glfwMakeContextCurrent(nullptr);
  glfwDestroyWindow(window);
  glfwTerminate();
  return status;
}
