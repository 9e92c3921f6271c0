// The updater executable run with --firewall, as the elevated copy runs: its records are read
// through the reference logging module that sits in its program folder's "lib".

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "platform/built_in_settings.h"
#include "platform/firewall_store.h"
#include "tests/support/temp_folder.h"
#include "tests/support/record_summary.h"

extern char** environ;

namespace {

namespace fs = boost::filesystem;

// Runs the updater with `arguments` and the environment variables `overrides` ("NAME=value")
// added to ours; returns its exit status, or -1000 when it could not be run or did not exit.
int RunUpdaterProgram(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& overrides) {
  // posix_spawn takes arrays of non-const char*, so the strings are copied into vectors that own
  // them. The pointers stay good only while argument_copies is left unchanged, so they are
  // collected after its last insertion. The program's own path goes in as argv[0].
  std::vector<std::string> argument_copies = {UPDATER_BINARY};
  argument_copies.insert(argument_copies.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : argument_copies)
    argv.push_back(argument.data());
  argv.push_back(nullptr);

  // The overrides come first, and an inherited variable of the same name is left out, so the child
  // never sees two values for one name.
  std::vector<std::string> environment(overrides);
  for (char** variable = environ; *variable; ++variable) {
    const std::string entry = *variable;
    const std::string name = entry.substr(0, entry.find('='));
    bool overridden = false;
    // The "=" is part of the compared prefix: an override "PATH=/x" drops our "PATH=/usr/bin" but
    // keeps "PATHS=1".
    for (const std::string& override : overrides)
      overridden = overridden || override.rfind(name + "=", 0) == 0;
    if (!overridden)
      environment.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t child = 0;
  if (posix_spawn(&child, UPDATER_BINARY, nullptr, nullptr, argv.data(), envp.data()) != 0)
    return -1000;
  int status = 0;
  // A child ended by a signal has no exit status and gives -1000 too. That value cannot be
  // mistaken for a real status, which lies between 0 and 255.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return -1000;
  return WEXITSTATUS(status);
}

// A missing log counts as one without records. Text after the last newline is dropped: "a\nb\nc"
// gives "a" and "b".
std::vector<std::string> LogLines(const fs::path& log) {
  std::vector<std::string> lines;
  const std::string text = fs::exists(log) ? ReadFileText(log) : "";
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return SummarizeRecords(lines);
}

class FirewallModeTest : public ::testing::Test {
 protected:
  int runFirewallMode(const fs::path& store) {
    // The updater is a separate process, so the store and the log can only be redirected through
    // its environment.
    return RunUpdaterProgram({"--firewall"},
                             {std::string(platform::kFirewallStoreSetting) + "=" + store.string(),
                              "CORVANTA_LOG_FILE=" + logPath().string()});
  }
  fs::path logPath() const { return folder_.path() / "updater.log"; }

  TempFolder folder_;
};

TEST_F(FirewallModeTest, AddsBothExceptionsOnceAndExitsZero) {
  const fs::path store = folder_.path() / "etc" / "firewall.json";
  // Only the folder has to exist. The store file is absent at first, and the run is expected to
  // create it.
  fs::create_directories(store.parent_path());
  ASSERT_EQ(runFirewallMode(store), 0);

  // The expected paths are built from the canonical form, because UPDATER_BINARY may be relative
  // or lead through a symbolic link.
  const fs::path updater = fs::canonical(UPDATER_BINARY);
  std::unique_ptr<platform::FirewallStore> opened;
  ASSERT_EQ(platform::FirewallStore::Open(store, &opened), platform::kSOk);
  ASSERT_EQ(opened->applications().size(), 2u);
  const platform::AuthorizedApplication& first = opened->applications()[0];
  const platform::AuthorizedApplication& second = opened->applications()[1];
  EXPECT_EQ(first.path, updater.string());
  EXPECT_EQ(first.name, "Corvanta Client Updater");
  EXPECT_TRUE(first.enabled);
  EXPECT_EQ(second.path, (updater.parent_path() / "lib" / "Corvanta.exe").string());
  EXPECT_EQ(second.name, "Corvanta Client Player");
  EXPECT_TRUE(second.enabled);
  EXPECT_EQ(LogLines(logPath()), std::vector<std::string>{});

  // A second run finds both and writes nothing.
  struct stat before {};
  ASSERT_EQ(stat(store.c_str(), &before), 0);
  const std::string content = ReadFileText(store);
  ASSERT_EQ(runFirewallMode(store), 0);
  struct stat after {};
  ASSERT_EQ(stat(store.c_str(), &after), 0);
  // Content alone would not reveal a rewrite with the same bytes. Replacing the file by a rename
  // would change the inode, and writing it in place would change the modification time.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(ReadFileText(store), content);
  // The store must be the folder's one entry, so a temporary file left by either run would fail
  // here.
  EXPECT_EQ(std::distance(fs::directory_iterator(store.parent_path()), fs::directory_iterator()),
            1);
  EXPECT_EQ(LogLines(logPath()), std::vector<std::string>{});
}

TEST_F(FirewallModeTest, MissingStoreFolderIsLoggedAndExitsZero) {
  const fs::path store = folder_.path() / "absent" / "firewall.json";
  // The exit status stays 0 although no exception was added, which leaves the log as the place
  // where the failure shows.
  ASSERT_EQ(runFirewallMode(store), 0);
  const std::string code = std::to_string(platform::kFirewallServiceUnavailable);
  EXPECT_EQ(
      LogLines(logPath()),
      (std::vector<std::string>{"E WindowsFirewallManager::init: get_LocalPolicy failed: " + code,
                                "E OpenFirewall: WindowsFirewallManager failed: " + code}));
  EXPECT_FALSE(fs::exists(store.parent_path()));
}

}  // namespace
