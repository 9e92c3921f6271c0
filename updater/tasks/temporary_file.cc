#include "updater/tasks/temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <random>

#include "diagnostics/log_record.h"
#include "platform/write_all.h"

namespace updater::tasks {

namespace {

constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr size_t kAlphabetSize = sizeof(kAlphabet) - 1;
constexpr size_t kNameLength = 10;
// Names already taken are skipped; this many in a row means something else is wrong.
constexpr int kMaxNameDraws = 100;

}  // namespace

std::string NextTemporaryName() {
  static std::mutex mutex;
  // Seeded with the time of the first draw; draws are values from 0 to 32767.
  static std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(
      std::chrono::system_clock::now().time_since_epoch().count()));
  std::lock_guard<std::mutex> lock(mutex);
  std::string name(kNameLength, '0');
  for (char& c : name)
    c = kAlphabet[(generator() % 32768) % kAlphabetSize];
  return name;
}

boost::filesystem::path WriteTemporaryFile(const boost::filesystem::path& folder,
                                           const void* bytes,
                                           size_t size,
                                           unsigned permissions,
                                           const std::function<std::string()>& nextName) {
  // Setuid, setgid and sticky bits are never given to a written file.
  const mode_t mode = static_cast<mode_t>(permissions & 0777);
  for (int draw = 0; draw < kMaxNameDraws; ++draw) {
    const boost::filesystem::path path = folder / (nextName ? nextName() : NextTemporaryName());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST)
        continue;
      LOG_WARNING("WriteTemporaryFile") << "Failed to open file " << path.string();
      return {};
    }
    const bool written = platform::WriteAll(fd, bytes, size);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
      LOG_WARNING("WriteTemporaryFile") << "Failed to write file " << path.string();
      ::unlink(path.c_str());
      return {};
    }
    return path;
  }
  LOG_WARNING("WriteTemporaryFile") << "No free temporary name in " << folder.string();
  return {};
}

}  // namespace updater::tasks
