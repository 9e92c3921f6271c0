/*
 * Names the calling thread through the platform layer, ignoring the id.
 */
#include "app/core/thread_name.h"

#include "platform/thread_identity.h"

void SetThreadName(uint32_t /*thread_id*/, const std::string& name) {
  platform::SetCurrentThreadName(name);
}
