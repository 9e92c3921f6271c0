// bench-minimal-glfw --fps F --seconds N: the reference for the idle window's CPU time. One
// 860 x 545 window; every frame one full-window quad in immediate mode and a buffer swap, then a
// sleep to the next frame of a fixed F-per-second schedule. Prints the frames it showed.

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <gflags/gflags.h>

#include <chrono>
#include <cstdio>
#include <thread>

DEFINE_double(fps, 100, "frames per second");
DEFINE_double(seconds, 10, "how long the window stays open");

int main(int argc, char** argv) {
  gflags::ParseCommandLineFlags(&argc, &argv, true);
  if (!glfwInit())
    return 1;
  GLFWwindow* window = glfwCreateWindow(860, 545, "minimal", nullptr, nullptr);
  if (!window)
    return 1;
  glfwMakeContextCurrent(window);
  glfwSwapInterval(0);
  const auto period = std::chrono::duration<double>(1.0 / FLAGS_fps);
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::duration<double>(FLAGS_seconds);
  auto next = start;
  long frames = 0;
  while (std::chrono::steady_clock::now() < end && !glfwWindowShouldClose(window)) {
    glfwPollEvents();
    glViewport(0, 0, 860, 545);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 860, 545, 0, -1, 1);
    glColor4ub(0, 0, 0, 255);
    glBegin(GL_QUADS);
    glVertex2i(0, 0);
    glVertex2i(860, 0);
    glVertex2i(860, 545);
    glVertex2i(0, 545);
    glEnd();
    glfwSwapBuffers(window);
    ++frames;
    next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
    std::this_thread::sleep_until(next);
  }
  std::printf("frames %ld\n", frames);
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
