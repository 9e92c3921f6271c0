// Opens N TLS connections to an HTTPS server on 127.0.0.1, waits until all N have finished their
// handshake (so that the server holds them all at once), then sends one GET on every connection
// and counts the complete 200 answers. Used by bench/service/run against the update service and
// nginx alike.
//   hold_connections PORT CA_FILE TARGET COUNT [SECONDS]
// Prints "connections=N established=E answered=A seconds=S"; exits 0 only when E == A == N.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using net::ip::tcp;

namespace {

// Shared by reference among the connections. Their handlers run only inside io.run_for on the main
// thread, so the counters need no lock.
struct Totals {
  int wanted = 0;
  int established = 0;
  int answered = 0;
  int failed = 0;
  std::vector<std::function<void()>> send_all;
};

// Goes through connect, handshake, a wait for the other connections, write and read. Each pending
// handler holds a shared_ptr to its connection, so the buffers it uses stay alive until it has
// run.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(net::io_context& io, net::ssl::context& tls, Totals& totals, std::string target)
      : stream_(io, tls), totals_(totals), target_(std::move(target)) {}

  void close() {
    // Operations still pending on the socket complete with an error, which lets their handlers
    // release the connection.
    beast::error_code ignored;
    beast::get_lowest_layer(stream_).socket().close(ignored);
  }

  void start(const tcp::endpoint& endpoint) {
    beast::get_lowest_layer(stream_).async_connect(
        endpoint, [self = shared_from_this()](beast::error_code ec) {
          if (ec)
            return self->fail("connect", ec);
          self->stream_.async_handshake(net::ssl::stream_base::client,
                                        [self](beast::error_code ec) { self->onHandshake(ec); });
        });
  }

 private:
  void onHandshake(beast::error_code ec) {
    if (ec)
      return fail("handshake", ec);
    totals_.send_all.push_back([self = shared_from_this()] { self->send(); });
    // With three wanted, the first two handshakes only store their callbacks and the third sends
    // all three requests. If one connection fails, the count is never reached and no request is
    // sent.
    if (++totals_.established == totals_.wanted) {
      std::printf("all %d connections established at once\n", totals_.wanted);
      for (auto& send : totals_.send_all)
        send();
    }
  }

  void send() {
    // The request is a member because async_write uses it after this function has returned. 11
    // means HTTP/1.1.
    request_ = {http::verb::get, target_, 11};
    request_.set(http::field::host, "127.0.0.1");
    http::async_write(stream_, request_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec)
        return self->fail("write", ec);
      // Raises Beast's default body limit to 4 GiB, so that a large file does not end the read
      // with an error.
      self->parser_.body_limit(1ull << 32);
      http::async_read(self->stream_, self->buffer_, self->parser_,
                       [self](beast::error_code ec, size_t) {
                         if (ec)
                           return self->fail("read", ec);
                         // The handler runs once the whole body has arrived, so a 200 cut short
                         // goes to fail instead of counting as answered.
                         if (self->parser_.get().result() == http::status::ok)
                           ++self->totals_.answered;
                         else
                           ++self->totals_.failed;
                       });
    });
  }

  void fail(const char* step, beast::error_code ec) {
    // Every failure is counted, but a message is printed only while fewer than five were counted
    // before it.
    if (totals_.failed++ < 5)
      std::fprintf(stderr, "%s: %s\n", step, ec.message().c_str());
  }

  beast::ssl_stream<beast::tcp_stream> stream_;
  Totals& totals_;
  std::string target_;
  beast::flat_buffer buffer_;
  http::request<http::empty_body> request_;
  http::response_parser<http::string_body> parser_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: hold_connections PORT CA_FILE TARGET COUNT [SECONDS]\n");
    return 2;
  }
  const auto port = static_cast<unsigned short>(std::atoi(argv[1]));
  const std::string ca = argv[2];
  const std::string target = argv[3];
  Totals totals;
  totals.wanted = std::atoi(argv[4]);
  const int seconds = argc > 5 ? std::atoi(argv[5]) : 30;

  net::io_context io;
  net::ssl::context tls(net::ssl::context::tls_client);
  tls.load_verify_file(ca);
  // A server certificate that does not chain to CA_FILE fails the handshake, so that connection
  // never counts as established.
  tls.set_verify_mode(net::ssl::verify_peer);
  const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), port);
  std::vector<std::shared_ptr<Connection>> connections;
  for (int i = 0; i < totals.wanted; ++i) {
    connections.push_back(std::make_shared<Connection>(io, tls, totals, target));
    // Only queues the connect; no handler runs before io.run_for.
    connections.back()->start(endpoint);
  }
  const auto start = std::chrono::steady_clock::now();
  // Returns early once no work is left, otherwise when the time limit is reached.
  io.run_for(std::chrono::seconds(seconds));
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("connections=%d established=%d answered=%d seconds=%.3f\n", totals.wanted,
              totals.established, totals.answered, elapsed);
  std::fflush(stdout);
  // Let the handlers still queued see their sockets closed, so that every connection is gone
  // before the I/O context.
  for (auto& connection : connections)
    connection->close();
  // The stored callbacks own their connections, and totals, declared before io, is destroyed after
  // it. Clearing them here keeps connections from outliving the I/O context.
  totals.send_all.clear();
  // A context that has run out of work stays stopped, and without the restart the next run_for
  // would return at once.
  io.restart();
  io.run_for(std::chrono::seconds(5));
  return totals.established == totals.wanted && totals.answered == totals.wanted ? 0 : 1;
}
