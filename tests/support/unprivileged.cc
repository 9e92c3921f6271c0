#include "tests/support/unprivileged.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

namespace {

constexpr uid_t kNobody = 65534;

// Linux keeps credentials per thread; the raw system calls change only the calling thread's,
// where the C library's wrappers would change every thread of the process. Threads this thread
// starts inherit them.
bool DropPrivilegesOfThisThread() {
  if (geteuid() != 0)
    return true;
  return syscall(SYS_setgroups, 0, nullptr) == 0 &&
         syscall(SYS_setresgid, kNobody, kNobody, kNobody) == 0 &&
         syscall(SYS_setresuid, kNobody, kNobody, kNobody) == 0 && geteuid() == kNobody;
}

}  // namespace

std::string RunUnprivileged(const std::function<std::string()>& body) {
  std::string result;
  bool dropped = false;
  // A thread of its own rather than a forked child: a child forked while other threads of a test
  // (an HTTPS server, the logging module) hold a lock would wait for it forever.
  std::thread worker([&] {
    dropped = DropPrivilegesOfThisThread();
    if (dropped)
      result = body();
  });
  worker.join();
  EXPECT_TRUE(dropped) << "could not become the unprivileged user";
  return result;
}

void GiveToUnprivilegedUser(const boost::filesystem::path& path) {
  if (geteuid() == 0) {
    ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0) << path;
  }
}
