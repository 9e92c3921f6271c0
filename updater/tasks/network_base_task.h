#ifndef UPDATER_TASKS_NETWORK_BASE_TASK_H_
#define UPDATER_TASKS_NETWORK_BASE_TASK_H_

#include <atomic>

#include "net/updater_api_json.h"
#include "runtime/task_base.h"
#include "updater/tasks/updater_api.h"

namespace updater::tasks {

// A workflow task that talks to the update service through a client of its own. The body runs on
// one pool worker; abort may come from any thread and ends the transfer in progress and every
// later one of this task, so an abort that lands between a check of aborted() and the next
// request is not lost.
class NetworkBaseTask : public TaskBase, public UpdaterApiChild {
 public:
  explicit NetworkBaseTask(UpdaterApi* api) : UpdaterApiChild(api) {}

  void abort() override {
    aborted_.store(true);
    client_.interrupt();
  }

 protected:
  bool aborted() const { return aborted_.load(); }
  UpdaterAPIJson& client() { return client_; }

 private:
  std::atomic<bool> aborted_{false};
  UpdaterAPIJson client_;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_NETWORK_BASE_TASK_H_
