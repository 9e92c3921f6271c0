/*
 * Runs the publish command as a child process, builds the sample releases it publishes and reads
 * back what it leaves in the store. A test writes a sample folder, publishes it, then follows the
 * branch history to the metadata object it names and from there to the objects of the files. The
 * child's output goes to two temporary files, complete once it has ended. Its process id doubles
 * as its group id and as state: once the child is reaped it becomes -1, and the stored exit status
 * answers further calls.
 */
#include "tests/service/publish_fixture.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zstd.h>
#include <boost/filesystem/operations.hpp>

#include "release/store_layout.h"
#include "service/release_catalog.h"

extern char** environ;

namespace fs = boost::filesystem;

namespace {

// The standard fixes the output of mt19937_64, so a seed gives the same bytes in every run and a
// test can build the expected content again. Each draw fills eight bytes, low byte first; a size
// of 20 takes three draws and uses four bytes of the last.
std::string RandomBytes(size_t size, uint64_t seed) {
  std::mt19937_64 generator(seed);
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; i += 8) {
    const uint64_t value = generator();
    for (size_t j = 0; j < 8 && i + j < size; ++j)
      bytes[i + j] = static_cast<char>(value >> (8 * j));
  }
  return bytes;
}


}  // namespace

PublishProcess::PublishProcess(const std::vector<std::string>& arguments,
                               const std::string& command) {
  // mkstemp writes the chosen name into the array, so the paths are taken after the calls. Files,
  // unlike pipes, do not fill up and block the child while wait() sits in waitpid.
  char out_template[] = "/tmp/corvanta-publish-out-XXXXXX";
  char err_template[] = "/tmp/corvanta-publish-err-XXXXXX";
  const int out_fd = ::mkstemp(out_template);
  const int err_fd = ::mkstemp(err_template);
  out_path_ = out_template;
  err_path_ = err_template;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child the leader of a new group whose id is its own pid, which is what lets
  // kill(-pid_) reach the processes it starts.
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<std::string> all = {CORVANTA_SERVICE_BINARY, command};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : all)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  // posix_spawn returns an error number instead of setting errno. After a failure pid_ is -1, so
  // wait() gives the initial status_ of -1.
  if (posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ) != 0)
    pid_ = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_fd);
  ::close(err_fd);
}

// A test that leaves early through an ASSERT still ends the whole group here, before the output
// files go.
PublishProcess::~PublishProcess() {
  if (pid_ > 0)
    kill();
  ::unlink(out_path_.c_str());
  ::unlink(err_path_.c_str());
}

// May be called repeatedly: once the child is reaped, the stored status is returned.
int PublishProcess::wait() {
  if (pid_ > 0) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Whatever the command started (the --before-switch command) ends with it.
    ::kill(-pid_, SIGKILL);
    pid_ = -1;
  }
  return status_;
}

void PublishProcess::kill() {
  if (pid_ > 0)
    ::kill(-pid_, SIGKILL);
  wait();
}

// Goes to the command alone, not to its group, so a --before-switch command runs on after a
// SIGTERM sent here.
void PublishProcess::signal(int number) {
  if (pid_ > 0)
    ::kill(pid_, number);
}

// When the child has ended, this reaps it just as wait() does, so a later wait() returns the
// status stored here.
bool PublishProcess::running() {
  if (pid_ <= 0)
    return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_)
    return true;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ::kill(-pid_, SIGKILL);
  pid_ = -1;
  return false;
}

std::string PublishProcess::out() {
  return FileBytes(out_path_);
}

std::string PublishProcess::err() {
  return FileBytes(err_path_);
}

SampleRelease MakeSampleRelease(int version) {
  SampleRelease release;
  std::string engine = RandomBytes(3 << 20, 1);
  std::string codec = RandomBytes(200 << 10, 100);
  // The edits add up: version 3 holds the changes of version 2 and its own. Version 2 changes 64
  // bytes of the engine at 2 * 400000 = 800000. Version 7 is the last to fit: 8 * 400000 = 3200000
  // lies past the engine's 3145728 bytes, where replace() throws.
  for (int v = 2; v <= version; ++v) {
    engine.replace(static_cast<size_t>(v) * 400000, 64, RandomBytes(64, v));
    codec.replace(static_cast<size_t>(v) * 1000, 16, RandomBytes(16, 50 + v));
  }
  std::string notes;
  for (int line = 0; line < 20000; ++line) {
    notes += "line " + std::to_string(line) + " of the release notes\n";
    if (line == 100 && version >= 2)
      notes += "a line that version 2 added\n";
  }
  release.files["lib/engine.bin"] = engine;
  release.files["lib/codec.so"] = codec;
  release.files["lib/Corvanta.exe"] = RandomBytes(64 << 10, 7);
  release.files["assets/notes.txt"] = notes;
  release.files["empty.dat"] = "";
  release.files["settings.ini"] = "volume=3\n";
  // From version 3 on the file is missing and the manifest names it under should_be_removed; the
  // two conditions must stay in step.
  if (version < 3)
    release.files["old.dat"] = "old data";
  release.manifest = "{\"version\": \"" + std::to_string(version) +
                     "\", \"may_be_modified\": [\"settings.ini\"], \"may_be_removed\": "
                     "[\"settings.ini\"], \"access_modes\": {\"lib/Corvanta.exe\": \"0755\"}" +
                     (version >= 3 ? ", \"should_be_removed\": [\"old.dat\"]" : "") + "}";
  return release;
}

// The folder name depends on the version alone, so a second call for a version gives the same path
// with the same content.
std::string PublishTest::writeSample(int version) {
  const SampleRelease release = MakeSampleRelease(version);
  const std::string folder = "sample-" + std::to_string(version);
  for (const auto& [name, content] : release.files)
    temp_.write(folder + "/" + name, content);
  temp_.write(folder + "/release.json", release.manifest);
  return (temp_.path() / folder).string();
}

std::vector<std::string> PublishTest::publishArguments(const std::string& folder,
                                                       const std::string& product,
                                                       const std::string& branch,
                                                       const std::vector<std::string>& extra,
                                                       const std::string& releases) const {
  std::vector<std::string> arguments = {"--releases", releases.empty() ? releasesRoot() : releases,
                                        "--product",  product,
                                        "--branch",   branch,
                                        "--from",     folder};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return arguments;
}

int PublishTest::publish(const std::string& folder,
                         const std::string& product,
                         const std::string& branch,
                         const std::vector<std::string>& extra,
                         std::string* out,
                         std::string* err,
                         const std::string& releases) {
  PublishProcess process(publishArguments(folder, product, branch, extra, releases));
  const int status = process.wait();
  if (out)
    *out = process.out();
  if (err)
    *err = process.err();
  // A caller that takes neither stream gets the error text in the test log; one that takes either
  // judges the status itself, as the tests of refusals do.
  if (!out && !err && status != 0)
    ADD_FAILURE() << "publish of " << folder << " ended with " << status << ":\n" << process.err();
  return status;
}

BranchHistory PublishTest::history(const std::string& product,
                                   const std::string& branch,
                                   const std::string& releases) const {
  BranchHistory history;
  const std::string path =
      (releases.empty() ? releasesRoot() : releases) + "/" + BranchHistoryPath(product, branch);
  // A branch without a history file counts as unpublished and gives an empty history, not a
  // failure.
  if (!fs::exists(path))
    return history;
  std::string error;
  EXPECT_TRUE(ParseBranchHistory(FileBytes(path), &history, &error)) << error;
  return history;
}

std::string PublishTest::storePath(const std::string& sha256, const std::string& releases) const {
  return (releases.empty() ? releasesRoot() : releases) + "/" + kStoreFolderName + "/" +
         StoreObjectPath(sha256);
}

std::string PublishTest::metadataBytes(const std::string& sha256,
                                       const std::string& releases) const {
  return FileBytes(storePath(sha256, releases));
}

ReleaseMetadata PublishTest::metadata(const std::string& sha256,
                                      const std::string& releases) const {
  ReleaseMetadata metadata;
  std::string error;
  EXPECT_TRUE(ParseReleaseMetadata(metadataBytes(sha256, releases), &metadata, &error)) << error;
  return metadata;
}

ReleaseMetadata PublishTest::current(const std::string& product,
                                     const std::string& branch,
                                     const std::string& releases) const {
  const BranchHistory branch_history = history(product, branch, releases);
  // front() is the newest release and needs a non-empty list; the empty metadata returned here
  // lets the test go on after the recorded failure.
  if (branch_history.releases.empty()) {
    ADD_FAILURE() << product << "/" << branch << " is not published";
    return ReleaseMetadata();
  }
  return metadata(branch_history.releases.front().metadata, releases);
}

rapidjson::Document PublishTest::checkUpdate(const std::string& product,
                                             const std::string& version,
                                             const std::string& branch) {
  // The service must be running. The parse below copies the strings, so the document outlives the
  // answer's body.
  const HttpAnswer answer = CurlGet(
      url("/updater/check_update.json?product=" + ReleaseCatalog::ProductKey(product, branch) +
          "&version=" + version + "&branch=" + branch));
  EXPECT_EQ(answer.status, 200);
  rapidjson::Document document;
  document.Parse(answer.body.c_str());
  EXPECT_FALSE(document.HasParseError()) << answer.body;
  return document;
}

std::string Sha256sumOf(const std::string& path) {
  FILE* pipe = popen(("sha256sum '" + path + "'").c_str(), "r");
  if (!pipe)
    return std::string();
  char line[4096] = {};
  const bool read = std::fgets(line, sizeof(line), pipe) != nullptr;
  pclose(pipe);
  // sha256sum prints 64 hex digits before the file name. When it prints nothing, as for a missing
  // file, the result is empty and matches no digest.
  return read ? std::string(line).substr(0, 64) : std::string();
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

HttpAnswer FetchWith(const std::string& url,
                     const std::vector<std::string>& fields,
                     const std::string& unix_socket) {
  CurlGetOptions options;
  options.fields = fields;
  options.unix_socket = unix_socket;
  return CurlGet(url, options);
}

// True means that the frame decoded to its stated size, not that `from` was the right file;
// callers compare the digest of the result.
bool ApplyPatch(const std::string& from, const std::string& patch, std::string* result) {
  const unsigned long long size = ZSTD_getFrameContentSize(patch.data(), patch.size());
  if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN)
    return false;
  ZSTD_DCtx* context = ZSTD_createDCtx();
  result->assign(size, '\0');
  // Without the raised limit zstd refuses frames whose window exceeds its default. The prefix is
  // referenced, not copied, and holds for one frame, so `from` must stay unchanged until the
  // decompression below.
  bool applied =
      !ZSTD_isError(ZSTD_DCtx_setParameter(
          context, ZSTD_d_windowLogMax, ZSTD_dParam_getBounds(ZSTD_d_windowLogMax).upperBound)) &&
      !ZSTD_isError(ZSTD_DCtx_refPrefix(context, from.data(), from.size()));
  if (applied) {
    const size_t written =
        ZSTD_decompressDCtx(context, result->data(), result->size(), patch.data(), patch.size());
    applied = !ZSTD_isError(written) && written == size;
  }
  ZSTD_freeDCtx(context);
  return applied;
}

bool Decompress(const std::string& frame, std::string* result) {
  const unsigned long long size = ZSTD_getFrameContentSize(frame.data(), frame.size());
  if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN)
    return false;
  result->assign(size, '\0');
  const size_t written =
      ZSTD_decompress(result->data(), result->size(), frame.data(), frame.size());
  return !ZSTD_isError(written) && written == size;
}

bool AwaitPath(const std::string& path, PublishProcess& process) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!fs::exists(path)) {
    // running() reaps a child that ended early, so the caller's failure message then has its
    // complete error output.
    if (!process.running() || std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}
