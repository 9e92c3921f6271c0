/*
 * Carries out two commands for release signing keys, each turning its arguments into a process
 * exit status. Both collect options through a callback given to the shared parser, and answer bad
 * arguments with status 2 and the usage text on standard error. One makes a key pair, stores the
 * private half and prints the public half. The other loads keys, opens the store, locks the
 * branch, reads its history, signs the first release again and switches the branch, in that order.
 */
#include "service/signing_commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "service/command_options.h"
#include "service/publish_config.h"
#include "service/release_signing.h"
#include "service/release_store.h"

namespace {

const char kKeygenUsage[] =
    "usage: corvanta-update-service keygen --out FILE\n"
    "\n"
    "Makes an Ed25519 key pair for signing releases: writes the private key to FILE, a new file\n"
    "readable by its owner only (an existing FILE is never replaced), and prints the public key,\n"
    "as the launcher's CORVANTA_RELEASE_KEYS build setting takes it. Keep FILE off the service's\n"
    "host: publish and resign read it, the service never does.\n"
    "\n"
    "exit status: 0 made, 1 failed, 2 bad arguments\n";

const char kResignUsage[] =
    "usage: corvanta-update-service resign --releases DIR --product NAME --branch NAME\n"
    "                                     --sign-key FILE [--sign-key FILE...] [--expires-days N]\n"
    "\n"
    "Signs the release that the published branch serves again, with the branch's next sequence\n"
    "number and an expiry N days from now (default 30), and switches the branch to the new\n"
    "signed metadata in one step; the release itself is not published again. Run it before the\n"
    "signature expires (launchers with trusted keys refuse an expired one), and to sign with a\n"
    "new key.\n"
    "\n"
    "exit status: 0 signed, 1 failed, 2 bad arguments, 3 another publish or re-signing of the\n"
    "branch is running\n";

bool WriteNewPrivateFile(const std::string& path, const std::string& bytes, std::string* error) {
  // O_EXCL: never over an existing file (nor through a link), and the mode is set at creation, so
  // the key is never readable by others, not even for a moment.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // Leaves before the unlink further down, so a file that already stood at this path is not
  // removed.
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno) +
             (errno == EEXIST ? " (an existing key file is never replaced)" : "");
    return false;
  }
  // A write that takes fewer bytes than asked counts as a failure, and fsync runs only after a
  // full one.
  const bool written =
      ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
      ::fsync(fd) == 0;
  const int write_errno = errno;
  // close stands first in the condition, so the descriptor is closed even after a failed write.
  // Removing the partial file frees the path, which O_EXCL would otherwise refuse on the next run.
  if (::close(fd) != 0 || !written) {
    ::unlink(path.c_str());
    *error = path + ": " + std::strerror(written ? errno : write_errno);
    return false;
  }
  return true;
}

}  // namespace

int RunKeygenCommand(const std::vector<std::string>& arguments) {
  bool help = false;
  std::string out;
  std::string error;
  const auto take = [&out](const std::string& name, const std::string& value) {
    if (name != "out")
      return OptionUse::kUnknown;
    out = value;
    return value.empty() ? OptionUse::kBadValue : OptionUse::kTaken;
  };
  if (!ParseCommandOptions(arguments, &help, take, &error) ||
      (!help && !CheckRequiredOptions({{"out", &out}}, &error))) {
    std::fprintf(stderr, "corvanta-update-service keygen: %s\n\n%s", error.c_str(), kKeygenUsage);
    return 2;
  }
  if (help) {
    std::fputs(kKeygenUsage, stdout);
    return 0;
  }
  SigningKey key;
  std::string pem;
  // The && keeps the file from being created when no key could be made. A key that cannot be
  // stored ends in status 1 before its public half is printed.
  const bool made = SigningKey::Make(&key, &pem, &error) && WriteNewPrivateFile(out, pem, &error);
  std::fill(pem.begin(), pem.end(), '\0');
  if (!made) {
    std::fprintf(stderr, "corvanta-update-service keygen: %s\n", error.c_str());
    return 1;
  }
  // Standard output carries the public key alone, so that it can be captured by redirection; the
  // notice goes to standard error.
  std::printf("%s\n", PublicKeyText(key.publicKey()).c_str());
  std::fprintf(stderr, "corvanta-update-service keygen: key %s; the private key is in %s\n",
               key.publicKey().id.c_str(), out.c_str());
  return 0;
}

int RunResignCommand(const std::vector<std::string>& arguments) {
  bool help = false;
  std::string releases;
  std::string product;
  std::string branch;
  std::vector<std::string> key_files;
  int expires_days = 30;
  std::string error;
  const auto take = [&](const std::string& name, const std::string& value) {
    bool valid = true;
    if (name == "releases") {
      releases = value;
      valid = !value.empty();
    } else if (name == "product") {
      product = value;
      valid = IsPublishableName(value);
    } else if (name == "branch") {
      branch = value;
      valid = IsPublishableName(value);
    } else if (name == "sign-key") {
      key_files.push_back(value);
      valid = !value.empty();
    } else if (name == "expires-days") {
      valid = ParseIntOption(value, 1, kMaxExpiresDays, &expires_days);
    } else {
      return OptionUse::kUnknown;
    }
    return valid ? OptionUse::kTaken : OptionUse::kBadValue;
  };
  bool parsed = ParseCommandOptions(arguments, &help, take, &error);
  if (parsed && !help) {
    // The required-option check takes single strings, so the first key file stands for the whole
    // list, and an empty string for no key at all.
    const std::string any_key = key_files.empty() ? std::string() : key_files.front();
    parsed = CheckRequiredOptions({{"releases", &releases},
                                   {"product", &product},
                                   {"branch", &branch},
                                   {"sign-key", &any_key}},
                                  &error);
  }
  if (!parsed) {
    std::fprintf(stderr, "corvanta-update-service resign: %s\n\n%s", error.c_str(), kResignUsage);
    return 2;
  }
  if (help) {
    std::fputs(kResignUsage, stdout);
    return 0;
  }
  const auto fail = [](const std::string& why, int status) {
    std::fprintf(stderr, "corvanta-update-service resign: %s\n", why.c_str());
    return status;
  };
  std::vector<SigningKey> keys;
  // Keys are read before the store is opened, so a failure here ends the command before the branch
  // is locked.
  if (!ReadSigningKeyFiles(key_files, &keys, &error))
    return fail(error, 1);
  ReleaseStore store(releases);
  if (!store.open(&error))
    return fail(error, 1);
  // The lock comes before the history is read, because the next sequence number is worked out from
  // that history. A busy branch has its own status, 3, so a caller can tell it from a failure, 1.
  switch (store.lockBranch(product, branch, &error)) {
    case ReleaseStore::Lock::kTaken:
      break;
    case ReleaseStore::Lock::kBusy:
      return fail(error, 3);
    case ReleaseStore::Lock::kFailed:
      return fail(error, 1);
  }
  BranchHistory history;
  if (!store.readHistory(product, branch, &history, &error))
    return fail(error, 1);
  // Signing below takes releases[0], so an empty history has to end here.
  if (history.releases.empty())
    return fail(product + "/" + branch + " has never been published", 1);
  // In this copy only the first release's signed metadata and the sequence change; other releases
  // are handed back as they were read.
  BranchHistory next = history;
  ReleaseStatement statement;
  // The || and the comma operator fix the order: sign, record the sequence, switch. With a stored
  // sequence of 7, signing is asked for 8, and next.sequence is then taken from the statement. A
  // failed signing skips the switch.
  if (!SignStoredRelease(store, keys, history.releases[0], history.sequence + 1, expires_days,
                         &next.releases[0].signed_metadata, &statement, &error) ||
      (next.sequence = statement.sequence, !store.switchBranch(product, branch, next, &error))) {
    return fail(error, 1);
  }
  std::printf(
      "resign: %s/%s version %s signed again with sequence %llu, expires %s (signed metadata "
      "%s)\n",
      product.c_str(), branch.c_str(), statement.version.c_str(),
      static_cast<unsigned long long>(statement.sequence), UtcText(statement.expires_at).c_str(),
      next.releases[0].signed_metadata.c_str());
  bool collected = false;
  ReleaseStore::GarbageReport garbage;
  // The branch has already been switched by now, so a failed clean-up is only printed and the
  // status stays 0.
  if (!store.finishAndCollectGarbage(&collected, &garbage, &error))
    std::printf("resign: unused objects were left in the store: %s\n", error.c_str());
  return 0;
}
