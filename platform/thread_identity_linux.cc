/*
 * Asks the kernel for the thread's id, and pthreads for its name.
 */
#include "platform/thread_identity.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {
// Without the terminating null, which takes the 16th byte.
constexpr size_t kMaxThreadNameBytes = 15;
}

uint32_t CurrentThreadId() {
  return static_cast<uint32_t>(syscall(SYS_gettid));
}

void SetCurrentThreadName(const std::string& name) {
  // Cut first, because pthread_setname_np refuses a longer name outright instead of shortening it.
  pthread_setname_np(pthread_self(), name.substr(0, kMaxThreadNameBytes).c_str());
}

std::string CurrentThreadName() {
  char name[kMaxThreadNameBytes + 1] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof(name)) != 0)
    return {};
  return name;
}

}  // namespace platform
