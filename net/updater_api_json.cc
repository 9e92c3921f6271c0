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

// Whether `md5` is a digest as the list gives it: 32 lower-case hexadecimal digits.
bool IsDigestText(const std::string& md5) {
  constexpr size_t kDigestDigits = 32;
  return md5.size() == kDigestDigits &&
         md5.find_first_not_of("0123456789abcdef") == std::string::npos;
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
    // Optional, and only for what the update screen shows: a size of another kind is left out.
    if (const rapidjson::Value* size = FindJsonMember(file, "size"); size && size->IsUint64())
      record.size = size->GetUint64();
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
