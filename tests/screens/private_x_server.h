#ifndef TESTS_SCREENS_PRIVATE_X_SERVER_H_
#define TESTS_SCREENS_PRIVATE_X_SERVER_H_

#include <cstdint>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

// An Xvfb server of its own for one test (1920 x 1080, 24 bits, GLX), so that no other test's
// windows, pointer or resources meet the one under test; with "Xft.dpi" set when `dpi` is not 0.
// Started by the constructor (ok() tells whether it came up), stopped by the destructor. The
// test's thread.
//
// A server that `resets` runs as xvfb-run starts it, without -noreset: whenever its last client
// leaves it resets, losing its resources, and refuses connections while it does. The constructor
// makes no connection to it (and sets no Xft.dpi): until connect(), the program under test has
// the server to itself.
class PrivateXServer {
 public:
  explicit PrivateXServer(int dpi = 0, bool resets = false);
  ~PrivateXServer();

  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  bool ok() const { return !name_.empty() && (resets_ || display_ != nullptr); }
  // ":N", for DISPLAY.
  const std::string& name() const { return name_; }
  // The test's connection; null before connect() on a server that resets.
  Display* display() const { return display_; }
  // Opens the test's connection if there is none; false when the server refuses it.
  bool connect();

 private:
  const bool resets_;
  int pid_ = -1;
  std::string name_;
  Display* display_ = nullptr;
};

// How many clients the server has now, counted by the X-Resource extension (the test's own
// connection included); -1 when it cannot tell.
int ClientCount(Display* display);

// One pixel as the screen shows it.
struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  bool white() const { return r > 200 && g > 200 && b > 200; }
  int luminance() const { return (r * 3 + g * 6 + b) / 10; }
};

// The contents of a window, read from the server.
class Screenshot {
 public:
  Screenshot() = default;
  Screenshot(int width, int height, std::vector<Rgb> pixels)
      : width_(width), height_(height), pixels_(std::move(pixels)) {}

  int width() const { return width_; }
  int height() const { return height_; }
  // Black outside the image.
  Rgb at(int x, int y) const;
  // How many pixels of the box [x0, x1) x [y0, y1) are white.
  int whiteCount(int x0, int y0, int x1, int y1) const;
  // The share (0 to 1) of the box's pixels whose luminance is below `below`.
  double darkShare(int x0, int y0, int x1, int y1, int below) const;
  // A PNG of the image at `path`; false when it cannot be written.
  bool save(const std::string& path) const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Rgb> pixels_;
};

// The first top-level window named `title`, or 0.
unsigned long FindWindow(Display* display, const std::string& title);
// The window's contents now; empty when the window is gone.
Screenshot Capture(Display* display, unsigned long window);
// Sends the window what a window manager sends when its close button is clicked.
bool SendCloseButton(Display* display, unsigned long window);
// Runs xdotool with `arguments` on `displayName` and waits for it; true when it succeeded.
bool Xdotool(const std::string& displayName, const std::vector<std::string>& arguments);

#endif  // TESTS_SCREENS_PRIVATE_X_SERVER_H_
