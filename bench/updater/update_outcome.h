#ifndef BENCH_UPDATER_UPDATE_OUTCOME_H_
#define BENCH_UPDATER_UPDATE_OUTCOME_H_

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "updater/state/error_state_events.h"
#include "updater/state/i_listener_base.h"
#include "updater/state/update_state_events.h"
#include "updater/tasks/updater_api.h"

namespace bench {

// How a benchmarked workflow step ended.
enum class Outcome { kPending, kAllDone, kFilesNeedWork, kError };

const char* OutcomeName(Outcome outcome);

// Listens to a model's update and error states and records the first ending event: AllDone,
// FilesNeedWork or ErrorRaised. Events arrive on pool workers; wait() on the thread that created
// the object, which also destroys it, after which no event reaches it.
class UpdateOutcome : public updater::states::IListenerBase<updater::states::UpdateStateEvents>,
                      public updater::states::IListenerBase<updater::states::ErrorStateEvents> {
 public:
  explicit UpdateOutcome(updater::UpdaterApi& api);
  ~UpdateOutcome() override;

  UpdateOutcome(const UpdateOutcome&) = delete;
  UpdateOutcome& operator=(const UpdateOutcome&) = delete;

  void onEvent(updater::states::UpdateStateEvents event) override;
  void onEvent(updater::states::ErrorStateEvents event) override;

  // The first ending, or kPending when none came within `limit`.
  Outcome wait(std::chrono::seconds limit);

 private:
  void settle(Outcome outcome);

  updater::UpdaterApi& api_;
  // A leaf lock in the launcher's order (docs/threads.md), taken by listeners under a state's lock.
  std::mutex mutex_;
  std::condition_variable settled_;
  Outcome outcome_ = Outcome::kPending;
};

}  // namespace bench

#endif  // BENCH_UPDATER_UPDATE_OUTCOME_H_
