#ifndef SERVICE_HTTPS_SESSION_H_
#define SERVICE_HTTPS_SESSION_H_

#include <chrono>
#include <memory>
#include <optional>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "service/request_router.h"

// One client connection: TLS handshake, then HTTP/1.1 requests answered one after the other
// while the client keeps the connection. Every step has a deadline: the handshake and each whole
// request must arrive within the time-out, and while an answer is sent each piece must be taken
// within it; a connection that misses one is closed. A request that cannot be parsed is answered
// 400 and the connection closed. Runs on the one thread of its socket's I/O context; the session
// lives as long as a handler holds it, and after closeNow() no handler keeps it.
class HttpsSession : public std::enable_shared_from_this<HttpsSession> {
 public:
  HttpsSession(boost::asio::ip::tcp::socket socket,
               boost::asio::ssl::context& tls,
               const RequestRouter& router,
               std::chrono::seconds timeout);

  void run();

 private:
  template <class Body>
  struct Outgoing;

  void onHandshake(boost::system::error_code ec);
  void readRequest();
  void onRead(boost::system::error_code ec);
  void answer(ServiceReply reply, unsigned version, bool keep_alive, bool head);
  template <class Body>
  void send(std::shared_ptr<Outgoing<Body>> outgoing);
  template <class Body>
  void writeSome(std::shared_ptr<Outgoing<Body>> outgoing);
  void afterAnswer(bool keep_alive);
  void shutdown();
  void closeNow();

  // One timer per connection instead of one per operation: each step only moves the deadline
  // forward, and the timer, when it fires, closes the connection or waits for the new deadline.
  void extendDeadline();
  void armWatchdog();

  boost::beast::ssl_stream<boost::asio::ip::tcp::socket> stream_;
  boost::asio::steady_timer watchdog_;
  std::chrono::steady_clock::time_point deadline_;
  bool closed_ = false;
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::empty_body>> parser_;
  const RequestRouter& router_;
  const std::chrono::seconds timeout_;
};

#endif  // SERVICE_HTTPS_SESSION_H_
