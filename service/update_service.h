#ifndef SERVICE_UPDATE_SERVICE_H_
#define SERVICE_UPDATE_SERVICE_H_

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "service/release_catalog.h"
#include "service/request_router.h"
#include "service/service_config.h"

// The update service: accepts TLS connections and serves the releases of one folder, on a set of
// I/O threads. start, runThreads, stop and join are called from one controlling thread (stop may
// also come from any other thread); the connections live on the I/O threads.
class UpdateService {
 public:
  explicit UpdateService(ServiceConfig config);
  // Stops and joins the I/O threads.
  ~UpdateService();

  UpdateService(const UpdateService&) = delete;
  UpdateService& operator=(const UpdateService&) = delete;

  // Checks the releases folder, loads the certificate and key, binds and listens, and resolves
  // the public URLs. False, with the reason in `error`, when any of that fails.
  bool start(std::string* error);

  // Starts `count` I/O threads (0: one per processor) that serve until stop().
  void runThreads(int count);

  // Ends every connection and makes the I/O threads return. Any thread.
  void stop();
  void join();

  uint16_t port() const { return port_; }
  const ServiceUrls& urls() const { return urls_; }
  ReleaseCatalog& catalog() { return *catalog_; }

 private:
  void accept();

  const ServiceConfig config_;
  boost::asio::ssl::context tls_;
  std::unique_ptr<ReleaseCatalog> catalog_;
  std::unique_ptr<RequestRouter> router_;
  ServiceUrls urls_;
  uint16_t port_ = 0;
  // Declared after everything a connection refers to, so that connections still queued are
  // destroyed first.
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer accept_retry_;
  std::vector<std::thread> threads_;
};

#endif  // SERVICE_UPDATE_SERVICE_H_
