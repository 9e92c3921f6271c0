#ifndef UPDATER_TASKS_UPDATER_API_H_
#define UPDATER_TASKS_UPDATER_API_H_

#include "runtime/thread_pool.h"
#include "updater/state/error_state.h"
#include "updater/state/update_state.h"

namespace updater {

// The updater model: the error and update states and the one worker pool the workflow runs on.
// Created and destroyed on one thread (the window's); the members are used from any thread.
// Destruction stops the pool (aborting tracked tasks, joining the workers) before the states go.
class UpdaterApi {
 public:
  UpdaterApi();
  ~UpdaterApi();

  UpdaterApi(const UpdaterApi&) = delete;
  UpdaterApi& operator=(const UpdaterApi&) = delete;

  states::ErrorState& errorState() { return errorState_; }
  states::UpdateState& updateState() { return updateState_; }
  ThreadPool& pool() { return pool_; }

 private:
  // Declaration order is construction order: the pool comes last so that it goes first.
  states::ErrorState errorState_;
  states::UpdateState updateState_;
  ThreadPool pool_;
};

// Gives a task a non-owning pointer to the model, which outlives every task because its pool is
// joined before the model is destroyed.
class UpdaterApiChild {
 public:
  explicit UpdaterApiChild(UpdaterApi* api) : api_(api) {}

 protected:
  UpdaterApi* api() const { return api_; }

 private:
  UpdaterApi* api_;
};

}  // namespace updater

#endif  // UPDATER_TASKS_UPDATER_API_H_
