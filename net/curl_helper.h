#ifndef NET_CURL_HELPER_H_
#define NET_CURL_HELPER_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "net/body_sink.h"
#include "net/transfer_limits.h"

class TransferShare;

// One libcurl easy handle that fetches HTTPS URLs with GET into an in-memory response, or, for a
// file download, into a body sink. Every option set on the handle stays for later requests unless
// a later request sets it again.
// Trust: only the built-in certificates and the anchors of CORVANTA_CA_FILE; only https, for
// requests and redirects; peer and host verification on. libcurl must be initialised
// (curl_global_init) before the first object is made.
//
// Threads: used by one thread at a time (the worker running the owning task); interrupt() alone
// may be called from any other thread.
class CURLHelper {
 public:
  // With a share, the handle's transfers use the connections, TLS sessions and names that earlier
  // transfers of the share left (transfer_share.h); this object then transfers only on the
  // share's thread.
  explicit CURLHelper(std::shared_ptr<TransferShare> share = nullptr);
  virtual ~CURLHelper();

  CURLHelper(const CURLHelper&) = delete;
  CURLHelper& operator=(const CURLHelper&) = delete;

  // True only when the transfer completed with HTTP status 200. On failure the response keeps
  // what arrived in memory (a non-200 body whole, up to the document cap).
  bool requestGET(const std::string& url);
  // A GET with a fixed 2-second time-out, used to time a server; same result rule.
  bool requestDummy(const std::string& url);
  // Seconds for the whole transfer and for connecting; takes effect at the next requestGET.
  void setTimeout(int seconds);
  // Seconds the following GETs may spend setting their connection up (TCP and TLS), when shorter
  // than the whole time-out; 0 (the default) lets the whole time-out apply to it as well.
  void setConnectTimeout(long seconds) { connect_timeout_ = seconds; }

  // Ends the running transfer at its next data chunk or progress tick, and makes every later
  // request of this object fail at once without a transfer. The interrupt is never used up or
  // cleared: one raised just before a request starts (after its owner last looked at its own
  // abort flag) still ends that request. Any thread.
  void interrupt() { interrupt_.store(true); }
  bool isInterrupted() const { return interrupt_.load(); }

  const uint8_t* response() const { return response_.data(); }
  size_t responseSize() const { return response_.size(); }
  int lastResult() const { return last_result_; }
  // The code of the last transfer that completed: a request cut short leaves it as it was.
  long lastHttpCode() const { return last_http_code_; }

  // Why this object refused the body of an answer meant for the sink.
  enum class BodyRefusal {
    kNone,
    // A 206 answer whose Content-Range is missing or malformed, or names another part than the
    // one asked for.
    kUnusablePart,
    // The file would grow past the size limit (counted from the file's first byte, not the
    // answer's), or the body past the part its Content-Range names.
    kPastLimit,
  };
  // The latest request's own answer, whether its transfer completed or not.
  struct Answer {
    // Its status; 0 when none arrived.
    long httpCode = 0;
    // The whole file's size as a 206 answer's Content-Range gives it; 0 when it gives none.
    uint64_t fileSize = 0;
    BodyRefusal refusal = BodyRefusal::kNone;
  };
  const Answer& lastAnswer() const { return answer_; }

 protected:
  CURL* handle() const { return handle_; }
  // The response buffer itself, so that a parser can be given a body without a transfer (the
  // service response fuzzer does).
  std::vector<uint8_t>& responseBuffer() { return response_; }
  // Bytes a response body may reach before the transfer is ended as a write error; for a body
  // that goes to the sink, the bytes of the file it belongs to, the part's offset included.
  void setResponseLimit(uint64_t bytes) { response_limit_ = bytes; }
  // For the following requests until replaced (null: none), a body with status 200 goes to `sink`
  // instead of the response, which stays empty; any other body stays in the response, capped at
  // kMaxDocumentSize. The sink must outlive those requests.
  void setBodySink(BodySink* sink) { sink_ = sink; }
  // For the following requests until cleared (offset 0): asks for the body from byte `offset` on
  // (Range: bytes=offset-), with an If-Range of `validator` when it is not empty, and takes an
  // answer of 206 (that part) as a success like 200 (the whole body). A 206 body goes to the sink
  // only when its Content-Range names a part from `offset` on (Answer says why one did not); the
  // sink learns where the body starts (BodySink::begin).
  void setBodyRange(uint64_t offset, std::string validator);
  // Ends the following transfers (as time-outs) once they have moved fewer than
  // `bytes_per_second` for `seconds` in a row, waiting for the answer included; 0 seconds
  // switches the guard off.
  void setSlowTransferGuard(long bytes_per_second, long seconds);

 private:
  static size_t WriteCallback(char* data, size_t size, size_t count, void* object);
  static int XProgressCallback(void* object,
                               curl_off_t dltotal,
                               curl_off_t dlnow,
                               curl_off_t ultotal,
                               curl_off_t ulnow);
  static CURLcode SslContextCallback(CURL* handle, void* ssl_context, void* user_data);

  // Whether `code` ends a request as a success: 200, or 206 for a range asked for.
  bool isSuccessCode(long code) const { return code == 200 || (range_offset_ > 0 && code == 206); }
  // Tells the sink where the body of the answer with `code` starts; false when it refuses it.
  bool beginSinkBody(long code);

  // Steps shared by both requests once the options are set: perform, record the result and code.
  bool perform(const char* function, const std::string& url, bool log_http_failure);

  // Kept while the handle uses it.
  std::shared_ptr<TransferShare> share_;
  CURL* handle_ = nullptr;
  std::vector<uint8_t> response_;
  int last_result_ = 0;
  long last_http_code_ = 0;
  std::atomic<bool> interrupt_{false};
  int timeout_ = kDefaultTransferTimeoutSeconds;
  long connect_timeout_ = 0;
  uint64_t response_limit_;
  BodySink* sink_ = nullptr;
  // Of the running request: body bytes taken so far, and whether the sink takes them; for the
  // sink, where in the file the body starts and the end of the part it may fill.
  uint64_t body_bytes_ = 0;
  bool body_to_sink_ = false;
  uint64_t body_offset_ = 0;
  uint64_t part_end_ = 0;
  Answer answer_;
  // setBodyRange's; the header list is libcurl's, kept while requests may use it.
  uint64_t range_offset_ = 0;
  curl_slist* range_headers_ = nullptr;
};

#endif  // NET_CURL_HELPER_H_
