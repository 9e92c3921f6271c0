#ifndef PLATFORM_DISPLAY_DPI_H_
#define PLATFORM_DISPLAY_DPI_H_

#include <cstdint>
#include <string>

namespace platform {

enum class DisplayDpiRead {
  kMissing,     // no display, or the display has no Xft.dpi resource
  kUnreadable,  // the resource exists but is not a non-negative number
  kFound,       // *dpi holds the value, a fraction truncated
};

// Reads the Xft.dpi resource of the X display `display_name` (empty: $DISPLAY), the value that
// `xrdb -query` shows. The connection it opens stays open until ReleaseDisplayConnection (a later
// read replaces it): an X server that has no other client resets when its last client leaves and
// refuses connections meanwhile, so closing it here would fail the window library's connection
// made right after. Main thread, before the window library starts.
DisplayDpiRead ReadXftDpi(const std::string& display_name, uint32_t* dpi);

// Closes the connection the last read kept open; nothing when there is none. Main thread, once the
// window library has a connection of its own (after glfwInit).
void ReleaseDisplayConnection();

}  // namespace platform

#endif  // PLATFORM_DISPLAY_DPI_H_
