// Verifies an install folder against a file list the way the updater does: sets the list on a
// real UpdaterApi, starts the model's file check (one CheckFilesTask on its pool) and waits for the
// state's verdict.
//   bench_verify_files LIST FOLDER
// LIST is md5sum's output for the files, relative to FOLDER ("<md5>  <name>" a line). Exits 0
// only when the verdict is AllDone (every file current), 1 on any other outcome, 2 on bad input.
#include <chrono>
#include <fstream>
#include <iostream>
#include <string>

#include "bench/updater/update_outcome.h"
#include "updater/state/update_list.h"
#include "updater/tasks/updater_api.h"

namespace {

constexpr std::chrono::seconds kWaitLimit{900};

// Reads md5sum's text output; false on a line of another form.
bool ReadList(const std::string& file, updater::states::UpdateList& list) {
  std::ifstream in(file);
  if (!in)
    return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 35 || line.compare(32, 2, "  ") != 0)
      return false;
    updater::states::UpdateFileRecord record;
    record.md5 = line.substr(0, 32);
    record.filename = line.substr(34);
    list.files.push_back(std::move(record));
  }
  list.updateRequired = true;
  return !list.files.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: bench_verify_files LIST FOLDER\n";
    return 2;
  }
  updater::states::UpdateList list;
  if (!ReadList(argv[1], list)) {
    std::cerr << "bench_verify_files: " << argv[1] << " is not a non-empty md5sum list\n";
    return 2;
  }

  updater::UpdaterApi api;
  api.updateState().setUpdateList(list);
  bench::Outcome outcome;
  {
    bench::UpdateOutcome waiter(api);
    api.startFileCheck(argv[2]);
    outcome = waiter.wait(kWaitLimit);
  }
  if (outcome != bench::Outcome::kAllDone) {
    std::cerr << "bench_verify_files: " << bench::OutcomeName(outcome) << " instead of AllDone for "
              << list.files.size() << " files\n";
    return 1;
  }
  return 0;
}
