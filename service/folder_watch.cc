/*
 * Reduces inotify events to one counter that callers compare between calls. Events queue in the
 * kernel until generation() drains them, so no thread of its own is needed.
 */
#include "service/folder_watch.h"

#include <cerrno>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                              IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

FolderWatch::FolderWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FolderWatch::~FolderWatch() {
  if (fd_ >= 0)
    ::close(fd_);
}

bool FolderWatch::add(const std::string& folder) {
  return fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), kChanges | IN_ONLYDIR) >= 0;
}

uint64_t FolderWatch::generation() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Without inotify each call gives a new number, so callers never take a folder for unchanged.
  if (fd_ < 0)
    return ++generation_;
  // Only whether something happened counts, not what: the events are read and dropped.
  alignas(inotify_event) char events[16384];
  bool changed = false;
  while (true) {
    // The descriptor does not block, so an empty queue ends the loop. However many events are
    // read, the counter rises by one.
    const ssize_t got = ::read(fd_, events, sizeof(events));
    if (got > 0) {
      changed = true;
      continue;
    }
    if (got < 0 && errno == EINTR)
      continue;
    break;
  }
  if (changed)
    ++generation_;
  return generation_;
}
