/*
 * Carries one connection through a chain of asynchronous steps: handshake, readRequest, onRead,
 * answer, writeSome until the response is out, then afterAnswer, which goes back to readRequest or
 * on to shutdown. At most one stream operation is pending at a time, next to the watchdog timer,
 * and they share deadline_ and closed_. Socket and TLS errors end in closeNow, while a request
 * that cannot be parsed still gets an answer. The session must already be owned by a shared_ptr
 * when run is called, because run calls shared_from_this.
 */
#include "service/https_session.h"

#include <boost/asio/dispatch.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace net = boost::asio;
using boost::system::error_code;

namespace {

constexpr unsigned kHeaderLimit = 16 * 1024;
constexpr const char kServerName[] = "corvanta-update-service";

// Every http::error value has the same category, so bad_target only serves to get hold of it.
// Socket and TLS errors have other categories and give false.
bool IsHttpParseError(const error_code& ec) {
  return ec.category() == make_error_code(http::error::bad_target).category();
}

}  // namespace

// A response and its serializer, which refers to it, kept together until the last byte is sent.
template <class Body>
struct HttpsSession::Outgoing {
  explicit Outgoing(http::response<Body>&& response, std::shared_ptr<const void> held = nullptr)
      : held(std::move(held)), message(std::move(response)), serializer(message) {}
  // What the body refers to, when it does not own its bytes.
  std::shared_ptr<const void> held;
  http::response<Body> message;
  // Declared after message because members are constructed in order and the serializer is given a
  // reference to message. For the same reason the object must stay where it was made, hence the
  // shared_ptr that writeSome passes along.
  http::serializer<false, Body> serializer;
};

HttpsSession::HttpsSession(net::ip::tcp::socket socket,
                           net::ssl::context& tls,
                           const RequestRouter& router,
                           std::chrono::seconds timeout)
    : stream_(std::move(socket), tls),
      watchdog_(stream_.get_executor()),
      router_(router),
      timeout_(timeout) {}

void HttpsSession::run() {
  // Start on the thread of the I/O context that the socket belongs to.
  net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
    error_code ignored;
    beast::get_lowest_layer(self->stream_).set_option(net::ip::tcp::no_delay(true), ignored);
    self->extendDeadline();
    self->armWatchdog();
    self->stream_.async_handshake(net::ssl::stream_base::server,
                                  [self](error_code ec) { self->onHandshake(ec); });
  });
}

void HttpsSession::extendDeadline() {
  deadline_ = std::chrono::steady_clock::now() + timeout_;
}

void HttpsSession::armWatchdog() {
  watchdog_.expires_at(deadline_);
  watchdog_.async_wait([self = shared_from_this()](error_code ec) {
    // The closed_ check covers a timer that had already expired when closeNow cancelled it, whose
    // handler then comes without an error.
    if (ec || self->closed_)
      return;
    // With a time-out of 30 s, a timer armed at 0 fires at 30. If a step at 20 moved deadline_ to
    // 50, the connection is still in time and the timer is armed again for 50.
    if (std::chrono::steady_clock::now() >= self->deadline_)
      return self->closeNow();
    self->armWatchdog();
  });
}

void HttpsSession::onHandshake(error_code ec) {
  if (ec)
    return closeNow();
  readRequest();
}

void HttpsSession::readRequest() {
  // A parser takes a single message, so each request gets a new one, which destroys the request
  // before it. buffer_ is kept, since it may already hold bytes of the next request.
  parser_.emplace();
  parser_->header_limit(kHeaderLimit);
  parser_->body_limit(0);
  // The deadline covers waiting for the request as well as reading it, so that neither an idle
  // connection nor a client sending its header slowly holds the session.
  extendDeadline();
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](error_code ec, size_t) { self->onRead(ec); });
}

void HttpsSession::onRead(error_code ec) {
  if (ec == http::error::end_of_stream)
    return shutdown();
  if (ec) {
    // A partial message means that the connection ended inside the request, so it is closed
    // without an answer. A header longer than kHeaderLimit counts as a parse error and gets the
    // 400.
    if (IsHttpParseError(ec) && ec != http::error::partial_message) {
      ServiceReply reply;
      reply.status = http::status::bad_request;
      reply.content_type = "text/plain; charset=utf-8";
      reply.body = "bad request\n";
      return answer(std::move(reply), 11, false, false);
    }
    return closeNow();
  }
  const auto& request = parser_->get();
  const auto target = request.target();
  ServiceReply reply =
      router_.route(request.method(), std::string_view(target.data(), target.size()), request);
  const bool keep_alive = request.keep_alive() && reply.status != http::status::bad_request;
  answer(std::move(reply), request.version(), keep_alive, request.method() == http::verb::head);
}

void HttpsSession::answer(ServiceReply reply, unsigned version, bool keep_alive, bool head) {
  auto fill = [&](auto& response) {
    response.result(reply.status);
    response.version(version);
    response.set(http::field::server, kServerName);
    response.set(http::field::content_type, reply.content_type);
    if (reply.status == http::status::method_not_allowed)
      response.set(http::field::allow, "GET, HEAD");
    for (const auto& [name, value] : reply.fields)
      response.set(name, value);
    // Comes after version, on which the Connection field depends: a connection that stays open
    // needs none in HTTP/1.1 but "keep-alive" in HTTP/1.0.
    response.keep_alive(keep_alive);
  };

  if (head) {
    http::response<http::empty_body> response;
    fill(response);
    // A HEAD answer has no body but gives the length that a GET would have, looking for the
    // content in the same order as below: file, shared body, own body.
    response.content_length(reply.file          ? reply.file->size()
                            : reply.shared_body ? reply.shared_body->size()
                                                : reply.body.size());
    return send(std::make_shared<Outgoing<http::empty_body>>(std::move(response)));
  }
  if (reply.file) {
    http::response<FileStreamBody> response;
    fill(response);
    response.body() = std::move(*reply.file);
    response.prepare_payload();
    return send(std::make_shared<Outgoing<FileStreamBody>>(std::move(response)));
  }
  if (reply.shared_body) {
    http::response<http::span_body<const char>> response;
    fill(response);
    response.body() = http::span_body<const char>::value_type(reply.shared_body->data(),
                                                              reply.shared_body->size());
    response.prepare_payload();
    // The span only points at the bytes, so their owner moves into Outgoing and keeps them alive
    // until the write is over.
    return send(std::make_shared<Outgoing<http::span_body<const char>>>(
        std::move(response), std::move(reply.shared_body)));
  }
  http::response<http::string_body> response;
  fill(response);
  response.body() = std::move(reply.body);
  response.prepare_payload();
  send(std::make_shared<Outgoing<http::string_body>>(std::move(response)));
}

template <class Body>
void HttpsSession::send(std::shared_ptr<Outgoing<Body>> outgoing) {
  writeSome(std::move(outgoing));
}

template <class Body>
void HttpsSession::writeSome(std::shared_ptr<Outgoing<Body>> outgoing) {
  // A fresh deadline for every piece: a large file may take long in all, but a client that stops
  // taking data is dropped after one time-out.
  extendDeadline();
  auto& serializer = outgoing->serializer;
  http::async_write_some(
      stream_, serializer,
      [self = shared_from_this(), outgoing = std::move(outgoing)](error_code ec, size_t) mutable {
        if (ec)
          return self->closeNow();
        if (!outgoing->serializer.is_done())
          return self->writeSome(std::move(outgoing));
        self->afterAnswer(outgoing->message.keep_alive());
      });
}

void HttpsSession::afterAnswer(bool keep_alive) {
  if (!keep_alive)
    return shutdown();
  readRequest();
}

void HttpsSession::shutdown() {
  extendDeadline();
  stream_.async_shutdown([self = shared_from_this()](error_code) { self->closeNow(); });
}

void HttpsSession::closeNow() {
  // Closing aborts a pending operation, whose handler then calls closeNow again; the later calls
  // must do nothing.
  if (closed_)
    return;
  closed_ = true;
  watchdog_.cancel();
  error_code ignored;
  beast::get_lowest_layer(stream_).shutdown(net::ip::tcp::socket::shutdown_both, ignored);
  beast::get_lowest_layer(stream_).close(ignored);
}
