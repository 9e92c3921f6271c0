#include "net/updater_api_json.h"

#include <curl/curl.h>

#include <algorithm>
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
  // With length 0 libcurl measures the text itself, which for an empty string also gives 0, so an
  // empty value stays empty.
  char* escaped = curl_easy_escape(handle, value.data(), static_cast<int>(value.size()));
  if (!escaped)
    return {};
  // The buffer belongs to libcurl, so the text is copied before curl_free releases it.
  std::string text(escaped);
  curl_free(escaped);
  return text;
}

// Appends the files of `packed` to `records`.
void AppendRecords(const updater::states::PackedFileList& packed,
                   std::vector<updater::states::UpdateFileRecord>& records) {
  records.reserve(records.size() + packed.size());
  for (size_t i = 0; i < packed.size(); ++i)
    records.push_back(packed.record(i));
}

// How the file list is given to a reader when it is already in memory: in pieces of about the
// size libcurl hands over, so that the reader meets a body as it would arrive.
constexpr size_t kListPieceBytes = 16 << 10;

}  // namespace

UpdaterAPIJson::UpdaterAPIJson(std::shared_ptr<TransferShare> share)
    : BaseAPIJson(std::move(share)),
      guard_bytes_per_second_(kSlowTransferBytesPerSecond),
      guard_seconds_(kSlowTransferSeconds) {}

std::string UpdaterAPIJson::ServiceBaseUrl() {
  std::string url = platform::Setting(platform::kServiceUrlSetting, platform::kBuiltInServiceUrl);
  // The request path added to this URL begins with "/", so a slash left here would be doubled.
  while (!url.empty() && url.back() == '/')
    url.pop_back();
  return url;
}

bool UpdaterAPIJson::measureServerSpeed(const std::string& url, int64_t& elapsed) {
  LogObjectLiveTime timer("measuring " + url);
  const uint64_t start = NowMicroseconds();
  const bool result = requestDummy(url);
  // Whole milliseconds, rounded down: 1999 microseconds give 1.
  elapsed = static_cast<int64_t>(NowMicroseconds() - start) / 1000;
  return result;
}

bool UpdaterAPIJson::requestFileData(const std::string& url,
                                     BodySink& sink,
                                     const FileContinuation& continuation) {
  // Options stay on the handle between requests. Except for this time-out, what is set here is
  // undone below whether the transfer succeeds or not; otherwise the next document request would
  // still write into this caller's sink and use the file limits.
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
  updater::states::PackedUpdateList packed;
  packed.updateRequired = list.updateRequired;
  const bool result = requestCheckVersionGetUpdateList(base_url, product, version, branch, packed);
  list.updateRequired = packed.updateRequired;
  if (result)
    AppendRecords(*packed.files, list.files);
  return result;
}

bool UpdaterAPIJson::requestCheckVersionGetUpdateList(const std::string& base_url,
                                                      const std::string& product,
                                                      const std::string& version,
                                                      const std::string& branch,
                                                      updater::states::PackedUpdateList& list) {
  const std::string query = "?product=" + Escape(handle(), product) +
                            "&version=" + Escape(handle(), version) +
                            "&branch=" + Escape(handle(), branch);
  // A body with status 200 goes to the reader as libcurl hands it over, already decoded when it
  // came gzip-coded; any other stays in the response, within the document cap.
  FileListReader reader(list_caps_, list_parse_runner_);
  setBodySink(&reader);
  setResponseLimit(list_text_bytes_);
  const bool fetched = requestGET(base_url + "/updater/check_update.json" + query);
  setResponseLimit(kMaxDocumentSize);
  setBodySink(nullptr);
  reader.finish();
  if (!fetched) {
    LOG_INFO("UpdaterAPIJson::requestCheckVersionGetUpdateList") << "failed";
    return false;
  }
  return readUpdateList(reader, list);
}

bool UpdaterAPIJson::readUpdateList(updater::states::UpdateList& list) {
  FileListReader reader(list_caps_);
  const std::vector<uint8_t>& body = responseBuffer();
  if (reader.begin(0)) {
    for (size_t at = 0; at < body.size(); at += kListPieceBytes) {
      if (!reader.write(body.data() + at, std::min(kListPieceBytes, body.size() - at)))
        break;
    }
  }
  reader.finish();
  updater::states::PackedUpdateList packed;
  packed.updateRequired = list.updateRequired;
  const bool result = readUpdateList(reader, packed);
  list.updateRequired = packed.updateRequired;
  if (result)
    AppendRecords(*packed.files, list.files);
  return result;
}

bool UpdaterAPIJson::readUpdateList(FileListReader& reader,
                                    updater::states::PackedUpdateList& list) {
  beginResponse();
  if (!reader.parsed() || !checkResponseStatus(reader.envelope())) {
    LOG_INFO("UpdaterAPIJson::requestCheckVersionGetUpdateList") << "failed";
    return false;
  }
  if (!reader.envelope().hasResponse)
    return errorJsonFormatChanged();
  list.updateRequired = reader.updateRequired();
  // Read only by a launcher with trusted keys (SignedReleaseCheck); missing or of another type, it
  // is empty.
  list.signedMetadataUrl = reader.signedMetadataUrl();
  if (!reader.hasFiles() || !reader.filesUsable())
    return errorJsonFormatChanged();
  list.files = reader.takeFiles();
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
  // A missing "response", a missing "servers" and a value that is not an array all end in the same
  // format error.
  const rapidjson::Value* servers = response ? FindJsonMember(*response, "servers") : nullptr;
  if (!servers || !servers->IsArray())
    return errorJsonFormatChanged();
  // Collected apart from `list`, so that a bad entry late in the array adds none of the earlier
  // ones.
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
