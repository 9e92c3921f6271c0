#include "updater/tasks/updater_api.h"

namespace updater {

namespace {
constexpr int kWorkerCount = 2;
constexpr char kPoolName[] = "Updater Thread Pool";
}  // namespace

UpdaterApi::UpdaterApi() : pool_(kWorkerCount, kPoolName) {
  pool_.setTrackTasks(true);
}

UpdaterApi::~UpdaterApi() {
  pool_.AbortStop();
}

}  // namespace updater
