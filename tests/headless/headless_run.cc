/*
 * Runs a copy of the updater as a child process and turns the files it leaves into lines that
 * tests can search. The UpdaterProcess constructor places and starts the copy; finish() polls
 * until the process ends or is killed, then reads the output, the log and, if the log reports a
 * started player, the player's record. Apart from the exit status, results travel through files,
 * and RunVariables tells the child where the log and the record go.
 */
#include "tests/headless/headless_run.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <boost/filesystem/operations.hpp>

#include "platform/built_in_settings.h"
#include "tests/headless/child_process.h"
#include "tests/support/record_summary.h"
#include "tests/support/temp_folder.h"

namespace fs = boost::filesystem;

namespace {

// Counted from the call of finish(), not from the start of the process.
constexpr std::chrono::seconds kRunLimit{90};
// How long a started player may take to leave its record: a new process under Wine on a busy
// machine can take seconds to come up.
constexpr std::chrono::seconds kPlayerLimit{30};
// Searched for in shortened records, so it has to keep the form SummarizeRecords gives them;
// without a match finish() does not wait for the player's record.
constexpr char kStartedRecord[] = "I createHProcess: startup result 1";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // "a\n\nb\n" gives "a", "" and "b": blank lines count, but the closing newline adds none.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  // An unfinished last line is kept too, as a killed updater may leave one.
  if (start < text.size())
    lines.push_back(text.substr(start));
#if defined(_WIN32)
  // A Windows program's text output ends its lines with CR LF.
  for (std::string& line : lines) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
  }
#endif
  return lines;
}

std::string ReadIfPresent(const fs::path& path) {
  // The error code overload reports a failure as false instead of throwing, and a missing file
  // then reads as empty.
  boost::system::error_code error;
  return fs::exists(path, error) ? ReadFileText(path) : std::string();
}

}  // namespace

std::vector<std::string> RunVariables(const HeadlessRunSetup& setup) {
  std::vector<std::string> variables = setup.environment;
  variables.push_back("CORVANTA_LOG_FILE=" + setup.logFile.string());
  variables.push_back("CORVANTA_PLAYER_RECORD=" + setup.playerRecord.string());
  // Absolute for the system it runs on: on Windows a build path ("/work/...") has no drive.
  if (!setup.moduleFolder.empty())
    variables.push_back(std::string(platform::kModuleFolderSetting) + "=" +
                        fs::absolute(setup.moduleFolder).make_preferred().string());
  return variables;
}

bool HeadlessRun::printed(const std::string& line) const {
  return std::find(output.begin(), output.end(), line) != output.end();
}

bool HeadlessRun::printedInOrder(const std::string& first, const std::string& second) const {
  const auto at = std::find(output.begin(), output.end(), first);
  // The second search starts past the first match, so equal texts have to be printed twice.
  return at != output.end() && std::find(at + 1, output.end(), second) != output.end();
}

bool HeadlessRun::logged(const std::string& text) const {
  return loggedCount(text) > 0;
}

size_t HeadlessRun::loggedCount(const std::string& text) const {
  return std::count_if(log.begin(), log.end(), [&](const std::string& record) {
    return record.find(text) != std::string::npos;
  });
}

size_t HeadlessRun::loggedEndingCount(const std::string& text) const {
  return std::count_if(log.begin(), log.end(), [&](const std::string& record) {
    // The size check comes first because the subtraction below would wrap for a record shorter
    // than the text.
    return record.size() >= text.size() &&
           record.compare(record.size() - text.size(), text.size(), text) == 0;
  });
}

UpdaterProcess::UpdaterProcess(const HeadlessRunSetup& setup) : setup_(setup) {
  fs::create_directories(setup.programFolder);
  const fs::path program = setup.programFolder / kUpdaterFileName;
  fs::copy_file(UPDATER_BINARY, program, fs::copy_options::overwrite_existing);
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exe |
                               fs::perms::others_read | fs::perms::others_exe);
  process_ = std::make_unique<ChildProcess>(program, setup);
}

// Defined here because unique_ptr needs the complete ChildProcess to delete it.
UpdaterProcess::~UpdaterProcess() = default;

bool UpdaterProcess::running() {
  return process_->running();
}

std::vector<std::string> UpdaterProcess::log() const {
  return SummarizeRecords(Lines(ReadIfPresent(setup_.logFile)));
}

HeadlessRun UpdaterProcess::finish() {
  HeadlessRun run;
  if (!process_->started())
    return run;
  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  while (running()) {
    const bool asked = setup_.killWhen && setup_.killWhen();
    if (asked || std::chrono::steady_clock::now() > deadline) {
      process_->kill();
      // Stays false when the time limit ended the run, which tells the two kinds of kill apart.
      run.killed = asked;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (const std::optional<int> status = process_->exitStatus())
    run.exitCode = *status;
  const HeadlessRunSetup& setup = setup_;
  run.output = Lines(ReadIfPresent(setup.outputFile));
  run.log = SummarizeRecords(Lines(ReadIfPresent(setup.logFile)));

  if (run.logged(kStartedRecord)) {
    // The player runs on after the updater has ended; its record comes when it is done.
    const auto playerDeadline = std::chrono::steady_clock::now() + kPlayerLimit;
    boost::system::error_code error;
    // The record is renamed into place when finished, so its existence is enough to read it whole;
    // after the limit run.player stays empty.
    while (!fs::exists(setup.playerRecord, error) &&
           std::chrono::steady_clock::now() < playerDeadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (fs::exists(setup.playerRecord, error))
      run.player = Lines(ReadFileText(setup.playerRecord));
  }
  return run;
}

HeadlessRun RunHeadlessUpdater(const HeadlessRunSetup& setup) {
  return UpdaterProcess(setup).finish();
}
