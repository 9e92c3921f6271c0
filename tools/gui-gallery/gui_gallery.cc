// corvanta-gui-gallery [--seconds N] [--stats]: the toolkit's widgets in an 860 x 545 window on the
// updater's background, scaled by Xft.dpi as the launcher is, until Escape, the close button or
// N seconds. Commands of the buttons and links are printed on standard output.

#include <GLFW/glfw3.h>
#include <gflags/gflags.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "app/core/display_scale.h"
#include "gui/window_icon.h"
#include "tools/gui-gallery/gallery_window.h"
#include "window/glfw_logger.h"

DEFINE_double(seconds, 0, "close the window after this many seconds (0: stay open)");
DEFINE_bool(stats, false, "print the frames drawn and their draw calls at the end");

namespace {

// Hands the icon images to the window. The entries of sizes only point into the pixels held by
// icons, so icons has to stay alive and unchanged until setIcon has returned.
void SetWindowIcon(GalleryWindow& window) {
  const std::vector<WindowIconImage> icons = loadWindowIcons();
  std::vector<WindowIconPixels> sizes;
  for (const WindowIconImage& icon : icons)
    sizes.push_back(WindowIconPixels{icon.width, icon.height, icon.pixels.data()});
  window.setIcon(sizes);
}

}  // namespace

int main(int argc, char** argv) {
  gflags::ParseCommandLineFlags(&argc, &argv, true);
  // A scale of 1 and 96 dpi belong together as the unscaled display. The pair is read, clamped and
  // published before the window is created.
  float scale = 1.0f;
  unsigned dpi = 96;
  ReadDisplayScale(scale, dpi);
  ClampDisplayScale(scale, dpi);
  SetDisplayScale(scale);
  SetDisplayDpi(static_cast<int>(dpi));

  // Set before glfwInit, which GLFW allows, so a failure to initialise is logged as well.
  glfwSetErrorCallback(&GLFWLogger::log);
  if (!glfwInit()) {
    std::fprintf(stderr, "corvanta-gui-gallery: no display\n");
    return 1;
  }
  auto* window = new GalleryWindow;
  if (!window->init(860, 545, "Corvanta GUI Gallery", false, true)) {
    std::fprintf(stderr, "corvanta-gui-gallery: the window could not be created\n");
    // Here as at the normal end, the window is deleted before glfwTerminate shuts down the library
    // it relies on.
    delete window;
    glfwTerminate();
    return 1;
  }
  SetWindowIcon(*window);

  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  std::thread closer;
  // Without a positive time there is no closer thread, and the window stays until the user closes
  // it.
  if (FLAGS_seconds > 0) {
    closer = std::thread([&] {
      std::unique_lock<std::mutex> guard(lock);
      // The wait ends early once finished is set; only a timeout with finished still false asks
      // the window to close.
      if (!done.wait_for(guard, std::chrono::duration<double>(FLAGS_seconds),
                         [&] { return finished; }))
        window->requestClose();
    });
  }
  GLFWMessageThread::instance().run(window);
  {
    std::lock_guard<std::mutex> guard(lock);
    // Changed under the lock, so the closer cannot miss the notification between testing the flag
    // and going to sleep.
    finished = true;
  }
  done.notify_all();
  // Joined before the window is deleted, because the closer may still be calling requestClose on
  // it.
  if (closer.joinable())
    closer.join();
  // The counters live in the window, so they are read after run has returned and before the
  // delete. With 300 frames and 3600 batches this prints 12.00; with no frames the test avoids a
  // division by zero.
  if (FLAGS_stats) {
    const long frames = window->frames();
    std::printf(
        "frames %ld draw_calls_per_frame %.2f\n", frames,
        frames ? static_cast<double>(window->drawCalls()) / static_cast<double>(frames) : 0.0);
  }
  delete window;
  glfwTerminate();
  return 0;
}
