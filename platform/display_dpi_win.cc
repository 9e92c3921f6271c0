#include "platform/display_dpi.h"

#include <windows.h>

namespace platform {

DisplayDpiRead ReadDisplayDpi(uint32_t* dpi) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop\\WindowMetrics", 0,
                    KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return DisplayDpiRead::kMissing;
  }
  DWORD value = 0;
  DWORD size = sizeof(value);
  // RRF_RT_REG_DWORD: a value of any other type (a string, say) is a failed read.
  const LSTATUS status =
      RegGetValueW(key, nullptr, L"AppliedDPI", RRF_RT_REG_DWORD, nullptr, &value, &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS)
    return DisplayDpiRead::kUnreadable;
  *dpi = value;
  return DisplayDpiRead::kFound;
}

// The registry read keeps nothing open.
void ReleaseDisplayConnection() {}

}  // namespace platform
