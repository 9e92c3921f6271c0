#ifndef UPDATER_TASKS_RETRY_PAUSE_H_
#define UPDATER_TASKS_RETRY_PAUSE_H_

#include <chrono>
#include <thread>

namespace updater::tasks {

// Network steps try a fixed number of times and sleep their worker this long after each failed
// attempt. The pause itself is not cut short by an abort.
inline constexpr std::chrono::milliseconds kRetryPause{500};
inline constexpr int kServiceRequestAttempts = 3;

inline void RetryPause() {
  std::this_thread::sleep_for(kRetryPause);
}

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_RETRY_PAUSE_H_
