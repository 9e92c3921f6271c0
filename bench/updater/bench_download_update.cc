// Downloads a release into an empty install folder the way the updater does: fetches the file list
// from the service's check_update.json, sets it on a real UpdaterApi, flags every listed file for
// download (what CheckFilesTask finds in an empty folder), starts the model's file updates (one
// SuperDownloadFileTask per file on its pool, in list order) and waits for AllDone.
//   bench_download_update BASE_URL FOLDER [PRODUCT [VERSION [BRANCH]]]
//   (defaults: player-win, 0, release)
// Exits 0 on AllDone, 1 on a failed list request, an empty list or ErrorRaised (which a failed
// download raises).
// The written files are not read back here; the caller compares them with the release.
#include <chrono>
#include <iostream>
#include <string>

#include <curl/curl.h>

#include "bench/updater/update_outcome.h"
#include "net/updater_api_json.h"
#include "updater/state/update_list.h"
#include "updater/tasks/updater_api.h"

namespace {

constexpr std::chrono::seconds kWaitLimit{900};

int Run(const std::string& base_url,
        const std::string& folder,
        const std::string& product,
        const std::string& version,
        const std::string& branch) {
  updater::states::UpdateList list;
  {
    UpdaterAPIJson client;
    if (!client.requestCheckVersionGetUpdateList(base_url, product, version, branch, list)) {
      std::cerr << "bench_download_update: the file list request failed\n";
      return 1;
    }
  }
  if (list.files.empty()) {
    std::cerr << "bench_download_update: the file list is empty\n";
    return 1;
  }

  updater::UpdaterApi api;
  updater::states::UpdateState& state = api.updateState();
  state.setUpdateList(list);
  for (const updater::states::UpdateFileRecord& record : list.files)
    state.setFileFlags(record.filename, !record.shouldBeRemoved, false);

  bench::Outcome outcome;
  {
    bench::UpdateOutcome waiter(api);
    api.startFileUpdates(folder);
    outcome = waiter.wait(kWaitLimit);
  }
  if (outcome != bench::Outcome::kAllDone) {
    std::cerr << "bench_download_update: " << bench::OutcomeName(outcome)
              << " instead of AllDone for " << list.files.size() << " files\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 6) {
    std::cerr << "usage: bench_download_update BASE_URL FOLDER [PRODUCT [VERSION [BRANCH]]]\n";
    return 2;
  }
  curl_global_init(CURL_GLOBAL_ALL);
  const int result = Run(argv[1], argv[2], argc > 3 ? argv[3] : "player-win",
                         argc > 4 ? argv[4] : "0", argc > 5 ? argv[5] : "release");
  curl_global_cleanup();
  return result;
}
