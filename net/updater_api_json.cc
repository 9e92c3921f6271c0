#include "net/updater_api_json.h"

#include <curl/curl.h>

#include <set>
#include <utility>

#include "diagnostics/clock.h"
#include "diagnostics/log_object_live_time.h"
#include "diagnostics/log_record.h"
#include "net/json_lookup.h"
#include "net/transfer_limits.h"
#include "platform/built_in_settings.h"
#include "platform/settings.h"

namespace {

// Percent-encodes `value` as curl_easy_escape does; empty when libcurl cannot.
std::string Escape(CURL* handle, const std::string& value) {
  char* escaped = curl_easy_escape(handle, value.data(), static_cast<int>(value.size()));
  if (!escaped)
    return {};
  std::string text(escaped);
  curl_free(escaped);
  return text;
}

constexpr size_t kMd5Digits = 32;
constexpr size_t kSha256Digits = 64;

// Whether `digest` is a digest as the list gives it: `digits` lower-case hexadecimal digits.
bool IsDigestText(const std::string& digest, size_t digits = kMd5Digits) {
  return digest.size() == digits &&
         digest.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// `value` = the unsigned 64-bit number member `key`. Missing is fine (false, nothing read);
// present but of another kind makes `*bad` true.
bool ReadSize(const rapidjson::Value& object, const char* key, uint64_t* value, bool* bad) {
  const rapidjson::Value* member = FindJsonMember(object, key);
  if (!member)
    return false;
  if (!member->IsUint64()) {
    *bad = true;
    return false;
  }
  *value = member->GetUint64();
  return true;
}

// A store object as "compressed" and each of "patches" give it: "url", "size" and "sha256", all
// required. False when one is missing or unusable.
bool ReadDeltaObject(const rapidjson::Value& value, updater::states::DeltaObject* object) {
  if (!value.IsObject())
    return false;
  bool bad = false;
  if (!getJsonString(value, "url", object->url) || object->url.empty())
    return false;
  if (!ReadSize(value, "size", &object->size, &bad))
    return false;
  return getJsonString(value, "sha256", object->sha256) &&
         IsDigestText(object->sha256, kSha256Digits);
}

// The optional members of a file record. A list without them reads as before; one that has them
// in a form other than the service's is not a list this client understands (false).
bool ReadFileDelta(const rapidjson::Value& file, updater::states::FileDelta* delta) {
  bool bad = false;
  uint64_t size = 0;
  if (ReadSize(file, "size", &size, &bad))
    delta->size = size;
  if (bad)
    return false;
  if (const rapidjson::Value* sha256 = FindJsonMember(file, "sha256")) {
    if (!sha256->IsString())
      return false;
    delta->sha256 = sha256->GetString();
    if (!IsDigestText(delta->sha256, kSha256Digits))
      return false;
  }
  if (const rapidjson::Value* compressed = FindJsonMember(file, "compressed")) {
    updater::states::DeltaObject object;
    if (!ReadDeltaObject(*compressed, &object))
      return false;
    delta->compressed = std::move(object);
  }
  if (const rapidjson::Value* patches = FindJsonMember(file, "patches")) {
    if (!patches->IsArray())
      return false;
    for (const rapidjson::Value& value : patches->GetArray()) {
      updater::states::DeltaPatch patch;
      if (!ReadDeltaObject(value, &patch.object) ||
          !getJsonString(value, "from_md5", patch.fromMd5) || !IsDigestText(patch.fromMd5))
        return false;
      delta->patches.push_back(std::move(patch));
    }
  }
  return true;
}

}  // namespace

UpdaterAPIJson::UpdaterAPIJson(std::shared_ptr<TransferShare> share)
    : BaseAPIJson(std::move(share)),
      guard_bytes_per_second_(kSlowTransferBytesPerSecond), guard_seconds_(kSlowTransferSeconds) {}

std::string UpdaterAPIJson::ServiceBaseUrl() {
  std::string url = platform::Setting(platform::kServiceUrlSetting, platform::kBuiltInServiceUrl);
  while (!url.empty() && url.back() == '/')
    url.pop_back();
  return url;
}

bool UpdaterAPIJson::measureServerSpeed(const std::string& url, int64_t& elapsed) {
  LogObjectLiveTime timer("measuring " + url);
  const uint64_t start = NowMicroseconds();
  const bool result = requestDummy(url);
  elapsed = static_cast<int64_t>(NowMicroseconds() - start) / 1000;
  return result;
}

bool UpdaterAPIJson::requestFileData(const std::string& url,
                                     BodySink& sink,
                                     const FileContinuation& continuation) {
  setTimeout(kFileTransferTimeoutSeconds);
  setBodyRange(continuation.offset, continuation.validator);
  setResponseLimit(MaxFileSize());
  setBodySink(&sink);
  setSlowTransferGuard(guard_bytes_per_second_, guard_seconds_);
  // The guard's time bounds the connection set-up too, which the guard itself does not watch.
  setConnectTimeout(guard_seconds_ > 0 ? guard_seconds_ : 0);
  const bool result = requestGET(url);
  setConnectTimeout(0);
  setBodyRange(0, "");
  setSlowTransferGuard(0, 0);
  setBodySink(nullptr);
  setResponseLimit(kMaxDocumentSize);
  return result;
}

bool UpdaterAPIJson::requestCheckVersionGetUpdateList(const std::string& base_url,
                                                      const std::string& product,
                                                      const std::string& version,
                                                      const std::string& branch,
                                                      updater::states::UpdateList& list) {
  const std::string query = "?product=" + Escape(handle(), product) +
                            "&version=" + Escape(handle(), version) +
                            "&branch=" + Escape(handle(), branch);
  if (!requestGET(base_url + "/updater/check_update.json" + query)) {
    LOG_INFO("UpdaterAPIJson::requestCheckVersionGetUpdateList") << "failed";
    return false;
  }
  return readUpdateList(list);
}

bool UpdaterAPIJson::readUpdateList(updater::states::UpdateList& list) {
  rapidjson::Document document;
  if (!parseResponse(document)) {
    LOG_INFO("UpdaterAPIJson::requestCheckVersionGetUpdateList") << "failed";
    return false;
  }
  const rapidjson::Value* response = FindJsonMember(document, "response");
  if (!response)
    return errorJsonFormatChanged();
  getJsonBool(*response, "update_required", list.updateRequired);
  // Read only by a launcher with trusted keys (SignedReleaseCheck); missing or of another type, it
  // is empty.
  getJsonString(*response, "signed_metadata", list.signedMetadataUrl);
  const rapidjson::Value* files = FindJsonMember(*response, "files");
  if (!files || !files->IsArray())
    return errorJsonFormatChanged();

  std::vector<updater::states::UpdateFileRecord> records;
  records.reserve(files->Size());
  std::set<std::string> named;
  for (const rapidjson::Value& file : files->GetArray()) {
    updater::states::UpdateFileRecord record;
    getJsonBool(file, "may_be_modified", record.mayBeModified);
    getJsonBool(file, "may_be_removed", record.mayBeRemoved);
    getJsonBool(file, "should_be_removed", record.shouldBeRemoved);
    getJsonString(file, "url", record.url);
    getJsonString(file, "filename", record.filename);
    getJsonString(file, "md5", record.md5);
    getJsonString(file, "access_mode", record.accessMode);
    if (!ReadFileDelta(file, &record.delta))
      return errorJsonFormatChanged();
    // The name is joined to the install folder and the file later written or deleted: a name that
    // leaves the folder makes the whole list unusable.
    if (!IsUsableRelativeFilename(record.filename))
      return errorJsonFormatChanged();
    // The digest of a file to download names its partial file: it must be nothing but a digest.
    // A file to remove is never downloaded, and its digest is only compared.
    if (!record.shouldBeRemoved && !IsDigestText(record.md5))
      return errorJsonFormatChanged();
    // Records are found by name and each is worked on by a task of its own: a file listed twice
    // would leave one record never done and have two tasks write the same file at once.
    if (!named.insert(FileKey(record.filename)).second)
      return errorJsonFormatChanged();
    records.push_back(std::move(record));
  }
  list.files.insert(list.files.end(), std::make_move_iterator(records.begin()),
                    std::make_move_iterator(records.end()));
  return true;
}

bool UpdaterAPIJson::requestGetUpdateServersList(std::vector<std::string>& list) {
  if (!requestGET(ServiceBaseUrl() + "/api/v1/update_servers_list.json")) {
    LOG_INFO("UpdaterAPIJson::requestGetUpdateServersList") << "failed";
    return false;
  }
  return readUpdateServersList(list);
}

bool UpdaterAPIJson::readUpdateServersList(std::vector<std::string>& list) {
  rapidjson::Document document;
  if (!parseResponse(document)) {
    LOG_INFO("UpdaterAPIJson::requestGetUpdateServersList") << "failed";
    return false;
  }
  const rapidjson::Value* response = FindJsonMember(document, "response");
  const rapidjson::Value* servers = response ? FindJsonMember(*response, "servers") : nullptr;
  if (!servers || !servers->IsArray())
    return errorJsonFormatChanged();
  std::vector<std::string> urls;
  for (const rapidjson::Value& server : servers->GetArray()) {
    // A list with an entry that is not a URL text is not one this client understands.
    if (!server.IsString())
      return errorJsonFormatChanged();
    urls.emplace_back(server.GetString());
  }
  list.insert(list.end(), urls.begin(), urls.end());
  return true;
}
