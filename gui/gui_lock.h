#ifndef GUI_GUI_LOCK_H_
#define GUI_GUI_LOCK_H_

#include <atomic>
#include <mutex>
#include <thread>

// The GUI lock: a recursive mutex that can tell whether the calling thread holds it, which the
// widget-creation rule needs. Meets the Lockable requirements (std::lock_guard, std::unique_lock).
// Taken after the window lock and after a state's lock, before any leaf lock (docs/threads.md).
class GUILock {
 public:
  void lock() {
    mutex_.lock();
    if (depth_++ == 0)
      owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  bool try_lock() {
    if (!mutex_.try_lock())
      return false;
    if (depth_++ == 0)
      owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
  }
  void unlock() {
    if (--depth_ == 0)
      owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
  }

  // Only the holder writes its own id here, so a match cannot be stale. Any thread.
  bool heldByCurrentThread() const {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

 private:
  std::recursive_mutex mutex_;
  int depth_ = 0;  // guarded by mutex_
  std::atomic<std::thread::id> owner_{};
};

#endif  // GUI_GUI_LOCK_H_
