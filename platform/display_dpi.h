#ifndef PLATFORM_DISPLAY_DPI_H_
#define PLATFORM_DISPLAY_DPI_H_

#include <cstdint>

namespace platform {

enum class DisplayDpiRead {
  kMissing,     // no setting: no display or no Xft.dpi resource (Linux), no key (Windows)
  kUnreadable,  // the setting exists but holds no usable number
  kFound,       // *dpi holds the value, a fraction truncated
};

// Reads the user's display DPI setting. Linux: the Xft.dpi resource of the X display named by
// $DISPLAY, the value that `xrdb -query` shows; the connection it opens stays open until
// ReleaseDisplayConnection (a later read replaces it): an X server that has no other client resets
// when its last client leaves and refuses connections meanwhile, so closing it here would fail the
// window library's connection made right after. Windows: the DWORD "AppliedDPI" under
// HKEY_CURRENT_USER\Control Panel\Desktop\WindowMetrics. Main thread, before the window library
// starts.
DisplayDpiRead ReadDisplayDpi(uint32_t* dpi);

// Closes the connection the last read kept open; nothing when there is none (always on Windows). Main thread, once the
// window library has a connection of its own (after glfwInit).
void ReleaseDisplayConnection();

}  // namespace platform

#endif  // PLATFORM_DISPLAY_DPI_H_
