#ifndef PLATFORM_SYSTEM_ERROR_TEXT_WIN_H_
#define PLATFORM_SYSTEM_ERROR_TEXT_WIN_H_

#include <string>

namespace platform {

// The system's description of a Windows error code (GetLastError), in UTF-8 and without the
// line break the system ends it with; "error N" when the system has none. Any thread.
std::string SystemErrorText(unsigned long code);

}  // namespace platform

#endif  // PLATFORM_SYSTEM_ERROR_TEXT_WIN_H_
