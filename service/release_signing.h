#ifndef SERVICE_RELEASE_SIGNING_H_
#define SERVICE_RELEASE_SIGNING_H_

#include <cstdint>
#include <string>
#include <vector>

#include "release/signed_release.h"
#include "service/release_store.h"

// The publisher's side of signed releases: the private keys read from the operator's files, and a
// release's signed metadata made and stored as a store object. The service itself never reads a
// private key; it serves the stored signed metadata as it serves any other object.

// Reads each private key file (the PEM that `keygen` writes). False, with the file and the reason
// in `error`, at the first one that cannot be read or is no Ed25519 key.
bool ReadSigningKeyFiles(const std::vector<std::string>& paths,
                         std::vector<SigningKey>* keys,
                         std::string* error);

// Signs `release` of the branch (its metadata object must be in `store`) with `keys`, with
// `sequence`, signed now and expiring `expires_days` days from now, and stores the envelope as an
// object. Gives the object's SHA-256 and the statement signed. False, with the reason, when the
// metadata cannot be read or the envelope not stored. Called by the store's locking thread.
bool SignStoredRelease(ReleaseStore& store,
                       const std::vector<SigningKey>& keys,
                       const BranchRelease& release,
                       uint64_t sequence,
                       int expires_days,
                       std::string* signed_sha256,
                       ReleaseStatement* statement,
                       std::string* error);

// The statement's times as UTC text ("2027-01-04 03:00:00 UTC"), for what the commands print.
std::string UtcText(int64_t seconds);

#endif  // SERVICE_RELEASE_SIGNING_H_
