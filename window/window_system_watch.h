#ifndef WINDOW_WINDOW_SYSTEM_WATCH_H_
#define WINDOW_WINDOW_SYSTEM_WATCH_H_

struct GLFWwindow;

// What the window system does to a window behind the window library's back: another program may
// destroy it, and every request about it fails from then on.

// Makes the window system's protocol errors harmless for the process: each is logged (the first
// few) instead of reaching the default handler, which on X11 prints it and ends the process with
// code 1. The window library sets a handler of its own around some of its calls and puts back the
// one it found (GLFW 3.3.8; earlier 3.3 releases put back the default), so the message loop
// installs it again on every pass. Main thread, after glfwInit.
void InstallWindowSystemErrorHandler();

// Starts noting when another program destroys `window`. The window system's notice is caught as it
// arrives, on whichever thread reads it from the connection: the window library reads it too, and
// drops it. Main thread, once the window is made; UnwatchWindow before the window library
// destroys it.
void WatchWindow(GLFWwindow* window);
void UnwatchWindow(GLFWwindow* window);

// Whether another program has destroyed the watched `window`, as far as the window system has told
// by now (what it has sent is read first). Any thread.
bool WindowDestroyed(GLFWwindow* window);

#endif  // WINDOW_WINDOW_SYSTEM_WATCH_H_
