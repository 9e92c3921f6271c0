#ifndef UPDATER_TASKS_NETWORK_BASE_TASK_H_
#define UPDATER_TASKS_NETWORK_BASE_TASK_H_

#include <atomic>
#include <memory>

#include "net/updater_api_json.h"
#include "runtime/task_base.h"
#include "updater/tasks/updater_api.h"

namespace updater::tasks {

// A workflow task that talks to the update service through a client of its own. The client, with
// its transfer handle, is made when the body first asks for it: a task waiting in the queue holds
// none, so queuing a task per file of a long list stays cheap. Unless the task says otherwise, the
// client shares connections and TLS sessions with the other transfers of the worker that runs the
// body (net/transfer_share.h).
//
// The body runs on one pool worker; abort may come from any thread and ends the transfer in
// progress and every later one of this task, so an abort that lands between a check of aborted()
// and the next request is not lost, nor one that comes before the client exists.
class NetworkBaseTask : public TaskBase, public UpdaterApiChild {
 public:
  enum class Connections { kShared, kOwn };

  // kOwn: the client opens connections of its own, closed when the task goes.
  explicit NetworkBaseTask(UpdaterApi* api, Connections connections = Connections::kShared)
      : UpdaterApiChild(api), connections_(connections) {}

  void abort() override;

 protected:
  bool aborted() const { return aborted_.load(); }
  // The task's client, made on the first call. Only from the body.
  UpdaterAPIJson& client();

 private:
  const Connections connections_;
  std::atomic<bool> aborted_{false};
  // Written once, by the body.
  std::unique_ptr<UpdaterAPIJson> ownedClient_;
  // ownedClient_ as abort() may read it: null until the client exists.
  std::atomic<UpdaterAPIJson*> client_{nullptr};
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_NETWORK_BASE_TASK_H_
