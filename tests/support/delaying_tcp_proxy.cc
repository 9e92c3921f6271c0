#include "tests/support/delaying_tcp_proxy.h"

#include <array>
#include <atomic>
#include <list>
#include <thread>
#include <utility>  // before Boost.Asio 1.74's awaitable.hpp, which uses std::exchange without it
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr std::chrono::milliseconds kForwardWhenPoll(5);

// Both ends of one accepted connection; kept alive by the coroutines working on it (and, when
// stalled, by the proxy). Touched only on the proxy's thread.
struct Connection {
  explicit Connection(tcp::socket accepted)
      : client(std::move(accepted)),
        upstream(client.get_executor()),
        timer(client.get_executor()) {}

  void close() {
    boost::system::error_code ignored;
    client.close(ignored);
    upstream.close(ignored);
    timer.cancel();
  }

  tcp::socket client;
  tcp::socket upstream;
  asio::steady_timer timer;
};

// Copies what arrives on `from` to `to`. When `from` ends, `to` is ended for sending only, so that
// its peer sees the end while the other direction goes on; any other failure closes both ends.
// `ended`, when given, is counted up once `from` has ended or failed.
asio::awaitable<void> Pipe(std::shared_ptr<Connection> connection,
                           tcp::socket& from,
                           tcp::socket& to,
                           std::atomic<int>* ended) {
  std::vector<char> buffer(kChunk);
  boost::system::error_code error;
  try {
    for (;;) {
      const size_t count = co_await from.async_read_some(asio::buffer(buffer), asio::use_awaitable);
      co_await asio::async_write(to, asio::buffer(buffer.data(), count), asio::use_awaitable);
    }
  } catch (const boost::system::system_error& failure) {
    error = failure.code();
  }
  if (ended)
    ++*ended;
  if (error == asio::error::eof) {
    boost::system::error_code ignored;
    to.shutdown(tcp::socket::shutdown_send, ignored);
  } else {
    connection->close();
  }
}

}  // namespace

class DelayingTcpProxy::Impl {
 public:
  Impl(uint16_t targetPort,
       Mode mode,
       std::chrono::milliseconds delay,
       std::function<bool()> forwardWhen)
      : mode_(mode),
        delay_(delay),
        forward_when_(std::move(forwardWhen)),
        target_(asio::ip::make_address("127.0.0.1"), targetPort),
        acceptor_(io_) {
    // Any free port, and without SO_REUSEADDR, which would narrow the kernel's choice to half of
    // the ephemeral range.
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    acceptor_.open(endpoint.protocol());
    acceptor_.bind(endpoint);
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    asio::co_spawn(io_, accept(), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
  }

  // Every socket is closed on the proxy's thread, which then stops before any further completion
  // runs; the coroutines still suspended are destroyed with the io_context.
  ~Impl() {
    asio::post(io_, [this] {
      boost::system::error_code ignored;
      acceptor_.close(ignored);
      for (const std::weak_ptr<Connection>& weak : connections_) {
        if (const std::shared_ptr<Connection> connection = weak.lock())
          connection->close();
      }
      held_.clear();
      io_.stop();
    });
    thread_.join();
  }

  uint16_t port() const { return port_; }
  int acceptedConnections() const { return accepted_.load(); }
  int endedConnections() const { return ended_.load(); }

 private:
  asio::awaitable<void> accept() {
    try {
      for (;;) {
        tcp::socket socket = co_await acceptor_.async_accept(asio::use_awaitable);
        ++accepted_;
        auto connection = std::make_shared<Connection>(std::move(socket));
        connections_.remove_if(
            [](const std::weak_ptr<Connection>& weak) { return weak.expired(); });
        connections_.push_back(connection);
        if (mode_ == Mode::kStall)
          held_.push_back(std::move(connection));
        else
          asio::co_spawn(io_, forward(std::move(connection)), asio::detached);
      }
    } catch (const boost::system::system_error&) {
      // The acceptor was closed.
    }
  }

  asio::awaitable<void> forward(std::shared_ptr<Connection> connection) {
    try {
      if (delay_.count() > 0) {
        connection->timer.expires_after(delay_);
        co_await connection->timer.async_wait(asio::use_awaitable);
      }
      while (forward_when_ && !forward_when_()) {
        connection->timer.expires_after(kForwardWhenPoll);
        co_await connection->timer.async_wait(asio::use_awaitable);
      }
      co_await connection->upstream.async_connect(target_, asio::use_awaitable);
    } catch (const boost::system::system_error&) {
      connection->close();
      co_return;
    }
    asio::co_spawn(io_, Pipe(connection, connection->client, connection->upstream, &ended_),
                   asio::detached);
    asio::co_spawn(io_, Pipe(connection, connection->upstream, connection->client, nullptr),
                   asio::detached);
  }

  // Declared first so that it goes last: the sockets and coroutines below belong to it.
  asio::io_context io_;
  const Mode mode_;
  const std::chrono::milliseconds delay_;
  const std::function<bool()> forward_when_;
  const tcp::endpoint target_;
  tcp::acceptor acceptor_;
  uint16_t port_ = 0;
  std::atomic<int> accepted_{0};
  std::atomic<int> ended_{0};
  // Proxy thread only: every connection still alive, and the stalled ones, owned here.
  std::list<std::weak_ptr<Connection>> connections_;
  std::vector<std::shared_ptr<Connection>> held_;
  std::thread thread_;
};

DelayingTcpProxy::DelayingTcpProxy(uint16_t targetPort,
                                   Mode mode,
                                   std::chrono::milliseconds delay,
                                   std::function<bool()> forwardWhen)
    : impl_(std::make_unique<Impl>(targetPort, mode, delay, std::move(forwardWhen))) {}

DelayingTcpProxy::~DelayingTcpProxy() = default;

uint16_t DelayingTcpProxy::port() const {
  return impl_->port();
}

std::string DelayingTcpProxy::url(const std::string& target) const {
  return "https://127.0.0.1:" + std::to_string(port()) + target;
}

int DelayingTcpProxy::acceptedConnections() const {
  return impl_->acceptedConnections();
}

int DelayingTcpProxy::endedConnections() const {
  return impl_->endedConnections();
}
