#ifndef SERVICE_PUBLISH_CONFIG_H_
#define SERVICE_PUBLISH_CONFIG_H_

#include <string>
#include <vector>

// The longest a signature may be made to last, in days (--expires-days).
inline constexpr int kMaxExpiresDays = 3650;

// How `corvanta-update-service publish` is run, from its command line.
struct PublishConfig {
  std::string releases;
  std::string product;
  std::string branch;
  // The release's files as they must be in the install folder, with its release.json.
  std::string from;
  // Patches are made from the files of this many earlier releases of the branch, whose objects
  // stay in the store with the current one's.
  int keep = 3;
  // zstd level of the compressed copies and of the patches.
  int level = 19;
  int patch_level = 19;
  // The largest zstd window (as its log) a patch may need; 0: the largest libzstd has.
  int patch_window_log = 0;
  // 0: one per processor.
  int jobs = 0;
  // Run through /bin/sh before the switch, with the metadata's path, the product, the branch, the
  // version and the signed metadata's path (empty when not signed) as $1 to $5; anything but exit
  // status 0 leaves the branch as it was.
  std::string before_switch;
  // Private key files (keygen's); with any, the release's metadata is signed by each of them.
  std::vector<std::string> sign_keys;
  // Days from the signing to the signature's expiry.
  int expires_days = 30;
  bool help = false;
};

// The text that `publish --help` prints.
std::string PublishUsage();

// True for a product or branch name the store can hold: one plain path part, not the store's own
// folder name.
bool IsPublishableName(const std::string& name);

// Reads the arguments that follow "publish". Options take "--name VALUE" or "--name=VALUE". False,
// with the reason in `error`, for an unknown option, a missing or malformed value, or a missing
// --releases, --product, --branch or --from (unless --help was asked for).
bool ParsePublishArguments(const std::vector<std::string>& arguments,
                           PublishConfig* config,
                           std::string* error);

#endif  // SERVICE_PUBLISH_CONFIG_H_
