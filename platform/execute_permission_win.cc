/*
 * Reports success without touching the path or the error text.
 */
#include "platform/execute_permission.h"

namespace platform {

bool GrantExecutePermission(const boost::filesystem::path&, std::string*) {
  return true;
}

}  // namespace platform
