#ifndef UPDATER_TASKS_SIGNED_RELEASE_CHECK_H_
#define UPDATER_TASKS_SIGNED_RELEASE_CHECK_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "release/signed_release.h"
#include "updater/state/update_list.h"

class UpdaterAPIJson;

namespace updater::tasks {

// The check a launcher with trusted release keys makes between reading a file list and using it:
// the release's signed metadata (release/signed_release.h), fetched from the URL the list names,
// must verify with a trusted key, be of the launcher's product and branch, carry a sequence number
// no lower than the highest this install folder has accepted for that branch, and not have
// expired; and the list must agree with it record by record: the same names, MD5s, flags and
// access modes, nothing the signed metadata lacks, nothing of it left out, and every size, SHA-256,
// compressed copy and patch the list gives equal to the signed one. The list's records then take
// the signed size and SHA-256, so that whatever is checked against them later is checked against
// signed digests. Without trusted keys nothing is checked.
//
// The accepted sequence numbers are kept in kAcceptedSequenceFileName in the install folder,
// replaced in one rename, and raised only once a check has passed.

inline constexpr char kAcceptedSequenceFileName[] = ".corvanta-release-sequence";

// The keys of CORVANTA_RELEASE_KEYS, or the build's when the variable is not set. nullopt (with
// the reason) when the setting names something that is not a key: the launcher then refuses every
// release rather than checking none. Any thread.
std::optional<std::vector<PublicKey>> TrustedReleaseKeys(std::string* error);

// Which rule a release failed.
enum class ReleaseRule {
  kPassed,
  kNoUsableKeys,
  kMissingSignature,
  kMalformed,
  kUnknownKey,
  kBadSignature,
  kOtherRelease,
  kOlderSequence,
  kExpired,
  kListDiffers,
};
// The rule's name in log records ("bad signature", "older sequence", ...).
const char* ReleaseRuleName(ReleaseRule rule);

// The check of an opened signed release against the launcher's own product and branch, the
// highest sequence accepted (0: none), the time now (seconds since 1970 UTC) and `list`, whose
// records it then fills from the signed metadata. `detail` says more for a log record. Any thread.
ReleaseRule CheckSignedRelease(const SignedRelease& release,
                               const std::string& product,
                               const std::string& branch,
                               uint64_t accepted_sequence,
                               int64_t now,
                               states::UpdateList* list,
                               std::string* detail);

// The highest sequence accepted in `folder` for `product` on `branch`; 0 when none was, or when
// the record cannot be read (logged). Any thread; the caller holds the install folder's claim.
uint64_t ReadAcceptedSequence(const boost::filesystem::path& folder,
                              const std::string& product,
                              const std::string& branch);
// Records `sequence` as accepted for `product` on `branch`, keeping the other branches' numbers.
// False, with the reason, when the record cannot be replaced.
bool WriteAcceptedSequence(const boost::filesystem::path& folder,
                           const std::string& product,
                           const std::string& branch,
                           uint64_t sequence,
                           std::string* error);

// What the version check does with the list it read.
enum class SignedListVerdict {
  kUse,          // no keys, or the list passed: use it
  kUnavailable,  // the signed metadata could not be fetched: another attempt may get it
  kRefused,      // a rule failed (logged): the list must not be used
};

// The whole check of `list` as the version check makes it, with `client` to fetch the signed
// metadata (capped as every document is), logging the rule that failed. Runs on the task's worker.
// A list that passes is replaced by one whose records carry the signed sizes and SHA-256s.
SignedListVerdict CheckListAgainstSignedRelease(UpdaterAPIJson& client,
                                                const std::string& product,
                                                const std::string& branch,
                                                const boost::filesystem::path& install_folder,
                                                states::PackedUpdateList* list);

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_SIGNED_RELEASE_CHECK_H_
