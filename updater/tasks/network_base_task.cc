#include "updater/tasks/network_base_task.h"

#include <memory>

#include "net/transfer_share.h"

namespace updater::tasks {

void NetworkBaseTask::abort() {
  // Both this and client() store, then load what the other stores, all sequentially consistent:
  // whichever runs second sees the other's store, so a client made while the abort comes is
  // interrupted by one side or the other (or both, which is harmless).
  aborted_.store(true);
  if (UpdaterAPIJson* client = client_.load())
    client->interrupt();
}

UpdaterAPIJson& NetworkBaseTask::client() {
  if (UpdaterAPIJson* client = client_.load())
    return *client;
  ownedClient_ = std::make_unique<UpdaterAPIJson>(
      connections_ == Connections::kShared ? TransferShare::OfThisThread() : nullptr);
  client_.store(ownedClient_.get());
  if (aborted_.load())
    ownedClient_->interrupt();
  return *ownedClient_;
}

}  // namespace updater::tasks
