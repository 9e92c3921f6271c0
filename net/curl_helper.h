#ifndef NET_CURL_HELPER_H_
#define NET_CURL_HELPER_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <curl/curl.h>

class TransferShare;

// One libcurl easy handle that fetches HTTPS URLs with GET into an in-memory response. Every
// option set on the handle stays for later requests unless a later request sets it again.
// Trust: only the built-in certificates and the anchors of CORVANTA_CA_FILE; only https, for
// requests and redirects; peer and host verification on. libcurl must be initialised
// (curl_global_init) before the first object is made.
//
// Threads: used by one thread at a time (the worker running the owning task); interrupt() alone
// may be called from any other thread.
class CURLHelper {
 public:
  // Sees every chunk of a response body as it arrives, on the thread running the request.
  using BodyObserver = std::function<void(const uint8_t* data, size_t size)>;

  // With a share, the handle's transfers use the connections, TLS sessions and names that earlier
  // transfers of the share left (transfer_share.h); this object then transfers only on the
  // share's thread.
  explicit CURLHelper(std::shared_ptr<TransferShare> share = nullptr);
  virtual ~CURLHelper();

  CURLHelper(const CURLHelper&) = delete;
  CURLHelper& operator=(const CURLHelper&) = delete;

  // True only when the transfer completed with HTTP status 200. On failure the response keeps
  // what arrived (a non-200 body whole).
  bool requestGET(const std::string& url);
  // A GET with a fixed 2-second time-out, used to time a server; same result rule.
  bool requestDummy(const std::string& url);
  // Seconds for the whole transfer and for connecting; takes effect at the next requestGET.
  void setTimeout(int seconds);

  // Ends the running transfer at its next data chunk or progress tick, and makes every later
  // request of this object fail at once without a transfer. The interrupt is never used up or
  // cleared: one raised just before a request starts (after its owner last looked at its own
  // abort flag) still ends that request. Any thread.
  void interrupt() { interrupt_.store(true); }
  bool isInterrupted() const { return interrupt_.load(); }

  const uint8_t* response() const { return response_.data(); }
  size_t responseSize() const { return response_.size(); }
  int lastResult() const { return last_result_; }
  long lastHttpCode() const { return last_http_code_; }

 protected:
  CURL* handle() const { return handle_; }
  // The response buffer itself, so that a caller can take the body without copying it.
  std::vector<uint8_t>& responseBuffer() { return response_; }
  // Bytes a response body may reach before the transfer is ended as a write error.
  void setResponseLimit(uint64_t bytes) { response_limit_ = bytes; }
  // Called with each chunk once it is in the response buffer, for the following requests until
  // replaced; an empty observer sees nothing.
  void setBodyObserver(BodyObserver observer) { body_observer_ = std::move(observer); }
  // Whether the following requests receive a large body into a kept buffer (body_buffers.h);
  // for bodies whose buffer is given back there once used.
  void setUseKeptBodyBuffers(bool use) { kept_body_buffers_ = use; }

 private:
  static size_t WriteCallback(char* data, size_t size, size_t count, void* object);
  static int XProgressCallback(void* object,
                               curl_off_t dltotal,
                               curl_off_t dlnow,
                               curl_off_t ultotal,
                               curl_off_t ulnow);
  static CURLcode SslContextCallback(CURL* handle, void* ssl_context, void* user_data);

  // Steps shared by both requests once the options are set: perform, record the result and code.
  bool perform(const char* function, const std::string& url, bool log_http_failure);

  // Kept while the handle uses it.
  std::shared_ptr<TransferShare> share_;
  CURL* handle_ = nullptr;
  std::vector<uint8_t> response_;
  int last_result_ = 0;
  long last_http_code_ = 0;
  std::atomic<bool> interrupt_{false};
  int timeout_ = 10;
  uint64_t response_limit_;
  BodyObserver body_observer_;
  bool kept_body_buffers_ = false;
};

#endif  // NET_CURL_HELPER_H_
