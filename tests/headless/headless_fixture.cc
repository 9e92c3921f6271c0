/*
 * Gives each test a temporary installation, points the updater at a local service, runs it, and
 * compares its output and the files it leaves. A test first calls startReferenceService or
 * startCannedServer, which set the two URL members; runSetup then copies these and the other
 * members into the setup of one run, so a change to them reaches only setups made afterwards.
 * headlessRunSetup builds on runSetup, and run launches the result. The file checks all rest on
 * FilesBelow, whose relative names with forward slashes compare equal on every platform.
 */
#include "tests/headless/headless_fixture.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include <boost/filesystem/operations.hpp>

#include "platform/built_in_settings.h"
#include "platform/headless_settings.h"
#include "tests/support/temp_folder.h"

namespace fs = boost::filesystem;

namespace {

// A name a download's file could have: anything with the mark of ours, or the bare 10 letters or
// digits of the temporary files of earlier versions.
bool IsTemporaryName(const std::string& name) {
  const std::string mark = ".corvanta-download-";
  if (name.starts_with(mark))
    return true;
  // The length alone is not enough: "splash.txt" also has 10 characters, but its dot rules it out.
  // A release file with a bare name of 10 letters or digits would be taken for a leftover. The
  // cast matters because isalnum is undefined for negative char values.
  return name.size() == 10 && std::all_of(name.begin(), name.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c));
         });
}

void ExpectNoLeftovers(const fs::path& folder) {
  for (const std::string& file : FilesBelow(folder)) {
    const std::string name = fs::path(file).filename().string();
    EXPECT_FALSE(name.starts_with("test_file")) << file << " in " << folder;
    EXPECT_FALSE(IsTemporaryName(name)) << file << " in " << folder;
  }
}

}  // namespace

std::set<std::string> FilesBelow(const fs::path& folder) {
  std::set<std::string> files;
  boost::system::error_code error;
  // A folder that does not exist gives an empty set instead of an exception, so callers may pass
  // an install folder that no run has created.
  if (!fs::is_directory(folder, error))
    return files;
  // An error ends the walk quietly, and the names gathered so far are returned.
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    // symlink_status does not follow links, so a link to a folder is listed as an entry of its
    // own.
    if (!fs::is_directory(it->symlink_status()))
      files.insert(it->path().lexically_relative(folder).generic_string());
  }
  return files;
}

bool FirewallQuestionAsked() {
#if defined(_WIN32)
  return true;
#else
  return false;
#endif
}

void WriteFile(const fs::path& path, const std::string& content, bool executable) {
  fs::create_directories(path.parent_path());
  // c_str(): the system's own name (UTF-16 on Windows).
  std::ofstream file(path.c_str(), std::ios::binary);
  file << content;
  // Closing flushes the buffer, so a write that fails only then still shows in the stream state
  // tested next. The assertion leaves just this function; the calling test goes on.
  file.close();
  ASSERT_TRUE(file) << path;
  if (executable)
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exe |
                              fs::perms::others_read | fs::perms::others_exe);
}

// Creates the data home but not userFolder() inside it: a test that needs that folder beforehand
// has to make it.
HeadlessUpdateTest::HeadlessUpdateTest()
    : firewallStore_(root() / "no-firewall-service" / "firewall.json") {
  fs::create_directories(programFolder());
  fs::create_directories(dataHome());
}

// Runs after every test of the fixture, so these checks hold even for a test that makes none of
// its own.
HeadlessUpdateTest::~HeadlessUpdateTest() {
  // The build's own program folder is the one the copies must never reach.
  const fs::path buildFolder = fs::path(UPDATER_BINARY).parent_path();
  for (const std::string& file : FilesBelow(buildFolder))
    EXPECT_FALSE(file.starts_with("test_file")) << file << " in " << buildFolder;
  EXPECT_FALSE(fs::exists(buildFolder / "lib" / "Corvanta.exe"));
}

void HeadlessUpdateTest::startReferenceService() {
  startService();
  serviceUrl_ = url("");
  updateServerUrl_ = url("");
}

void HeadlessUpdateTest::addRelease(const std::string& branch,
                                    const std::map<std::string, std::string>& files,
                                    const std::string& releaseJsonMembers) {
  const std::string folder = "player-win/" + branch + "/";
  for (const auto& [name, content] : files)
    writeRelease(folder + name, content);
  // The braces are added here: kPlayerAccessModes becomes a whole JSON object. With an empty
  // string no release.json is written.
  if (!releaseJsonMembers.empty())
    writeRelease(folder + "release.json", "{" + releaseJsonMembers + "}");
}

TestHttpsServer& HeadlessUpdateTest::startCannedServer() {
  const TestCertificates& certificates = SharedTestCertificates();
  // A second call replaces the server and destroys the former one, so references returned earlier
  // must no longer be used.
  canned_ = std::make_unique<TestHttpsServer>(ReadFileText(certificates.cert),
                                              ReadFileText(certificates.key));
  TestResponse servers;
  servers.body = R"({"status":1,"response":{"servers":[")" + canned_->url("") + R"("]}})";
  canned_->setResponse("/api/v1/update_servers_list.json", servers);
  TestResponse base;
  base.body = "ok";
  canned_->setResponse("/", base);
  // Both URLs are overwritten here, so a test that wants other values must assign them after this
  // call.
  serviceUrl_ = canned_->url("");
  // Only a selected server, the canned one, can answer.
  updateServerUrl_ = "https://127.0.0.1:" + std::to_string(ClosedPort());
  return *canned_;
}

// Needs startCannedServer first, since canned_ is dereferenced. Names and digests go into the JSON
// unescaped, so they must hold no quotes or backslashes.
void HeadlessUpdateTest::setCannedFileList(const std::vector<CannedFile>& files) {
  std::string list = R"({"status":1,"response":{"update_required":true,"files":[)";
  for (size_t i = 0; i < files.size(); ++i) {
    const CannedFile& file = files[i];
    const std::string path = "/files/" + file.filename;
    // A missing file gets no response but still appears in the list, so the updater is told to
    // fetch it.
    if (!file.missing) {
      TestResponse served;
      served.body = file.served;
      canned_->setResponse(path, served);
    }
    list += std::string(i ? "," : "") + R"({"filename":")" + file.filename + R"(","md5":")" +
            file.md5 + R"(","url":")" + canned_->url(path) +
            R"(","may_be_modified":false,"may_be_removed":false,"should_be_removed":false,)"
            R"("access_mode":""})";
  }
  list += "]}}";
  TestResponse answer;
  answer.body = list;
  canned_->setResponse("/updater/check_update.json", answer);
}

HeadlessRunSetup HeadlessUpdateTest::runSetup(const std::vector<std::string>& arguments) {
  // Counted up before use, so the first run writes updater-1.log, output-1.txt and player-1.txt,
  // and later runs in the same test do not overwrite them.
  const std::string run = std::to_string(++runs_);
  HeadlessRunSetup setup;
  setup.programFolder = programFolder();
  setup.arguments = arguments;
  setup.logFile = root() / ("updater-" + run + ".log");
  setup.outputFile = root() / ("output-" + run + ".txt");
  setup.playerRecord = root() / ("player-" + run + ".txt");
  setup.outputClosed = outputClosed_;
  setup.outputTerminal = outputTerminal_;
  setup.environment = {
      std::string(platform::kServiceUrlSetting) + "=" + serviceUrl_,
      std::string(platform::kUpdateServerUrlSetting) + "=" + updateServerUrl_,
      std::string(platform::kCaFileSetting) + "=" + SharedTestCertificates().ca,
      std::string(platform::kFirewallStoreSetting) + "=" + firewallStore_.string(),
  };
#if !defined(_WIN32)
  // The runs' roaming folder; on Windows the fixture has moved it in the user's registry.
  setup.environment.push_back("XDG_DATA_HOME=" + dataHome().string());
#endif
  // The test's own variables follow the fixture's settings; headlessRunSetup appends its setting
  // after both.
  setup.environment.insert(setup.environment.end(), environment_.begin(), environment_.end());
  setup.killWhen = killWhen_;
  setup.addressSpaceKiB = addressSpaceKiB_;
  return setup;
}

HeadlessRunSetup HeadlessUpdateTest::headlessRunSetup(const std::vector<std::string>& arguments) {
  HeadlessRunSetup setup = runSetup(arguments);
  setup.environment.push_back(std::string(platform::kHeadlessSetting) + "=1");
#if !defined(_WIN32)
  // The run without a window, which needs no display: none is given. (A Windows program always
  // has a desktop; under Wine every program of the prefix shares the one on the X display.)
  setup.unset.push_back("DISPLAY");
#endif
  return setup;
}

HeadlessRun HeadlessUpdateTest::run(const std::vector<std::string>& arguments) {
  HeadlessRun result = RunHeadlessUpdater(headlessRunSetup(arguments));
  // Shown when a check fails, to tell what the updater saw.
  RecordProperty("output", testing::PrintToString(result.output));
  // A repeated RecordProperty key keeps only its last value, so with several runs in one test
  // these lines are what shows the earlier ones.
  for (const std::string& line : result.output)
    std::printf("  | %s\n", line.c_str());
  return result;
}

std::vector<std::string> HeadlessUpdateTest::playerRecord(
    const fs::path& folder,
    const std::vector<std::string>& arguments) const {
  // This form of canonical throws when the file does not exist, so the player must be installed
  // before the expected record is built.
  std::vector<std::string> record = {fs::canonical(folder / "lib" / "Corvanta.exe").string()};
  record.insert(record.end(), arguments.begin(), arguments.end());
  return record;
}

std::vector<std::string> HeadlessUpdateTest::startedPlayer(const HeadlessRun& run) const {
  if (!run.player || run.player->empty())
    return {};
  std::vector<std::string> record = *run.player;
  boost::system::error_code error;
  // Both sides of the comparison are made canonical, so links in the path cause no mismatch. If
  // the path cannot be resolved, the recorded text stays and appears in the failure.
  const fs::path program = fs::canonical(record[0], error);
  if (!error)
    record[0] = program.string();
  return record;
}

void HeadlessUpdateTest::expectInstalledExactly(const fs::path& installFolder,
                                                const std::set<std::string>& files) const {
  std::set<std::string> expected = files;
  // The lock file is expected after failed runs too: an empty `files` for userFolder() means
  // exactly .corvanta-lock.
  expected.insert(kLockFileName);
  if (installFolder == programFolder())
    expected.insert(kUpdaterFileName);
  EXPECT_EQ(FilesBelow(installFolder), expected) << installFolder;
  ExpectNoLeftovers(programFolder());
  ExpectNoLeftovers(userFolder());
}
