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
// `xrdb -query` shows. Call before the window library starts; any thread.
DisplayDpiRead ReadXftDpi(const std::string& display_name, uint32_t* dpi);

}  // namespace platform

#endif  // PLATFORM_DISPLAY_DPI_H_
