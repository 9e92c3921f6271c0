/*
 * Maps the display's DPI setting to a scale step and keeps the process's display values. Reading
 * and clamping work only on the caller's variables, so nothing takes effect until the caller
 * passes the results to the setters.
 */
#include "app/core/display_scale.h"

#include <cstdint>

#include "platform/display_dpi.h"

namespace {
float display_scale = 1.0f;
int display_dpi = 96;
}  // namespace

float DisplayScale() {
  return display_scale;
}

void SetDisplayScale(float scale) {
  display_scale = scale;
}

int DisplayDpi() {
  return display_dpi;
}

void SetDisplayDpi(int dpi) {
  display_dpi = dpi;
}

float ScaleForDpi(unsigned dpi) {
  if (dpi <= 116)
    return 1.0f;
  if (dpi <= 138)
    return 1.25f;
  if (dpi <= 168)
    return 1.5f;
  return 2.0f;
}

void ClampDisplayScale(float& scale, unsigned& dpi) {
  // A stored 192 arrives as 2.0 and leaves as 1.5 with 168, still a pair that ScaleForDpi gives.
  scale = scale < 1.5f ? scale : 1.5f;
  dpi = dpi < 168u ? dpi : 168u;
}

bool ReadDisplayScale(float& scale, unsigned& dpi) {
  scale = 1.0f;
  dpi = 96;
  uint32_t value = 96;
  switch (platform::ReadDisplayDpi(&value)) {
    case platform::DisplayDpiRead::kMissing:
      return false;
    case platform::DisplayDpiRead::kUnreadable:
      dpi = 96;
      return false;
    case platform::DisplayDpiRead::kFound:
      break;
  }
  dpi = value;
  if (value == 0)
    return false;
  scale = ScaleForDpi(value);
  return true;
}
