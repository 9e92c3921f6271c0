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
// $DISPLAY, the value that `xrdb -query` shows. Windows: the DWORD "AppliedDPI" under
// HKEY_CURRENT_USER\Control Panel\Desktop\WindowMetrics. Call before the window library starts;
// any thread.
DisplayDpiRead ReadDisplayDpi(uint32_t* dpi);

}  // namespace platform

#endif  // PLATFORM_DISPLAY_DPI_H_
