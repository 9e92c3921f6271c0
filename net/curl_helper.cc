#include "net/curl_helper.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "diagnostics/log_object_live_time.h"
#include "diagnostics/log_record.h"
#include "net/built_in_certificates.h"
#include "net/configure_proxy_server.h"
#include "net/transfer_limits.h"
#include "net/transfer_share.h"
#include "platform/built_in_settings.h"
#include "platform/settings.h"

namespace {

std::string WithoutQuery(const std::string& url) {
  // Without a '?', find returns npos and substr yields the whole URL.
  return url.substr(0, url.find('?'));
}

// Takes the decimal number at the start of `text` off it; nothing when there is no digit there or
// the number does not fit.
std::optional<uint64_t> TakeNumber(std::string_view& text) {
  uint64_t value = 0;
  size_t digits = 0;
  for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
    const uint64_t digit = static_cast<uint64_t>(text[digits] - '0');
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
      return std::nullopt;
    value = value * 10 + digit;
  }
  if (digits == 0)
    return std::nullopt;
  text.remove_prefix(digits);
  return value;
}

bool TakePrefix(std::string_view& text, char c) {
  if (text.empty() || text.front() != c)
    return false;
  text.remove_prefix(1);
  return true;
}

// The part a 206 answer's Content-Range names: its first and last byte, and the whole file's size
// (0 for "*").
struct ContentRange {
  uint64_t first = 0;
  uint64_t last = 0;
  uint64_t size = 0;
};

// "bytes FIRST-LAST/SIZE" or "bytes FIRST-LAST/*" (the unit in any case), with FIRST <= LAST and
// LAST < SIZE; nothing for anything else.
std::optional<ContentRange> ParseContentRange(std::string_view text) {
  constexpr std::string_view kUnit = "bytes ";
  if (text.size() < kUnit.size())
    return std::nullopt;
  for (size_t i = 0; i < kUnit.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != kUnit[i])
      return std::nullopt;
  }
  text.remove_prefix(kUnit.size());
  ContentRange range;
  const std::optional<uint64_t> first = TakeNumber(text);
  if (!first || !TakePrefix(text, '-'))
    return std::nullopt;
  const std::optional<uint64_t> last = TakeNumber(text);
  if (!last || *last < *first || !TakePrefix(text, '/'))
    return std::nullopt;
  range.first = *first;
  range.last = *last;
  if (text == "*")
    return range;
  const std::optional<uint64_t> size = TakeNumber(text);
  if (!size || !text.empty() || *last >= *size)
    return std::nullopt;
  range.size = *size;
  return range;
}

void AddCertificate(X509_STORE* store, const char* pem) {
  // The length -1 makes OpenSSL measure the text up to its NUL. The BIO reads the text in place,
  // so it must stay valid until BIO_free.
  BIO* bio = BIO_new_mem_buf(pem, -1);
  X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  if (!certificate)
    std::printf("PEM_read_bio_X509 failed...\n");
  if (X509_STORE_add_cert(store, certificate) == 0)
    std::printf("error adding certificate\n");
  // The store holds its own reference to an added certificate, so this gives up only the local
  // one.
  X509_free(certificate);
  BIO_free(bio);
}

}  // namespace

CURLHelper::CURLHelper(std::shared_ptr<TransferShare> share)
    : share_(std::move(share)), response_limit_(kMaxDocumentSize) {
  // A share's handle is one of its spares where it has one: a handle made for every request
  // costs the making of libcurl's transfer machinery (a multi handle with its wakeup socket pair)
  // each time, which for a small file outweighs its transfer.
  handle_ = share_ ? share_->takeHandle() : curl_easy_init();
  if (!handle_)
    return;
  ConfigureProxyServer(handle_);
  // No signal handling around each libcurl call (SIGPIPE ignored and put back, a dozen system
  // calls a request): the launcher ignores SIGPIPE for good at its start, libcurl sends with
  // MSG_NOSIGNAL where the system has it, and its resolver is the threaded one, whose time-outs
  // need no alarm.
  curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT, kSpeedTestTimeoutSeconds);
  curl_easy_setopt(handle_, CURLOPT_TIMEOUT, static_cast<long>(timeout_));
  curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(handle_, CURLOPT_READDATA, this);
  curl_easy_setopt(handle_, CURLOPT_SSL_CTX_FUNCTION, &CURLHelper::SslContextCallback);
  curl_easy_setopt(handle_, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  // Trust only what SslContextCallback adds: Debian's libcurl would otherwise load the system's
  // CA bundle and folder, and any public CA would pass.
  curl_easy_setopt(handle_, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(handle_, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle_, CURLOPT_REDIR_PROTOCOLS_STR, "https");
}

CURLHelper::~CURLHelper() {
  if (share_)
    share_->giveBack(handle_);
  else if (handle_)
    curl_easy_cleanup(handle_);
  curl_slist_free_all(range_headers_);
}

bool CURLHelper::requestGET(const std::string& url) {
  LogObjectLiveTime timer("CURL Get " + WithoutQuery(url));
  curl_easy_setopt(handle_, CURLOPT_TIMEOUT, static_cast<long>(timeout_));
  // Both options set the same limit and the later call counts: a timeout_ of 30 ends as 30000 ms.
  curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_) * 1000L);
  // The connection limit follows the whole time-out (transfer_limits.h says why), unless the
  // owner set a shorter one.
  const long connect_timeout = connect_timeout_ > 0 && connect_timeout_ < timeout_
                                   ? connect_timeout_
                                   : static_cast<long>(timeout_);
  // With timeout_ 30, a connect_timeout_ of 5 gives 5, while 0 or 60 gives 30.
  curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT, connect_timeout);
  curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle_, CURLOPT_READFUNCTION, nullptr);
  curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &CURLHelper::WriteCallback);
  // libcurl calls the progress function only with NOPROGRESS off. It lets an interrupt end a
  // transfer that is receiving no data.
  curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, &CURLHelper::XProgressCallback);
  // Set for every request, so that a range never stays on the handle for a later one.
  const std::string range = range_offset_ > 0 ? std::to_string(range_offset_) + "-" : "";
  // An offset of 1000 asks for "1000-", everything from that byte on. libcurl copies this string,
  // so a local is enough.
  curl_easy_setopt(handle_, CURLOPT_RANGE, range.empty() ? nullptr : range.c_str());
  // The header list is not copied by libcurl, which is why it is a member that outlives the call.
  curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, range_offset_ > 0 ? range_headers_ : nullptr);
  response_.clear();
  curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(handle_, CURLOPT_NOBODY, 0L);
  return perform("CURLHelper::requestGET", url, true);
}

bool CURLHelper::requestDummy(const std::string& url) {
  LogObjectLiveTime timer("CURL Dummy " + WithoutQuery(url));
  curl_easy_setopt(handle_, CURLOPT_TIMEOUT, kSpeedTestTimeoutSeconds);
  curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle_, CURLOPT_READFUNCTION, nullptr);
  curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &CURLHelper::WriteCallback);
  response_.clear();
  curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(handle_, CURLOPT_NOBODY, 0L);
  // With false, an unsuccessful HTTP code is returned without a record; a failed transfer is still
  // logged.
  return perform("CURLHelper::requestDummy", url, false);
}

bool CURLHelper::perform(const char* function, const std::string& url, bool log_http_failure) {
  // An interrupt raised before this point ends the request here; one raised later is seen by the
  // callbacks.
  body_bytes_ = 0;
  body_to_sink_ = false;
  answer_ = Answer();
  if (share_)
    share_->endConnectionsWithUnaskedInput();
  const bool performed = !interrupt_.load();
  const CURLcode result = performed ? curl_easy_perform(handle_) : CURLE_ABORTED_BY_CALLBACK;
  last_result_ = result;
  // libcurl clears the code as each transfer starts, so this is the code of this request's own
  // answer even when the transfer was cut short.
  if (performed)
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &answer_.httpCode);
  if (result != CURLE_OK) {
    LOG_ERROR(function) << "curl_easy_perform() failed: " << curl_easy_strerror(result);
  } else {
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &last_http_code_);
    // An empty body reached no write callback: the sink still learns that it got a whole (empty)
    // file.
    if (body_bytes_ == 0 && sink_ && isSuccessCode(last_http_code_) &&
        !beginSinkBody(last_http_code_)) {
      last_result_ = CURLE_WRITE_ERROR;
    }
  }
  if (log_http_failure && !isSuccessCode(last_http_code_))
    LOG_ERROR(function) << "curl failed GET http: " << last_http_code_ << " " << url;
  return last_result_ == CURLE_OK && isSuccessCode(last_http_code_);
}

void CURLHelper::setBodyRange(uint64_t offset, std::string validator) {
  range_offset_ = offset;
  curl_slist_free_all(range_headers_);
  range_headers_ = nullptr;
  // If-Range makes the server send the whole file with 200 when the validator no longer matches;
  // the sink is then told to begin at 0 instead of at the offset. The append copies the text, so
  // the temporary string may go.
  if (offset > 0 && !validator.empty())
    range_headers_ = curl_slist_append(nullptr, ("If-Range: " + validator).c_str());
}

bool CURLHelper::beginSinkBody(long code) {
  if (code == 200) {
    body_offset_ = 0;
    part_end_ = std::numeric_limits<uint64_t>::max();
    // A compressed body's length is not the file's.
    curl_off_t length = -1;
    curl_header* encoding = nullptr;
    if (curl_easy_getinfo(handle_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length >= 0 &&
        curl_easy_header(handle_, "Content-Encoding", 0, CURLH_HEADER, -1, &encoding) !=
            CURLHE_OK) {
      sink_->announce(static_cast<uint64_t>(length));
    }
    return sink_->begin(0);
  }
  // A part: what it holds is what Content-Range says ("bytes FIRST-LAST/SIZE"), which must be the
  // rest asked for; anything else cannot be joined to what the sink holds.
  curl_header* header = nullptr;
  if (curl_easy_header(handle_, "Content-Range", 0, CURLH_HEADER, -1, &header) != CURLHE_OK ||
      !header || !header->value) {
    LOG_ERROR("CURLHelper::WriteCallback") << "a partial answer without Content-Range";
    answer_.refusal = BodyRefusal::kUnusablePart;
    return false;
  }
  const std::optional<ContentRange> range = ParseContentRange(header->value);
  if (!range) {
    LOG_ERROR("CURLHelper::WriteCallback") << "unusable Content-Range: " << header->value;
    answer_.refusal = BodyRefusal::kUnusablePart;
    return false;
  }
  answer_.fileSize = range->size;
  if (range->first != range_offset_) {
    LOG_ERROR("CURLHelper::WriteCallback")
        << "a partial answer from byte " << range->first << ", asked from " << range_offset_;
    answer_.refusal = BodyRefusal::kUnusablePart;
    return false;
  }
  // A file that cannot be taken whole is not worth its part.
  if (range->last >= response_limit_ || range->size > response_limit_) {
    LOG_ERROR("CURLHelper::WriteCallback") << "a partial answer of a file past the limit of "
                                           << response_limit_ << " bytes: " << header->value;
    answer_.refusal = BodyRefusal::kPastLimit;
    return false;
  }
  body_offset_ = range->first;
  part_end_ = range->last + 1;
  sink_->announce(range->size);
  return sink_->begin(range->first);
}

void CURLHelper::setTimeout(int seconds) {
  timeout_ = seconds;
}

void CURLHelper::setSlowTransferGuard(long bytes_per_second, long seconds) {
  // These go straight to the handle and no request here sets them again, so they hold until the
  // next call.
  curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_LIMIT, bytes_per_second);
  curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_TIME, seconds);
}

size_t CURLHelper::WriteCallback(char* data, size_t size, size_t count, void* object) {
  auto* self = static_cast<CURLHelper*>(object);
  if (self->interrupt_.load())
    return 0;
  const size_t bytes = size * count;
  if (self->body_bytes_ == 0 && self->sink_) {
    // The status line has been read by the time the body arrives: an error page is kept in
    // memory for the record, never handed to the sink as if it were the file.
    long code = 0;
    curl_easy_getinfo(self->handle_, CURLINFO_RESPONSE_CODE, &code);
    self->body_to_sink_ = self->isSuccessCode(code);
    if (self->body_to_sink_ && !self->beginSinkBody(code))
      return 0;
  }
  if (self->body_to_sink_) {
    // The limit is the file's: a part continues what the sink holds. Neither subtraction wraps:
    // beginSinkBody saw the part start below both ends.
    const uint64_t room = std::min(self->response_limit_, self->part_end_) - self->body_offset_;
    if (self->body_bytes_ + bytes > room) {
      if (self->part_end_ <= self->response_limit_) {
        LOG_ERROR("CURLHelper::WriteCallback")
            << "response body passes the part its Content-Range names, ending at byte "
            << self->part_end_;
      } else {
        LOG_ERROR("CURLHelper::WriteCallback")
            << "response body passes the limit of " << self->response_limit_ << " bytes";
      }
      self->answer_.refusal = BodyRefusal::kPastLimit;
      return 0;
    }
  } else {
    const uint64_t limit = std::min(self->response_limit_, kMaxDocumentSize);
    if (self->body_bytes_ + bytes > limit) {
      LOG_ERROR("CURLHelper::WriteCallback")
          << "response body passes the limit of " << limit << " bytes";
      return 0;
    }
  }
  self->body_bytes_ += bytes;
  const auto* begin = reinterpret_cast<const uint8_t*>(data);
  if (self->body_to_sink_)
    return self->sink_->write(begin, bytes) ? bytes : 0;
  // From uint8_t, the vector's own type: a char range is copied byte by byte, not with memmove.
  self->response_.insert(self->response_.end(), begin, begin + bytes);
  return bytes;
}

int CURLHelper::XProgressCallback(void* object, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* self = static_cast<CURLHelper*>(object);
  if (self->interrupt_.load()) {
    LOG_INFO("CURLHelper::XProgressCallback") << " curl inperrupt!";
    // Any nonzero value makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, the result perform also
    // uses for an interrupt raised before the start.
    return 1;
  }
  return 0;
}

CURLcode CURLHelper::SslContextCallback(CURL*, void* ssl_context, void*) {
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_context));
  for (int i = 0; i < kBuiltInCertificateCount; ++i)
    AddCertificate(store, kBuiltInCertificates[i]);
  // The file adds to the built-in anchors and does not replace them. If it cannot be loaded, the
  // handshake goes on with the anchors already in the store, and verification fails for a server
  // they do not cover.
  const std::string ca_file = platform::Setting(platform::kCaFileSetting, platform::kBuiltInCaFile);
  if (!ca_file.empty() && X509_STORE_load_file(store, ca_file.c_str()) != 1)
    LOG_ERROR("CURLHelper::SslContextCallback") << "cannot load trust anchors from " << ca_file;
  return CURLE_OK;
}
