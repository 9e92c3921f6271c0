#ifndef TESTS_SERVICE_PUBLISH_FIXTURE_H_
#define TESTS_SERVICE_PUBLISH_FIXTURE_H_

#include <map>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <sys/types.h>

#include "release/release_metadata.h"
#include "service/branch_history.h"
#include "tests/support/service_harness.h"

// A run of `corvanta-update-service publish` (or of another of its commands), as the operator
// starts it: in a process group of its own, so that a test can end it together with the
// --before-switch command it runs.
class PublishProcess {
 public:
  explicit PublishProcess(const std::vector<std::string>& arguments,
                          const std::string& command = "publish");
  ~PublishProcess();

  PublishProcess(const PublishProcess&) = delete;
  PublishProcess& operator=(const PublishProcess&) = delete;

  // Waits for the end; the exit status, or -1 when it did not exit normally.
  int wait();
  // SIGKILL to the whole group, then waits.
  void kill();
  void signal(int number);
  bool running();

  // What it printed, complete once it has ended.
  std::string out();
  std::string err();

 private:
  pid_t pid_ = -1;
  std::string out_path_;
  std::string err_path_;
  int status_ = -1;
};

// The releases the publish tests publish: a few MB of pseudo-random bytes changed a little from
// one version to the next, a compressible text, an unchanged file, an empty one, one that
// disappears, and release.json with flags and modes. Version 1 to 5 differ each from the one
// before.
struct SampleRelease {
  // name -> content, release.json left out.
  std::map<std::string, std::string> files;
  std::string manifest;
};
SampleRelease MakeSampleRelease(int version);

// The service's releases folder with the publish command at hand.
class PublishTest : public ServiceTest {
 protected:
  // Writes version `version` of the sample into a folder of its own and gives the folder.
  std::string writeSample(int version);
  // Runs the publish command to its end over releasesRoot() (unless `releases` is given).
  int publish(const std::string& folder,
              const std::string& product,
              const std::string& branch,
              const std::vector<std::string>& extra = {},
              std::string* out = nullptr,
              std::string* err = nullptr,
              const std::string& releases = "");
  std::vector<std::string> publishArguments(const std::string& folder,
                                            const std::string& product,
                                            const std::string& branch,
                                            const std::vector<std::string>& extra,
                                            const std::string& releases = "") const;

  BranchHistory history(const std::string& product,
                        const std::string& branch,
                        const std::string& releases = "") const;
  std::string storePath(const std::string& sha256, const std::string& releases = "") const;
  std::string metadataBytes(const std::string& sha256, const std::string& releases = "") const;
  ReleaseMetadata metadata(const std::string& sha256, const std::string& releases = "") const;
  // The metadata of the release the branch serves.
  ReleaseMetadata current(const std::string& product,
                          const std::string& branch,
                          const std::string& releases = "") const;

  // The file list the service answers (product, version and branch as the launcher sends them).
  rapidjson::Document checkUpdate(const std::string& product,
                                  const std::string& version,
                                  const std::string& branch);
};

// The digests of a file as sha256sum and md5sum print them.
std::string Sha256sumOf(const std::string& path);

// The bytes of a file.
std::string FileBytes(const std::string& path);

// A GET through libcurl with extra request fields; over HTTPS trusting the test CA, or plain HTTP
// through the Unix socket `unix_socket`.
HttpAnswer FetchWith(const std::string& url,
                     const std::vector<std::string>& fields,
                     const std::string& unix_socket = "");

// The file `patch` applied to `from` with zstd (the frame's window allowed whatever its size).
bool ApplyPatch(const std::string& from, const std::string& patch, std::string* result);
// One zstd frame decoded.
bool Decompress(const std::string& frame, std::string* result);

// Waits, at most 120 s, for `path` to exist while `process` runs; false when it does not come.
bool AwaitPath(const std::string& path, PublishProcess& process);

#endif  // TESTS_SERVICE_PUBLISH_FIXTURE_H_
