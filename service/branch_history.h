#ifndef SERVICE_BRANCH_HISTORY_H_
#define SERVICE_BRANCH_HISTORY_H_

#include <string>
#include <string_view>
#include <vector>

// Which releases a published branch has had, newest first: the first is the one the branch serves,
// the others are the earlier ones whose store objects are kept (and that patches are made from).
// Kept in the store as <releases>/.store/branches/<product>/<branch>.json,
//   {"releases":[{"version":"1.4.0","metadata":"<sha256>","signed":"<sha256>"},
//                {"version":"1.3.0",...}],"sequence":7}
// and replaced as a whole by a rename, which is what switches the branch (or, for a release signed
// again, its signed metadata). "signed" and "sequence" are there once the branch has been signed.
struct BranchRelease {
  std::string version;
  // The SHA-256 of the release's metadata, the name of its store object.
  std::string metadata;
  // The SHA-256 of the release's signed metadata (release/signed_release.h), the name of its store
  // object; empty when the release was published without a signing key.
  std::string signed_metadata;

  bool operator==(const BranchRelease&) const = default;
};

struct BranchHistory {
  std::vector<BranchRelease> releases;
  // The sequence number of the branch's latest signing; 0 when it was never signed. Every signing
  // of the branch (a publish with a key, a re-signing) takes the next one.
  uint64_t sequence = 0;
};

// The file of a branch, relative to the releases folder. The product and the branch must be plain
// names (one path part each).
std::string BranchHistoryPath(std::string_view product, std::string_view branch);

// False, with the reason in `error`, for text that is not such a document, an empty list, or a
// metadata or signed digest that is not lower-case SHA-256 hex.
bool ParseBranchHistory(std::string_view text, BranchHistory* history, std::string* error);
std::string WriteBranchHistory(const BranchHistory& history);

#endif  // SERVICE_BRANCH_HISTORY_H_
