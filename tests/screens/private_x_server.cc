/*
 * Runs an Xvfb process for a test and finds, captures, closes and drives windows on it. The
 * constructor spawns the server, reads its display number from a pipe and, unless the server
 * resets, connects and sets the resources; the destructor disconnects before it ends the process.
 * Capture copies a window's pixels into a Screenshot, which needs no connection afterwards.
 * Xdotool starts its process through the same Spawn as the server, but reaches the display by
 * name.
 */
#include "tests/screens/private_x_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/gui/png_encoder.h"

extern char** environ;

namespace {

// Up to 60 s: a loaded machine can be slow to start a server.
constexpr std::chrono::seconds kStartLimit{60};
constexpr std::chrono::seconds kStopLimit{10};

// Returns the child's pid, which the caller must reap, or -1 when it could not be started. The
// vectors of strings own the bytes that argv and envp point into, so they must stay unchanged
// until the spawn call returns.
int Spawn(const std::vector<std::string>& arguments,
          const std::vector<std::string>& extraEnvironment,
          posix_spawn_file_actions_t* actions) {
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (std::string& argument : copies)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = extraEnvironment;
  for (char** variable = environ; *variable; ++variable) {
    const std::string entry = *variable;
    // The name keeps its "=": an inherited "DISPLAY=:0" gives "DISPLAY=", which an own
    // "DISPLAY=:7" replaces, while a longer name with the same beginning stays.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& own : extraEnvironment)
      replaced = replaced || own.rfind(name, 0) == 0;
    if (!replaced)
      environment.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0)
    return -1;
  return pid;
}

}  // namespace

PrivateXServer::PrivateXServer(int dpi, bool resets) : resets_(resets) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0)
    return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The pipe's write end becomes descriptor 3 in the child, the number given to -displayfd below.
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> command = {"Xvfb",         "-displayfd", "3",   "-screen",    "0",
                                      "1920x1080x24", "-nolisten",  "tcp", "+extension", "GLX"};
  if (!resets)
    command.push_back("-noreset");
  pid_ = Spawn(command, {}, &actions);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's copy of the write end still open, a server that died early would never show
  // as end of file below.
  close(pipeEnds[1]);
  if (pid_ < 0) {
    close(pipeEnds[0]);
    return;
  }
  // The server writes its display number and a line feed once it accepts connections.
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  // A blocking read on a silent server would never come back to check the deadline.
  fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
  while (number.empty() || number.back() != '\n') {
    char c = 0;
    const ssize_t got = read(pipeEnds[0], &c, 1);
    if (got == 1) {
      number += c;
      continue;
    }
    // Zero means the write end is closed, so no number can follow; -1 usually means nothing has
    // arrived yet, and the loop tries again after 10 ms.
    if (got == 0 || std::chrono::steady_clock::now() > deadline)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  close(pipeEnds[0]);
  // Without the line feed the number may be cut short, "1" out of "12". The name then stays empty,
  // ok() is false, and the destructor still ends the process.
  if (number.empty() || number.back() != '\n')
    return;
  number.pop_back();
  name_ = ":" + number;
  if (resets)
    return;
  if (!connect())
    return;
  // What xrdb -load does: the resource string on the root window.
  const std::string resources = dpi ? "Xft.dpi:\t" + std::to_string(dpi) + "\n" : "";
  // A dpi of 96 stores "Xft.dpi:", a tab, "96" and a line feed; 0 stores an empty property.
  XChangeProperty(display_, DefaultRootWindow(display_),
                  XInternAtom(display_, "RESOURCE_MANAGER", False), XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(resources.data()),
                  static_cast<int>(resources.size()));
  // Waits until the server has handled the change, so a program started after the constructor
  // finds it.
  XSync(display_, False);
}

// An open connection is kept. A refused attempt leaves display_ null, so the call can be repeated.
bool PrivateXServer::connect() {
  if (!display_)
    display_ = XOpenDisplay(name_.c_str());
  return display_ != nullptr;
}

int ClientCount(Display* display) {
  int eventBase = 0;
  int errorBase = 0;
  if (!display || !XResQueryExtension(display, &eventBase, &errorBase))
    return -1;
  int count = 0;
  XResClient* clients = nullptr;
  if (!XResQueryClients(display, &count, &clients))
    return -1;
  if (clients)
    XFree(clients);
  return count;
}

// The connection closes while the server still runs, since Xlib treats a lost server as a fatal
// error.
PrivateXServer::~PrivateXServer() {
  if (display_)
    XCloseDisplay(display_);
  if (pid_ > 0) {
    // Xvfb normally ends at once on SIGTERM, but its shutdown has been seen to hang (once, under
    // ThreadSanitizer's load, with every client gone); a server still there after 10 s is killed.
    kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
    // Zero means the child is still running; any other result ends the wait, with the child reaped
    // if its pid came back.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

Rgb Screenshot::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_)
    return Rgb{};
  // Rows lie one after another from the top: in an image 100 wide, (5, 2) is element 205.
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

int Screenshot::whiteCount(int x0, int y0, int x1, int y1) const {
  int count = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x)
      count += at(x, y).white() ? 1 : 0;
  }
  return count;
}

// Positions outside the image read as black and count in the total too, so an overhanging box
// raises the share. One dark pixel in a 2 x 2 box gives 0.25; an empty box gives 0.
double Screenshot::darkShare(int x0, int y0, int x1, int y1, int below) const {
  int dark = 0;
  int all = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      dark += at(x, y).luminance() < below ? 1 : 0;
      ++all;
    }
  }
  return all ? static_cast<double>(dark) / all : 0.0;
}

bool Screenshot::save(const std::string& path) const {
  PngRecipe recipe;
  recipe.width = width_;
  recipe.height = height_;
  recipe.colorType = 2;  // RGB
  for (const Rgb& pixel : pixels_) {
    recipe.rows.push_back(static_cast<uint8_t>(pixel.r));
    recipe.rows.push_back(static_cast<uint8_t>(pixel.g));
    recipe.rows.push_back(static_cast<uint8_t>(pixel.b));
  }
  const std::vector<uint8_t> png = EncodePng(recipe);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file)
    return false;
  const bool written = !png.empty() && std::fwrite(png.data(), 1, png.size(), file) == png.size();
  // fclose comes first so that the file is closed even after a failed write; it also reports data
  // that could not be flushed.
  return std::fclose(file) == 0 && written;
}

// Looks only at the root's direct children, which the server lists from the bottom of the stack
// up, so of two equal titles the lower window wins.
unsigned long FindWindow(Display* display, const std::string& title) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  unsigned long found = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      if (title == name)
        found = children[i];
      XFree(name);
    }
  }
  if (children)
    XFree(children);
  return found;
}

namespace {

// The window may go at any moment: its errors are expected, not fatal.
int IgnoreErrors(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

Screenshot Capture(Display* display, unsigned long window) {
  // The handler applies to the whole process, so the previous one is put back before returning.
  XErrorHandler previous = XSetErrorHandler(&IgnoreErrors);
  XWindowAttributes attributes{};
  Screenshot shot;
  // Reading the image of an unmapped window is an X error, so a hidden window also gives an empty
  // screenshot.
  if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) {
    XImage* image =
        XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image) {
      std::vector<Rgb> pixels;
      pixels.reserve(static_cast<size_t>(attributes.width) * attributes.height);
      for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
          // Relies on the server's 24-bit layout with red highest: 0x3e78fb becomes 62, 120, 251.
          const unsigned long value = XGetPixel(image, x, y);
          pixels.push_back(Rgb{static_cast<int>((value >> 16) & 0xff),
                               static_cast<int>((value >> 8) & 0xff),
                               static_cast<int>(value & 0xff)});
        }
      }
      XDestroyImage(image);
      shot = Screenshot(attributes.width, attributes.height, std::move(pixels));
    }
  }
  // Errors can arrive late; this collects them while they are still ignored.
  XSync(display, False);
  XSetErrorHandler(previous);
  return shot;
}

bool SendCloseButton(Display* display, unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With no event mask the event goes to the client that created the window. Success means the
  // event was sent, not that the window has closed.
  const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  return sent != 0;
}

bool Xdotool(const std::string& displayName, const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {"xdotool"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const int pid = Spawn(command, {"DISPLAY=" + displayName}, &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (pid < 0)
    return false;
  int status = 0;
  waitpid(pid, &status, 0);
  // A non-zero exit status and death by a signal both count as failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
