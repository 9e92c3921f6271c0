#ifndef PLATFORM_MAX_FILE_SIZE_H_
#define PLATFORM_MAX_FILE_SIZE_H_

#include <cstdint>
#include <string>

namespace platform {

// The largest file body a download accepts, in bytes: CORVANTA_MAX_FILE_SIZE as a positive decimal
// byte count, else the built-in value. `ignored` is set to the setting's text when the environment
// gave one that is not such a count (the built-in value is used then). Any thread.
uint64_t ReadMaxFileSize(std::string* ignored);

}  // namespace platform

#endif  // PLATFORM_MAX_FILE_SIZE_H_
