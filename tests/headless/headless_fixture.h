#ifndef TESTS_HEADLESS_HEADLESS_FIXTURE_H_
#define TESTS_HEADLESS_HEADLESS_FIXTURE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "tests/headless/headless_run.h"
#include "tests/support/service_harness.h"
#include "tests/support/test_https_server.h"
#if defined(_WIN32)
#include "tests/support/roaming_folder_override_win.h"
#endif

// The screens' texts and the workflow's messages, as the updater prints them.
inline constexpr char kLoadingText[] = "Loading...";
inline constexpr char kFirewallQuestion[] =
    "Corvanta needs to create a firewall exception in order to run, would you like to continue?";
inline constexpr char kInstallQuestion[] = "Would you like to install Corvanta?";
inline constexpr char kCheckingText[] = "Checking updates...";
inline constexpr char kWaitingText[] = "Another launcher is updating Corvanta, please wait...";
inline constexpr char kDownloadingText[] = "Downloading updates, please wait...";
inline constexpr char kReadyText[] = "Everything is ready";
inline constexpr char kCheckFailedText[] =
    "Failed to check updates, are you connected to the Internet?";
inline constexpr char kUpdateFailedText[] =
    "Failed to update files, please check folder permissions and internet connection";

inline constexpr char kPlayerName[] = "lib/Corvanta.exe";
// The file a run claims its install folder with, left in the folder.
inline constexpr char kLockFileName[] = ".corvanta-lock";
// release.json members that make the player executable once installed.
inline constexpr char kPlayerAccessModes[] = R"("access_modes": {"lib/Corvanta.exe": "0755"})";

// Relative paths of everything below `folder` that is not a directory, in sorted order.
std::set<std::string> FilesBelow(const boost::filesystem::path& folder);

// Whether a run here prints the firewall question. Linux: no, the fixture's firewall store has no
// folder, so the firewall cannot be asked and nothing is asked. Windows: yes, the updater asks the
// system's firewall, and Wine's firewall objects list every program with its exception disabled
// (tests/system/system_firewall_win_test.cc); a run without a window answers "No" and goes on.
bool FirewallQuestionAsked();

// Writes `content` to `path`, creating its folders; `executable` gives it mode 0755.
void WriteFile(const boost::filesystem::path& path,
               const std::string& content,
               bool executable = false);

// One temporary root holding the releases, the updater's program folder, its per-user data home,
// its log and the player's record; the reference update service over the releases and, for the
// faults it cannot act out, a canned HTTPS server. Each test runs the real updater executable.
// The data home is the roaming folder of the runs: XDG_DATA_HOME on Linux, the user's registry on
// Windows (RoamingFolderOverride, for the test's life).
class HeadlessUpdateTest : public ServiceTest {
 protected:
  HeadlessUpdateTest();
  ~HeadlessUpdateTest() override;

  boost::filesystem::path root() const { return temp_.path(); }
  boost::filesystem::path programFolder() const { return root() / "program"; }
  boost::filesystem::path dataHome() const { return root() / "data"; }
  boost::filesystem::path userFolder() const { return dataHome() / "Corvanta"; }

  // Starts the reference service and points the service and default update-server settings at
  // it.
  void startReferenceService();
  // Writes a release of product "player-win": `files` by relative name, and release.json with
  // `releaseJsonMembers` (the text between its braces) when not empty.
  void addRelease(const std::string& branch,
                  const std::map<std::string, std::string>& files,
                  const std::string& releaseJsonMembers);

  // Starts the canned server; it answers the server list with itself and its base URL with 200.
  TestHttpsServer& startCannedServer();
  // The canned server's file list: for each name, the served bytes and the digest to announce.
  struct CannedFile {
    std::string filename;
    std::string served;  // not served at all (404) when `missing`
    std::string md5;
    bool missing = false;
  };
  void setCannedFileList(const std::vector<CannedFile>& files);

  // How the updater runs from programFolder() with `arguments` against the service set up here,
  // with the fixture's environment; each call names a new log, output and player record.
  HeadlessRunSetup runSetup(const std::vector<std::string>& arguments);
  // runSetup for a run without a window (CORVANTA_HEADLESS=1, and no display at all).
  HeadlessRunSetup headlessRunSetup(const std::vector<std::string>& arguments);
  // Runs the updater without a window, to its end.
  HeadlessRun run(const std::vector<std::string>& arguments = {});

  // What the player installed in `folder` records when started with `arguments` (its path made
  // canonical).
  std::vector<std::string> playerRecord(const boost::filesystem::path& folder,
                                        const std::vector<std::string>& arguments) const;
  // What the started player recorded, its path made canonical; empty when none was started.
  std::vector<std::string> startedPlayer(const HeadlessRun& run) const;

  // What a finished successful run must leave: `files` and the lock file in `installFolder`, no
  // folder test's file and no temporary file in either candidate folder (checked by the whole
  // file set of `installFolder`), and nothing in the build's own program folder.
  void expectInstalledExactly(const boost::filesystem::path& installFolder,
                              const std::set<std::string>& files) const;

  std::string serviceUrl_;
  std::string updateServerUrl_;
  boost::filesystem::path firewallStore_;
  std::vector<std::string> environment_;
  // Passed to the next runs: see HeadlessRunSetup.
  std::function<bool()> killWhen_;
  uint64_t addressSpaceKiB_ = 0;
  // The next runs print into a pipe whose reader has gone (HeadlessRunSetup::outputClosed).
  bool outputClosed_ = false;
  // HeadlessRunSetup::outputTerminal for the next runs (Linux only).
  bool outputTerminal_ = false;
  std::unique_ptr<TestHttpsServer> canned_;
  int runs_ = 0;

 private:
#if defined(_WIN32)
  RoamingFolderOverride roamingFolder_{dataHome()};
#endif
};

#endif  // TESTS_HEADLESS_HEADLESS_FIXTURE_H_
