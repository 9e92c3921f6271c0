#include "tests/support/test_https_server.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <mstcpip.h>
#else
#include <linux/sockios.h>
#include <sys/ioctl.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>  // before Boost.Asio 1.74's awaitable.hpp, which uses std::exchange without it

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;
using Stream = asio::ssl::stream<tcp::socket>;

namespace {

// Whichever of the two bounds comes first ends an endless answer, so a client that keeps reading
// cannot hold a test forever. 8 GiB is 131072 chunks of 64 KiB.
constexpr uint64_t kEndlessByteBound = 8ull << 30;
constexpr auto kEndlessTimeBound = std::chrono::seconds(60);
constexpr size_t kBlock = 256 * 1024;

// `fields` must be whole lines, each with its own CRLF: the CRLF added after them is the blank
// line that ends the head.
std::string Head(unsigned status, const std::string& fields) {
  return "HTTP/1.1 " + std::to_string(status) + " " +
         std::string(http::obsolete_reason(static_cast<http::status>(status))) +
         "\r\nContent-Type: application/json\r\n" + fields + "\r\n";
}

std::string LengthField(uint64_t length) {
  return "Content-Length: " + std::to_string(length) + "\r\n";
}

// Suspends only the calling coroutine; the other sessions go on meanwhile on the same thread.
asio::awaitable<void> Wait(std::chrono::milliseconds delay) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_after(delay);
  co_await timer.async_wait(asio::use_awaitable);
}

// The bytes written to `socket` that the peer's system has not acknowledged yet; 0 when the
// system cannot tell.
uint64_t Unacknowledged(tcp::socket& socket) {
#if defined(_WIN32)
  // SIO_TCP_INFO (Windows 10 1703 and later): the bytes in flight.
  DWORD version = 0;
  TCP_INFO_v0 info{};
  DWORD returned = 0;
  if (WSAIoctl(socket.native_handle(), SIO_TCP_INFO, &version, sizeof(version), &info,
               sizeof(info), &returned, nullptr, nullptr) != 0)
    return 0;
  return info.BytesInFlight;
#else
  // SIOCOUTQ counts what is still in the send queue, whether already sent or not.
  int unacknowledged = 0;
  if (ioctl(socket.native_handle(), SIOCOUTQ, &unacknowledged) != 0)
    return 0;
  return static_cast<uint64_t>(unacknowledged);
#endif
}

// Returns once every byte written to `socket` has been acknowledged by the peer's system.
asio::awaitable<void> WaitUntilAcknowledged(tcp::socket& socket) {
  // Polled, as the socket has no event to wait for when an acknowledgement arrives.
  while (Unacknowledged(socket) > 0)
    co_await Wait(std::chrono::milliseconds(1));
}

// Sends `unasked`'s answer once the test asks for it.
asio::awaitable<void> SendUnaskedAnswer(Stream& stream, UnaskedAnswer& unasked) {
  // The flag is set from outside this coroutine. Until then the session stays here and reads no
  // further request from its connection.
  while (!unasked.send.load())
    co_await Wait(std::chrono::milliseconds(1));
  // The joined string is a temporary; it lives until the whole co_await expression ends, and so
  // outlasts the write.
  co_await asio::async_write(stream,
                             asio::buffer(Head(200, LengthField(unasked.body.size())) + unasked.body),
                             asio::use_awaitable);
  // The layer below TLS is the one to ask: acknowledgements concern the encrypted bytes on the TCP
  // socket.
  co_await WaitUntilAcknowledged(stream.next_layer());
  unasked.delivered = true;
}

// `text` is held by reference across the suspension, so a caller passing a temporary must await
// the call in the same expression.
asio::awaitable<void> Write(Stream& stream, const std::string& text) {
  co_await asio::async_write(stream, asio::buffer(text), asio::use_awaitable);
}

// Writes bytes [from, to) of a body, generated (GeneratedByte) when `generated`, else of `body`;
// `wrong` turns every byte into another. `sent(count)` is told of every piece written.
asio::awaitable<void> WriteBody(Stream& stream,
                                bool generated,
                                const std::string& body,
                                uint64_t from,
                                uint64_t to,
                                bool wrong,
                                const std::function<void(int64_t)>& sent) {
  std::vector<uint8_t> block(kBlock);
  for (uint64_t offset = from; offset < to;) {
    // The last block is the shorter one: 300000 bytes go out as 262144 and then 37856.
    const size_t count = static_cast<size_t>(std::min<uint64_t>(kBlock, to - offset));
    for (size_t i = 0; i < count; ++i) {
      const uint8_t byte = generated ? GeneratedByte(offset + i)
                                     : static_cast<uint8_t>(body[static_cast<size_t>(offset + i)]);
      // XOR with a value other than zero changes whatever byte it meets: 0x00 becomes 0x5a, 0x5a
      // becomes 0x00.
      block[i] = wrong ? static_cast<uint8_t>(byte ^ 0x5a) : byte;
    }
    // Counted before the write, not after: the client can read the last block and end before this
    // coroutine resumes, and a test reading the count then would see it short. A block whose write
    // fails is taken back out.
    sent(count);
    try {
      co_await asio::async_write(stream, asio::buffer(block.data(), count), asio::use_awaitable);
    } catch (...) {
      sent(-static_cast<int64_t>(count));
      throw;
    }
    offset += count;
  }
}

// The first byte a "Range: bytes=N-" header asks for; nothing for no header or another form.
std::optional<uint64_t> RangeStart(const std::string& header) {
  unsigned long long start = 0;
  char dash = 0;
  char rest = 0;
  // `rest` is there to catch text after the dash. "bytes=100-" converts two items and gives 100;
  // "bytes=100-199" converts three and "bytes=100" only one, so both give nothing.
  if (std::sscanf(header.c_str(), "bytes=%llu%c%c", &start, &dash, &rest) != 2 || dash != '-')
    return std::nullopt;
  return static_cast<uint64_t>(start);
}

}  // namespace

class TestHttpsServer::Impl {
 public:
  // Throws when the certificate or key cannot be used or the port cannot be bound. The socket
  // listens before this returns, so a client may connect at once.
  Impl(const std::string& certificate_pem, const std::string& key_pem, uint16_t port)
      : tls_(asio::ssl::context::tls_server), acceptor_(io_) {
    tls_.use_certificate_chain(asio::buffer(certificate_pem));
    tls_.use_private_key(asio::buffer(key_pem), asio::ssl::context::pem);
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    acceptor_.open(endpoint.protocol());
    // Only a fixed port needs SO_REUSEADDR (to bind again while old connections linger). With port
    // 0 it would narrow the kernel's choice to half of the ephemeral range.
    if (port != 0)
      acceptor_.set_option(tcp::acceptor::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    // Spawned before run() is called: an io_context without work would return from run()
    // immediately, and the thread would end.
    asio::co_spawn(io_, accept(), asio::detached);
    // Started last, when the port is known and the members declared after thread_ exist too.
    thread_ = std::thread([this] { io_.run(); });
  }

  // Does not wait for open sessions: run() returns after the handler in progress, and coroutines
  // still suspended are destroyed with io_. An onRequest that blocks therefore blocks the join as
  // well.
  ~Impl() {
    io_.stop();
    thread_.join();
  }

  uint16_t port() const { return port_; }

  // `path` is matched without a query. A request already looked up keeps the copy it got; the next
  // one sees the change.
  void setResponse(const std::string& path, const TestResponse& response) {
    std::lock_guard<std::mutex> lock(mutex_);
    responses_[path] = response;
  }

  std::vector<std::string> requestTargets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return targets_;
  }
  std::vector<std::string> requestRanges() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ranges_;
  }
  // Sums over all requests for the path, and counts only what goes through WriteBody: heads,
  // stalled, dripped and endless answers, and bodies of statuses other than 200 and 206 are left
  // out.
  uint64_t bodyBytesSent(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = body_bytes_sent_.find(path);
    return found == body_bytes_sent_.end() ? 0 : found->second;
  }

  int acceptedConnections() const { return accepted_.load(); }
  int resumedSessions() const { return resumed_.load(); }

 private:
  asio::awaitable<void> accept() {
    for (;;) {
      tcp::socket socket = co_await acceptor_.async_accept(asio::use_awaitable);
      // Head and body go out in separate writes: without this the body of an answer on a kept-alive
      // connection waits for the client's delayed acknowledgement of the head.
      boost::system::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      // A session commonly ends by an exception, such as the read failing when the client closes.
      // The empty handler drops it, so that it ends that connection alone.
      asio::co_spawn(io_, session(std::move(socket)), [](std::exception_ptr) {});
    }
  }

  // Records the request under one lock, so that equal indexes in targets_ and ranges_ belong to
  // the same request; without a Range header the entry is empty. "/a?x=1" is recorded whole but
  // looked up as "/a". Returns a copy, as the session must not hold the lock while suspended.
  TestResponse lookup(const std::string& target, const std::string& range) {
    const std::string path = target.substr(0, target.find('?'));
    std::lock_guard<std::mutex> lock(mutex_);
    targets_.push_back(target);
    ranges_.push_back(range);
    const auto found = responses_.find(path);
    if (found != responses_.end())
      return found->second;
    TestResponse missing;
    missing.status = 404;
    missing.body = "not found";
    return missing;
  }

  // Owns the socket through `stream`, so a co_return closes the connection, with no TLS shutdown
  // before it.
  asio::awaitable<void> session(tcp::socket socket) {
    Stream stream(std::move(socket), tls_);
    co_await stream.async_handshake(asio::ssl::stream_base::server, asio::use_awaitable);
    // Counted after the handshake: a connection whose handshake fails does not show.
    ++accepted_;
    if (SSL_session_reused(stream.native_handle()))
      ++resumed_;
    // Outlives the single request, because a read may take in bytes that belong to the next one.
    boost::beast::flat_buffer buffer;
    for (;;) {
      http::request<http::string_body> request;
      co_await http::async_read(stream, buffer, request, asio::use_awaitable);
      const std::string range(request[http::field::range]);
      const std::string target(request.target());
      const TestResponse response = lookup(target, range);
      const std::string path = target.substr(0, target.find('?'));
      const auto sent = [this, path](int64_t count) {
        std::lock_guard<std::mutex> lock(mutex_);
        // A negative count wraps to a huge unsigned value, and the addition wraps back: adding
        // -262144 takes 262144 off the sum.
        body_bytes_sent_[path] += static_cast<uint64_t>(count);
      };
      // Runs on the server's thread without the mutex, so it may call setResponse or the getters;
      // the answer to this request is already chosen.
      if (response.onRequest)
        response.onRequest();
      const uint64_t length =
          response.generatedSize ? response.generatedSize : response.body.size();
      switch (response.fault) {
        case TestResponse::Fault::kCloseEarly:
          co_return;
        case TestResponse::Fault::kDelayHeaders:
          co_await Wait(response.delay);
          break;
        case TestResponse::Fault::kStallBody:
          // Announces the full length but sends half, rounded down: 4 bytes of a 9-byte body.
          co_await Write(stream, Head(response.status, LengthField(length)) +
                                     response.body.substr(0, response.body.size() / 2));
          co_await Wait(response.delay);
          co_return;
        case TestResponse::Fault::kTruncated:
          // Without announcedLength the head promises 1000 bytes more than follow: 1050 for a body
          // of 50.
          co_await Write(stream, Head(response.status, LengthField(response.announcedLength
                                                                       ? response.announcedLength
                                                                       : length + 1000)));
          co_await WriteBody(stream, response.generatedSize != 0, response.body, 0,
                             response.generatedSize ? response.generatedSize
                                                    : response.body.size(),
                             false, sent);
          co_return;
        case TestResponse::Fault::kDrip:
          co_await Write(stream, Head(response.status, LengthField(length)));
          // This `sent` is an offset and hides the callback of the same name.
          for (size_t sent = 0; sent < response.body.size(); sent += TestResponse::kDripBytes) {
            co_await Write(stream, response.body.substr(sent, TestResponse::kDripBytes));
            co_await Wait(response.delay);
          }
          co_return;
        case TestResponse::Fault::kEndlessChunked: {
          co_await Write(stream, Head(response.status, "Transfer-Encoding: chunked\r\n"));
          // The chunk size is hexadecimal: 10000 is 65536 bytes. No zero-sized chunk follows at
          // the end, so the client sees no proper end of the body.
          const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
          const auto end = std::chrono::steady_clock::now() + kEndlessTimeBound;
          for (uint64_t sent = 0;
               sent < kEndlessByteBound && std::chrono::steady_clock::now() < end;
               sent += 0x10000) {
            co_await Write(stream, chunk);
            if (response.delay.count() > 0)
              co_await Wait(response.delay);
          }
          co_return;
        }
        case TestResponse::Fault::kNone:
        case TestResponse::Fault::kCloseAfterAnswer:
        case TestResponse::Fault::kUnaskedAnswer:
          break;
      }
      // The whole body, or from the first byte a Range header asks for.
      uint64_t from = 0;
      unsigned status = response.status;
      std::string fields = LengthField(length);
      const std::optional<uint64_t> asked = RangeStart(range);
      // Here the test dictates the Content-Range, and an empty value leaves the field out. This
      // case goes before ignoreRange.
      if (status == 200 && asked && response.contentRange) {
        // Capped so that length - from cannot wrap: asking for 150 of 100 bytes gives an empty
        // part.
        from = std::min(*asked, length);
        status = 206;
        const std::string value = response.contentRange(*asked);
        fields =
            LengthField(length - from) + (value.empty() ? "" : "Content-Range: " + value + "\r\n");
      } else if (status == 200 && asked && !response.ignoreRange) {
        // Also keeps length - 1 below from wrapping, since an empty body always ends up here.
        if (*asked >= length) {
          co_await Write(stream, Head(416, "Content-Range: bytes */" + std::to_string(length) +
                                               "\r\n" + LengthField(0)));
          continue;
        }
        from = *asked;
        status = 206;
        // For 100 bytes asked from 40: Content-Length 60 and "bytes 40-99/100".
        fields = LengthField(length - from) + "Content-Range: bytes " + std::to_string(from) +
                 "-" + std::to_string(length - 1) + "/" + std::to_string(length) + "\r\n";
      }
      co_await Write(stream, Head(status, fields + response.extraHeaders));
      uint64_t to = length;
      // Counted from the start of the part: from 40 with closeAfterBytes 10 stops at 50, while the
      // head already sent still announces the rest.
      if (response.closeAfterBytes && (status == 200 || status == 206))
        to = std::min(length, from + response.closeAfterBytes);
      if (status == 200 || status == 206) {
        co_await WriteBody(stream, response.generatedSize != 0, response.body, from, to,
                           response.wrongPart && status == 206, sent);
      } else {
        co_await Write(stream, response.body);
      }
      // Closing is what shows the client that the body was cut short; on an open connection it
      // would go on waiting.
      if (to < length)
        co_return;
      if (response.fault == TestResponse::Fault::kUnaskedAnswer && response.unasked)
        co_await SendUnaskedAnswer(stream, *response.unasked);
      if (!request.keep_alive() || response.fault == TestResponse::Fault::kCloseAfterAnswer)
        co_return;
    }
  }

  // Declared before io_ and so destroyed after it, when the streams of suspended sessions are
  // gone.
  asio::ssl::context tls_;
  asio::io_context io_;
  tcp::acceptor acceptor_;
  // Set before the thread starts and not changed later, so it is read without the lock.
  uint16_t port_ = 0;
  std::thread thread_;
  // Guards the four containers below.
  mutable std::mutex mutex_;
  std::map<std::string, TestResponse> responses_;
  std::vector<std::string> targets_;
  std::vector<std::string> ranges_;
  std::map<std::string, uint64_t> body_bytes_sent_;
  std::atomic<int> accepted_{0};
  std::atomic<int> resumed_{0};
};

TestHttpsServer::TestHttpsServer(const std::string& certificate_pem,
                                 const std::string& key_pem,
                                 uint16_t port)
    : impl_(std::make_unique<Impl>(certificate_pem, key_pem, port)) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
TestHttpsServer::~TestHttpsServer() = default;

uint16_t TestHttpsServer::port() const {
  return impl_->port();
}

// `target` is appended as it is, so it must begin with a slash; it may carry a query.
std::string TestHttpsServer::url(const std::string& target) const {
  return "https://127.0.0.1:" + std::to_string(port()) + target;
}

void TestHttpsServer::setResponse(const std::string& path, const TestResponse& response) {
  impl_->setResponse(path, response);
}

std::vector<std::string> TestHttpsServer::requestTargets() const {
  return impl_->requestTargets();
}

int TestHttpsServer::acceptedConnections() const {
  return impl_->acceptedConnections();
}

int TestHttpsServer::resumedSessions() const {
  return impl_->resumedSessions();
}

std::vector<std::string> TestHttpsServer::requestRanges() const {
  return impl_->requestRanges();
}

uint64_t TestHttpsServer::bodyBytesSent(const std::string& path) const {
  return impl_->bodyBytesSent(path);
}
