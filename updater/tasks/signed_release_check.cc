/*
 * Decides whether a fetched file list may be used, by holding it against release metadata signed
 * for the launcher's product and branch. CheckListAgainstSignedRelease drives the work: it loads
 * the keys, fetches and opens the envelope, reads the accepted sequence, unpacks the list into
 * plain records and hands both sides to CheckSignedRelease. Identity, sequence and expiry are
 * tested before MatchList compares the records and fills in signed values. The caller's list is
 * replaced only after a pass, and a higher sequence is recorded last. That number, kept per
 * product and branch in a small JSON file, is the state that links one run to the next.
 */
#include "updater/tasks/signed_release_check.h"

#include <ctime>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <boost/filesystem/operations.hpp>

#include "diagnostics/log_record.h"
#include "net/updater_api_json.h"
#include "platform/built_in_settings.h"
#include "platform/file_io.h"
#include "platform/path_text.h"
#include "platform/settings.h"

namespace updater::tasks {

namespace {

namespace fs = boost::filesystem;

constexpr char kLogName[] = "SignedReleaseCheck";
// 1,048,576 bytes. It bounds the buffer ReadSequences allocates; a file of exactly this size is
// still read, a larger one counts as unreadable.
constexpr size_t kMaxSequenceFileBytes = 1 << 20;

// The records of the sequence file: (product, branch) -> sequence.
using Sequences = std::map<std::pair<std::string, std::string>, uint64_t>;

// {"sequences":[{"product":"player-win","branch":"release","sequence":7},...]}
bool ParseSequences(const std::string& text, Sequences* sequences) {
  rapidjson::Document document;
  document.Parse(text.data(), text.size());
  // Each member is looked up with HasMember before it is indexed, because rapidjson's operator[]
  // requires the member to exist.
  if (document.HasParseError() || !document.IsObject() || !document.HasMember("sequences") ||
      !document["sequences"].IsArray()) {
    return false;
  }
  for (const rapidjson::Value& item : document["sequences"].GetArray()) {
    // One bad record fails the whole text. IsUint64 turns down negative and fractional numbers, so
    // a sequence of -1 or 7.5 is an error rather than a converted value. When a pair appears
    // twice, the later record wins.
    if (!item.IsObject() || !item.HasMember("product") || !item["product"].IsString() ||
        !item.HasMember("branch") || !item["branch"].IsString() || !item.HasMember("sequence") ||
        !item["sequence"].IsUint64()) {
      return false;
    }
    (*sequences)[{item["product"].GetString(), item["branch"].GetString()}] =
        item["sequence"].GetUint64();
  }
  return true;
}

// Writes the form ParseSequences reads. The map is ordered by product, then branch, so the same
// records give the same text; an empty map gives an empty array, which parses back to no records.
std::string WriteSequences(const Sequences& sequences) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("sequences");
  writer.StartArray();
  for (const auto& [key, sequence] : sequences) {
    writer.StartObject();
    writer.Key("product");
    writer.String(key.first.data(), static_cast<rapidjson::SizeType>(key.first.size()));
    writer.Key("branch");
    writer.String(key.second.data(), static_cast<rapidjson::SizeType>(key.second.size()));
    writer.Key("sequence");
    writer.Uint64(sequence);
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

// The file's records; false when it is there but cannot be read as such. No file: none.
bool ReadSequences(const fs::path& folder, Sequences* sequences, std::string* error) {
  const fs::path path = folder / kAcceptedSequenceFileName;
  platform::FileOpenOptions options;
  options.refuseLinks = true;
  options.nonBlocking = true;
  platform::FileOpenError open_error;
  platform::File file = platform::OpenFile(path, options, &open_error);
  if (!file.isOpen()) {
    boost::system::error_code ec;
    // Tells a missing file, normal before the first accepted release, from one that is there but
    // cannot be opened. symlink_status does not follow links, so a link with no target still
    // counts as present and is reported as an error.
    if (!fs::exists(fs::symlink_status(path, ec)))
      return true;
    *error = open_error.text;
    return false;
  }
  platform::FileInfo info;
  // Type and size are taken from the open file, not from its path, so they describe the very file
  // that is read below. The size test must come before the buffer is allocated from it.
  if (!file.info(&info) || !info.regular || info.size > kMaxSequenceFileBytes) {
    *error = "not a regular file of its size";
    return false;
  }
  std::string text(static_cast<size_t>(info.size), '\0');
  size_t got = 0;
  // A read may return fewer bytes than asked for, so it is repeated until the size is reached, the
  // file ends (0) or an error occurs (negative). The text is then cut to what arrived, without
  // trailing zero bytes, and ParseSequences judges it.
  while (got < text.size()) {
    const int64_t read = file.read(text.data() + got, text.size() - got);
    if (read <= 0)
      break;
    got += static_cast<size_t>(read);
  }
  text.resize(got);
  if (!ParseSequences(text, sequences)) {
    *error = "not a record of accepted sequence numbers";
    return false;
  }
  return true;
}

// Where a list record and the signed metadata disagree, for the log record.
std::string Differs(const std::string& name, const char* what) {
  return name + ": the list's " + what + " is not the signed one";
}

// The listed URL takes no part: an object is identified by its size and SHA-256, which
// SuperDownloadFileTask::fetchObject also checks after the transfer. Digests are compared as text,
// so letter case counts.
bool SameObject(const states::DeltaObject& listed, const StoredObject& signed_object) {
  return listed.size == signed_object.size && listed.sha256 == signed_object.sha256;
}

// Stops at the first difference and names it in `detail`. MD5, flags and access mode must be
// equal, while size, SHA-256, compressed copy and patches may be absent from the list but not
// different. The record is changed only once everything has matched.
bool MatchFile(const ReleaseFile& signed_file,
               states::UpdateFileRecord* record,
               std::string* detail) {
  const std::string& name = signed_file.name;
  if (record->md5 != signed_file.md5) {
    *detail = Differs(name, "md5");
    return false;
  }
  if (record->mayBeModified != signed_file.may_be_modified ||
      record->mayBeRemoved != signed_file.may_be_removed) {
    *detail = Differs(name, "flags");
    return false;
  }
  if (record->accessMode != signed_file.access_mode) {
    *detail = Differs(name, "access mode");
    return false;
  }
  states::FileDelta& delta = record->delta;
  // With a signed size of 500, a list that gives no size passes and receives 500 below; one that
  // gives 400 is refused.
  if ((delta.size && *delta.size != signed_file.size) ||
      (!delta.sha256.empty() && delta.sha256 != signed_file.sha256)) {
    *detail = Differs(name, "size or sha256");
    return false;
  }
  // Works in one direction: a list may leave out a signed compressed copy, which only costs a way
  // to download, but may not offer one that the metadata lacks.
  if (delta.compressed &&
      (!signed_file.compressed || !SameObject(*delta.compressed, *signed_file.compressed))) {
    *detail = Differs(name, "compressed copy");
    return false;
  }
  // Each listed patch needs a signed one with the same source MD5 and the same object; a matching
  // source alone is not enough. Signed patches missing from the list are no error, so an empty
  // patch list passes.
  for (const states::DeltaPatch& patch : delta.patches) {
    bool found = false;
    for (const FilePatch& signed_patch : signed_file.patches) {
      if (signed_patch.from_md5 == patch.fromMd5 && SameObject(patch.object, signed_patch.object))
        found = true;
    }
    if (!found) {
      *detail = name + ": the list's patch from " + patch.fromMd5 + " is not a signed one";
      return false;
    }
  }
  // From here on the file's size and SHA-256 are the signed ones, whatever the list gave.
  delta.size = signed_file.size;
  delta.sha256 = signed_file.sha256;
  return true;
}

// Compares in both directions: each list record must have a signed counterpart, then each signed
// name must have been seen in the list. Records are filled in as they match, so after a false
// return some may already carry signed values and the list should be dropped.
bool MatchList(const ReleaseMetadata& metadata, states::UpdateList* list, std::string* detail) {
  std::map<std::string, const ReleaseFile*> files;
  for (const ReleaseFile& file : metadata.files)
    files.emplace(file.name, &file);
  std::map<std::string, const RemovedFile*> removed;
  for (const RemovedFile& file : metadata.removed)
    removed.emplace(file.name, &file);
  std::set<std::string> seen;
  for (states::UpdateFileRecord& record : list->files) {
    // The passes at the end only ask whether a name occurred, so a repeat has to be caught here.
    // It also stops one name from being listed both as a file and as a removal.
    if (!seen.insert(record.filename).second) {
      *detail = record.filename + ": listed twice";
      return false;
    }
    // Removals are looked up among the signed removals only, so a name signed as a file cannot be
    // turned into a deletion. Just the flags are compared, as there is no content to match.
    if (record.shouldBeRemoved) {
      const auto found = removed.find(record.filename);
      if (found == removed.end()) {
        *detail = record.filename + ": listed for removal, which the signed metadata does not ask";
        return false;
      }
      if (record.mayBeModified != found->second->may_be_modified ||
          record.mayBeRemoved != found->second->may_be_removed) {
        *detail = Differs(record.filename, "flags");
        return false;
      }
      continue;
    }
    const auto found = files.find(record.filename);
    if (found == files.end()) {
      *detail = record.filename + ": listed, but not a file of the signed metadata";
      return false;
    }
    if (!MatchFile(*found->second, &record, detail))
      return false;
  }
  // If the metadata signs files a and b and the list holds only a, the loop above finds nothing
  // wrong; this one refuses the list and names b.
  for (const ReleaseFile& file : metadata.files) {
    if (!seen.count(file.name)) {
      *detail = file.name + ": a file of the signed metadata that the list leaves out";
      return false;
    }
  }
  for (const RemovedFile& file : metadata.removed) {
    if (!seen.count(file.name)) {
      *detail = file.name + ": a removal of the signed metadata that the list leaves out";
      return false;
    }
  }
  return true;
}

ReleaseRule RuleOf(EnvelopeCheck check) {
  switch (check) {
    case EnvelopeCheck::kValid:
      return ReleaseRule::kPassed;
    case EnvelopeCheck::kMalformed:
      return ReleaseRule::kMalformed;
    case EnvelopeCheck::kMissingSignature:
      return ReleaseRule::kMissingSignature;
    case EnvelopeCheck::kUnknownKey:
      return ReleaseRule::kUnknownKey;
    case EnvelopeCheck::kBadSignature:
      return ReleaseRule::kBadSignature;
  }
  // A value outside the enumerators ends as a refusal, not as a pass.
  return ReleaseRule::kMalformed;
}

// Used for the refusals of CheckListAgainstSignedRelease, so they share one log form. A failed
// fetch is logged separately, since no rule was broken.
void LogRefusal(const std::string& product,
                const std::string& branch,
                ReleaseRule rule,
                const std::string& detail) {
  LOG_ERROR(kLogName) << "the release of " << product << "/" << branch
                      << " is refused: " << ReleaseRuleName(rule) << ": " << detail;
}

}  // namespace

// An empty vector and nullopt mean different things to the caller: empty turns the check off,
// nullopt refuses the release. Keep them apart when changing this.
std::optional<std::vector<PublicKey>> TrustedReleaseKeys(std::string* error) {
  std::vector<PublicKey> keys;
  if (!ParsePublicKeyList(
          platform::Setting(platform::kReleaseKeysSetting, platform::kBuiltInReleaseKeys), &keys,
          error)) {
    return std::nullopt;
  }
  return keys;
}

const char* ReleaseRuleName(ReleaseRule rule) {
  switch (rule) {
    case ReleaseRule::kPassed:
      return "passed";
    case ReleaseRule::kNoUsableKeys:
      return "no usable trusted keys";
    case ReleaseRule::kMissingSignature:
      return "missing signature";
    case ReleaseRule::kMalformed:
      return "malformed signed metadata";
    case ReleaseRule::kUnknownKey:
      return "unknown key";
    case ReleaseRule::kBadSignature:
      return "bad signature";
    case ReleaseRule::kOtherRelease:
      return "another product or branch";
    case ReleaseRule::kOlderSequence:
      return "older sequence";
    case ReleaseRule::kExpired:
      return "expired";
    case ReleaseRule::kListDiffers:
      return "list differs from the signed metadata";
  }
  return "unknown rule";
}

// Expects a release that OpenSignedRelease has already accepted; no signature is verified here.
// Product and branch come first because sequences are counted per branch and say nothing across
// branches. MatchList comes last because it writes to `list`, which the earlier refusals leave
// untouched.
ReleaseRule CheckSignedRelease(const SignedRelease& release,
                               const std::string& product,
                               const std::string& branch,
                               uint64_t accepted_sequence,
                               int64_t now,
                               states::UpdateList* list,
                               std::string* detail) {
  const ReleaseStatement& statement = release.statement;
  if (statement.product != product || statement.branch != branch) {
    *detail = "signed for " + statement.product + "/" + statement.branch;
    return ReleaseRule::kOtherRelease;
  }
  // An equal sequence passes, so the release already accepted can be checked again on later runs.
  // With 7 accepted, 6 is refused while 7 and 8 go on.
  if (statement.sequence < accepted_sequence) {
    *detail = "sequence " + std::to_string(statement.sequence) + ", lower than " +
              std::to_string(accepted_sequence) + " accepted before";
    return ReleaseRule::kOlderSequence;
  }
  // The expiry second itself is already too late: with expires_at 1000, a `now` of 999 passes and
  // 1000 does not.
  if (now >= statement.expires_at) {
    *detail = "expired at " + std::to_string(statement.expires_at) + " (now " +
              std::to_string(now) + ", seconds since 1970 UTC)";
    return ReleaseRule::kExpired;
  }
  if (!MatchList(release.metadata, list, detail))
    return ReleaseRule::kListDiffers;
  return ReleaseRule::kPassed;
}

uint64_t ReadAcceptedSequence(const fs::path& folder,
                              const std::string& product,
                              const std::string& branch) {
  Sequences sequences;
  std::string error;
  if (!ReadSequences(folder, &sequences, &error)) {
    LOG_WARNING(kLogName) << platform::PathText(folder / kAcceptedSequenceFileName) << ": " << error
                          << "; taken as no sequence accepted";
    return 0;
  }
  const auto found = sequences.find({product, branch});
  // Sequences are unsigned, so 0 for an unknown pair lets a branch's first release through the
  // comparison in CheckSignedRelease.
  return found == sequences.end() ? 0 : found->second;
}

// Reads all records, changes one and writes the whole file again, without a lock of its own; the
// claim on the install folder keeps other runs out. The number is stored as given, so the caller
// must make sure it is higher than the old one.
bool WriteAcceptedSequence(const fs::path& folder,
                           const std::string& product,
                           const std::string& branch,
                           uint64_t sequence,
                           std::string* error) {
  // An empty `error` is what marks success further down, so text left from an earlier call has to
  // go first.
  error->clear();
  Sequences sequences;
  std::string ignored;
  // A record that cannot be read is replaced by one that holds this branch only.
  ReadSequences(folder, &sequences, &ignored);
  sequences[{product, branch}] = sequence;
  const std::string text = WriteSequences(sequences);
  const fs::path path = folder / kAcceptedSequenceFileName;
  // The temporary file sits beside the record so that the rename stays within one file system. One
  // left by an interrupted run is simply truncated and reused.
  const fs::path temp = folder / (std::string(kAcceptedSequenceFileName) + ".new");
  platform::FileOpenOptions options;
  options.access = platform::FileAccess::kWrite;
  options.creation = platform::FileCreation::kCreateOrTruncate;
  options.refuseLinks = true;
  options.nonBlocking = true;
  // The file is renamed below while it is still open.
  options.movable = true;
  platform::FileOpenError open_error;
  platform::File file = platform::OpenFile(temp, options, &open_error);
  if (!file.isOpen()) {
    *error = open_error.text;
    return false;
  }
  boost::system::error_code ec;
  if (!file.writeAll(text.data(), text.size())) {
    *error = platform::LastFileErrorText();
  } else {
    // Reached only after a complete write, so a failed one leaves the previous record in place.
    platform::MoveOpenFile(file, temp, path, &ec);
    if (ec)
      *error = ec.message();
  }
  // Closing can bring up a write error that was not reported earlier, so its result counts too.
  const bool closed = file.close();
  if (!error->empty() || !closed) {
    fs::remove(temp, ec);
    if (error->empty())
      *error = "the record was not written whole";
    return false;
  }
  return true;
}

SignedListVerdict CheckListAgainstSignedRelease(UpdaterAPIJson& client,
                                                const std::string& product,
                                                const std::string& branch,
                                                const fs::path& install_folder,
                                                states::PackedUpdateList* packed) {
  std::string error;
  const std::optional<std::vector<PublicKey>> keys = TrustedReleaseKeys(&error);
  if (!keys) {
    LogRefusal(product, branch, ReleaseRule::kNoUsableKeys,
               std::string(platform::kReleaseKeysSetting) + ": " + error);
    return SignedListVerdict::kRefused;
  }
  // No keys are configured: the list is used as it came, and no metadata is requested.
  if (keys->empty())
    return SignedListVerdict::kUse;
  // Once keys are configured, a list without a metadata URL is refused rather than treated as an
  // unsigned release.
  if (packed->signedMetadataUrl.empty()) {
    LogRefusal(product, branch, ReleaseRule::kMissingSignature,
               "the file list names no signed metadata");
    return SignedListVerdict::kRefused;
  }
  if (!client.requestGET(packed->signedMetadataUrl)) {
    LOG_INFO(kLogName) << "the signed metadata could not be fetched: HTTP status "
                       << client.lastHttpCode();
    return SignedListVerdict::kUnavailable;
  }
  // A view into the client's response buffer, not a copy: it must be opened before the client
  // makes another request.
  const std::string_view envelope(reinterpret_cast<const char*>(client.response()),
                                  client.responseSize());
  SignedRelease release;
  std::string detail;
  const EnvelopeCheck opened = OpenSignedRelease(envelope, *keys, &release, &detail);
  if (opened != EnvelopeCheck::kValid) {
    LogRefusal(product, branch, RuleOf(opened), detail);
    return SignedListVerdict::kRefused;
  }
  const uint64_t accepted = ReadAcceptedSequence(install_folder, product, branch);
  // The records, one by one, to take the signed sizes and digests; then packed again. A signed
  // release is at most as long as its metadata's document limit allows.
  states::UpdateList list;
  // The packed list is shared as const, so its records are copied out into a list that MatchList
  // can change.
  list.updateRequired = packed->updateRequired;
  list.signedMetadataUrl = packed->signedMetadataUrl;
  list.files.reserve(packed->files->size());
  for (size_t i = 0; i < packed->files->size(); ++i)
    list.files.push_back(packed->files->record(i));
  const ReleaseRule rule = CheckSignedRelease(
      release, product, branch, accepted, static_cast<int64_t>(std::time(nullptr)), &list, &detail);
  if (rule != ReleaseRule::kPassed) {
    LogRefusal(product, branch, rule, detail);
    return SignedListVerdict::kRefused;
  }
  // A new packed list is made from the filled records and the pointer swapped; whoever still holds
  // the old list sees no change.
  packed->files = std::make_shared<const states::PackedFileList>(list.files);
  LOG_INFO(kLogName) << "the release of " << product << "/" << branch << " version "
                     << release.statement.version << " is signed by key " << release.key_id
                     << ", sequence " << release.statement.sequence << ", expiring at "
                     << release.statement.expires_at;
  // An equal sequence needs no rewrite. The number is raised only here, after every rule has
  // passed, so a refused release cannot block later ones.
  if (release.statement.sequence > accepted &&
      !WriteAcceptedSequence(install_folder, product, branch, release.statement.sequence, &error)) {
    // The release has already passed, so a failed write does not refuse it; the next run compares
    // against the old number.
    LOG_WARNING(kLogName) << platform::PathText(install_folder / kAcceptedSequenceFileName)
                          << ": the accepted sequence could not be recorded: " << error;
  }
  return SignedListVerdict::kUse;
}

}  // namespace updater::tasks
