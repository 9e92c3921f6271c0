/*
 * Runs a function in a forked child without root's rights and carries its string back through a
 * pipe. The parent reads to the end and then collects the exit status, where 3 means the
 * privileges could not be dropped and 4 that a write failed.
 */
#include "tests/system/unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

constexpr uid_t kNobody = 65534;

bool DropPrivileges() {
  if (geteuid() != 0)
    return true;
  // The user id goes last: once root is given up, the process may no longer change its groups.
  return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0 &&
         geteuid() == kNobody;
}

}  // namespace

std::string RunUnprivileged(const std::function<std::string()>& body) {
  int channel[2];
  if (pipe(channel) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  const pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "fork failed";
    return {};
  }
  if (child == 0) {
    close(channel[0]);
    if (!DropPrivileges())
      _exit(3);
    const std::string result = body();
    size_t done = 0;
    while (done < result.size()) {
      const ssize_t written = write(channel[1], result.data() + done, result.size() - done);
      if (written <= 0)
        _exit(4);
      done += static_cast<size_t>(written);
    }
    // _exit skips the exit handlers and the buffered output copied from the parent.
    _exit(0);
  }
  // While the parent held this end open, its read loop would never see the end of the data.
  close(channel[1]);
  std::string result;
  char buffer[4096];
  ssize_t count = 0;
  // Reading comes before waitpid because a child with more output than the pipe holds blocks until
  // someone reads.
  while ((count = read(channel[0], buffer, sizeof(buffer))) > 0)
    result.append(buffer, static_cast<size_t>(count));
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the unprivileged child failed, status " << status;
  return result;
}

void GiveToUnprivilegedUser(const boost::filesystem::path& path) {
  if (geteuid() == 0) {
    ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0) << path;
  }
}
