/*
 * Looks in the environment first; a variable set to empty still overrides the built-in value.
 */
#include "platform/settings.h"

#include <cstdlib>

namespace platform {

std::string Setting(const char* name, const char* built_in) {
  if (const char* value = std::getenv(name))
    return value;
  return built_in ? built_in : "";
}

}  // namespace platform
