/*
 * Opens the X display, looks up one resource in the server's resource string and turns its text
 * into a whole number. The connection outlives the read in a file-wide pointer without a lock,
 * which the next read replaces and the release call clears, so these calls belong on one thread.
 */
#include "platform/display_dpi.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace platform {

namespace {

// The connection of the last read, until released.
Display* kept_connection = nullptr;

DisplayDpiRead ParseDpi(const std::string& text, uint32_t* dpi) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(begin, &end);
  while (end && (*end == ' ' || *end == '\t'))
    ++end;
  // Trailing blanks pass, other trailing text does not. The upper bound is 2^32, so the cast below
  // cannot overflow: "96.7" gives 96, while "96dpi" and "-1" are refused.
  if (end == begin || *end != '\0' || errno != 0 || !std::isfinite(value) || value < 0 ||
      value >= static_cast<double>(std::numeric_limits<uint32_t>::max()) + 1.0) {
    return DisplayDpiRead::kUnreadable;
  }
  *dpi = static_cast<uint32_t>(value);
  return DisplayDpiRead::kFound;
}

}  // namespace

DisplayDpiRead ReadDisplayDpi(uint32_t* dpi) {
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return DisplayDpiRead::kMissing;

  DisplayDpiRead result = DisplayDpiRead::kMissing;
  XrmInitialize();
  if (const char* resources = XResourceManagerString(display)) {
    if (XrmDatabase database = XrmGetStringDatabase(resources)) {
      char* type = nullptr;
      XrmValue value{};
      // The text belongs to the database, so it is copied and parsed before the database is
      // destroyed.
      if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr)
        result = ParseDpi(std::string(value.addr), dpi);
      XrmDestroyDatabase(database);
    }
  }
  // The new one is open before the old one goes: the server always keeps a client.
  ReleaseDisplayConnection();
  kept_connection = display;
  return result;
}

void ReleaseDisplayConnection() {
  if (kept_connection)
    XCloseDisplay(kept_connection);
  kept_connection = nullptr;
}

}  // namespace platform
