/*
 * Runs the server on a set of single-threaded I/O contexts. The constructor creates the contexts,
 * the acceptor and its retry timer; start validates the configuration, binds, resolves the URLs
 * and queues the first accept, which completes only once runThreads has given the contexts their
 * threads. Each accepted socket is tied to the next context in turn and handed to a session that
 * shares the TLS context and the router.
 */
#include "service/update_service.h"

#include <algorithm>

#include <openssl/ssl.h>
#include <boost/filesystem/operations.hpp>

#include "service/https_session.h"
#include "service/service_log.h"

namespace net = boost::asio;
using boost::system::error_code;
using net::ip::tcp;

namespace {

// The host part of a URL for the listening address; a wildcard address gives "localhost".
std::string UrlHost(const net::ip::address& address) {
  if (address.is_unspecified())
    return "localhost";
  if (address.is_v6())
    return "[" + address.to_string() + "]";
  return address.to_string();
}

}  // namespace

UpdateService::UpdateService(ServiceConfig config)
    : config_(std::move(config)), tls_(net::ssl::context::tls_server) {
  const int count = config_.threads > 0
                        ? config_.threads
                        : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int i = 0; i < count; ++i) {
    // The hint 1 promises that a single thread runs this context; the guard added next keeps run()
    // from returning while there is no work.
    contexts_.push_back(std::make_unique<net::io_context>(1));
    keep_running_.emplace_back(contexts_.back()->get_executor());
  }
  acceptor_ = std::make_unique<tcp::acceptor>(*contexts_[0]);
  accept_retry_ = std::make_unique<net::steady_timer>(*contexts_[0]);
}

UpdateService::~UpdateService() {
  // The threads must have ended before anything is torn down. The timer, the acceptor and the
  // guards refer to the contexts, so they go first.
  stop();
  join();
  accept_retry_.reset();
  acceptor_.reset();
  keep_running_.clear();
  contexts_.clear();
}

bool UpdateService::start(std::string* error) {
  boost::system::error_code ec;
  if (!boost::filesystem::is_directory(config_.releases, ec)) {
    *error = "the releases folder " + config_.releases + " does not exist";
    return false;
  }

  catalog_ = std::make_unique<ReleaseCatalog>(config_.releases);
  if (!catalog_->ready(error))
    return false;

  tls_.set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                       net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                       net::ssl::context::no_tlsv1_1 | net::ssl::context::single_dh_use,
                   ec);
  tls_.use_certificate_chain_file(config_.cert, ec);
  if (ec) {
    *error = "cannot load the certificate " + config_.cert + ": " + ec.message();
    return false;
  }
  tls_.use_private_key_file(config_.key, net::ssl::context::pem, ec);
  if (ec || SSL_CTX_check_private_key(tls_.native_handle()) != 1) {
    *error = "cannot load the key " + config_.key + " for the certificate";
    return false;
  }

  const net::ip::address address = net::ip::make_address(config_.listen_host, ec);
  if (ec) {
    *error = "bad listening address " + config_.listen_host;
    return false;
  }
  const tcp::endpoint endpoint(address, config_.listen_port);
  // Each step runs only if those before it succeeded, so `ec` keeps the first failure for the
  // message. Address reuse must be set before bind to affect it.
  acceptor_->open(endpoint.protocol(), ec);
  if (!ec)
    acceptor_->set_option(net::socket_base::reuse_address(true), ec);
  if (!ec)
    acceptor_->bind(endpoint, ec);
  if (!ec)
    acceptor_->listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    *error = "cannot listen on " + config_.listen_host + ":" + std::to_string(config_.listen_port) +
             ": " + ec.message();
    return false;
  }
  // Port 0 lets the system choose, so the real port is read back before a URL is built from it.
  port_ = acceptor_->local_endpoint().port();

  urls_.public_url = config_.public_url.empty()
                         ? "https://" + UrlHost(address) + ":" + std::to_string(port_)
                         : config_.public_url;
  urls_.mirrors =
      config_.mirrors.empty() ? std::vector<std::string>{urls_.public_url} : config_.mirrors;
  urls_.files_url = config_.files_url.empty() ? urls_.public_url + "/files" : config_.files_url;

  // The router keeps its own copy of the URLs, so they must be complete by now.
  router_ = std::make_unique<RequestRouter>(urls_, catalog_.get());
  accept();
  return true;
}

void UpdateService::accept() {
  // With three contexts the sockets go to 0, 1, 2, 0 and so on. The accept and timer handlers run
  // on context 0, so the index needs no lock.
  net::io_context& context = *contexts_[next_context_];
  next_context_ = (next_context_ + 1) % contexts_.size();
  acceptor_->async_accept(context, [this](error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted)
      return;
    if (ec) {
      // Out of descriptors, most likely: wait for connections to end rather than spin.
      ServiceLog("accept failed: " + ec.message());
      accept_retry_->expires_after(std::chrono::milliseconds(100));
      accept_retry_->async_wait([this](error_code wait_ec) {
        if (!wait_ec)
          accept();
      });
      return;
    }
    std::make_shared<HttpsSession>(std::move(socket), tls_, *router_,
                                   std::chrono::seconds(config_.timeout_seconds))
        ->run();
    accept();
  });
}

void UpdateService::runThreads() {
  for (auto& context : contexts_)
    threads_.emplace_back([&context] { context->run(); });
}

void UpdateService::stop() {
  // Nothing restarts a stopped context, so threads started after this would return at once.
  for (auto& context : contexts_)
    context->stop();
}

void UpdateService::join() {
  // Blocks until stop() is called, because the guards keep the contexts running. Clearing the list
  // makes a second join, as from the destructor, do nothing.
  for (std::thread& thread : threads_) {
    if (thread.joinable())
      thread.join();
  }
  threads_.clear();
}
