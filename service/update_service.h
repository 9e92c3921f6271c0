#ifndef SERVICE_UPDATE_SERVICE_H_
#define SERVICE_UPDATE_SERVICE_H_

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "service/release_catalog.h"
#include "service/request_router.h"
#include "service/service_config.h"

// The update service: accepts TLS connections and serves the releases of one folder. Each I/O
// thread runs its own I/O context, and each connection lives on one of them (handed out in turn),
// so a connection never waits for another thread. start, runThreads, stop and join are called
// from one controlling thread (stop may also come from any other thread).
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

  // Starts the I/O threads (--threads; 0: one per processor) that serve until stop().
  void runThreads();

  // Ends every connection and makes the I/O threads return. Any thread.
  void stop();
  void join();

  uint16_t port() const { return port_; }
  const ServiceUrls& urls() const { return urls_; }
  ReleaseCatalog& catalog() { return *catalog_; }

 private:
  void accept();

  using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;

  const ServiceConfig config_;
  boost::asio::ssl::context tls_;
  std::unique_ptr<ReleaseCatalog> catalog_;
  std::unique_ptr<RequestRouter> router_;
  ServiceUrls urls_;
  uint16_t port_ = 0;
  // After everything a connection refers to; the destructor drops the contexts (and with them
  // the connections still queued) first.
  std::vector<std::unique_ptr<boost::asio::io_context>> contexts_;
  std::vector<WorkGuard> keep_running_;
  size_t next_context_ = 0;
  std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor_;
  std::unique_ptr<boost::asio::steady_timer> accept_retry_;
  std::vector<std::thread> threads_;
};

#endif  // SERVICE_UPDATE_SERVICE_H_
