/*
 * Gives the tests a running update service and clients to question it from outside. ServiceTest
 * writes releases into a temporary folder, starts a service over it and builds URLs from the port
 * the service reports. CurlGet makes ordinary requests, while RawTlsExchange sends bytes as given
 * and times the connection. Both clients and the service draw on one shared set of certificates,
 * created at first use. The digest helpers run md5sum in a shell to get an independent value.
 */
#include "tests/support/service_harness.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <curl/curl.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/filesystem/operations.hpp>

#if defined(_WIN32)
#include "tests/support/host_shell_win.h"
#endif

namespace net = boost::asio;
using net::ip::tcp;

// The static initializer runs once, even with several threads calling. The folder is never freed,
// so its files remain in place while other static objects are destroyed. A failing script marks
// the current test as failed, but the paths are returned all the same and the script is not run
// again.
const TestCertificates& SharedTestCertificates() {
  static TempFolder* folder = new TempFolder();
  static TestCertificates certificates = [] {
    const boost::filesystem::path out = folder->path();
#if defined(_WIN32)
    const std::string command =
        ShellQuoted(std::string(CORVANTA_SOURCE_DIR) + "/scripts/make-test-ca") + " " +
        ShellQuoted(HostPathOf(out));
    if (RunHostShell(command) != 0)
      ADD_FAILURE() << "scripts/make-test-ca failed";
#else
    const std::string command = std::string(CORVANTA_SOURCE_DIR) + "/scripts/make-test-ca '" +
                                out.string() + "' >/dev/null";
    if (std::system(command.c_str()) != 0)
      ADD_FAILURE() << "scripts/make-test-ca failed";
#endif
    return TestCertificates{(out / "ca.pem").string(), (out / "server.pem").string(),
                            (out / "server.key").string()};
  }();
  return certificates;
}

namespace {

// libcurl aborts the transfer when a callback returns a number other than the bytes it was given.
size_t AppendBody(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Gets one header line per call. The line "ETag: abc\r\n" is stored as "etag" with the value
// "abc"; the status line and the blank last line have no colon and are skipped. A repeated name
// keeps its last value.
size_t AppendHeader(char* data, size_t size, size_t count, void* out) {
  const std::string line(data, size * count);
  const size_t colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    // The cast matters: std::tolower is undefined for negative char values.
    for (char& c : name)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' '))
      value.erase(0, 1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n'))
      value.pop_back();
    (*static_cast<std::map<std::string, std::string>*>(out))[name] = value;
  }
  return size * count;
}

}  // namespace

// A transfer that fails leaves status at 0, though body and headers keep what had arrived by then.
HttpAnswer CurlGet(const std::string& url, const CurlGetOptions& options) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  HttpAnswer answer;
  CURL* curl = curl_easy_init();
  curl_slist* fields = nullptr;
  for (const std::string& field : options.fields)
    fields = curl_slist_append(fields, field.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // libcurl does not copy this list, so it is freed only after the transfer.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, fields);
  curl_easy_setopt(curl, CURLOPT_CAINFO, SharedTestCertificates().ca.c_str());
  // Drops libcurl's default certificate directory, leaving the test CA as the only root.
  curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  if (!options.unix_socket.empty())
    curl_easy_setopt(curl, CURLOPT_UNIX_SOCKET_PATH, options.unix_socket.c_str());
  // Without this, libcurl would shorten /a/../b to /b before sending it.
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(curl, CURLOPT_NOBODY, options.head ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, AppendHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.headers);
  if (curl_easy_perform(curl) == CURLE_OK)
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_slist_free_all(fields);
  curl_easy_cleanup(curl);
  return answer;
}

HttpAnswer CurlGet(const std::string& url, bool head) {
  CurlGetOptions options;
  options.head = head;
  return CurlGet(url, options);
}

// Each handler starts the next step: connect, handshake, write, then reads until one fails. The
// handlers capture locals by reference, which works because they run only inside run_for on this
// thread.
RawExchange RawTlsExchange(uint16_t port,
                           const std::string& request,
                           std::chrono::milliseconds limit) {
  RawExchange result;
  net::io_context io;
  net::ssl::context tls(net::ssl::context::tls_client);
  tls.load_verify_file(SharedTestCertificates().ca);
  net::ssl::stream<tcp::socket> stream(io, tls);
  stream.set_verify_mode(net::ssl::verify_peer);
  stream.set_verify_callback(net::ssl::host_name_verification("127.0.0.1"));

  const auto start = std::chrono::steady_clock::now();
  std::array<char, 16384> chunk{};
  std::function<void()> read_more = [&] {
    stream.async_read_some(net::buffer(chunk), [&](boost::system::error_code ec, size_t n) {
      result.received.append(chunk.data(), n);
      // Bytes that came with the error are already appended. Whatever the read error, a clean
      // close or a reset, it counts as closed by the server.
      if (ec) {
        result.closed_by_server = true;
        result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        return;
      }
      read_more();
    });
  };
  stream.next_layer().async_connect(
      tcp::endpoint(net::ip::make_address("127.0.0.1"), port), [&](boost::system::error_code ec) {
        if (ec)
          return;
        stream.async_handshake(net::ssl::stream_base::client, [&](boost::system::error_code ec) {
          if (ec)
            return;
          result.handshake_done = true;
          // With nothing to send, the exchange shows how long the server keeps a silent client.
          if (request.empty())
            return read_more();
          net::async_write(stream, net::buffer(request), [&](boost::system::error_code ec, size_t) {
            if (!ec)
              read_more();
          });
        });
      });
  // Returns at the limit, or sooner once no handler is pending. Without a read error, elapsed is
  // set to the whole limit.
  io.run_for(limit);
  if (!result.closed_by_server)
    result.elapsed = limit;
  return result;
}

int RawStatus(const std::string& received) {
  // In "HTTP/1.1 404" the code occupies characters 9 to 11, hence the minimum of 12.
  if (received.rfind("HTTP/1.", 0) != 0 || received.size() < 12)
    return 0;
  return std::atoi(received.substr(9, 3).c_str());
}

namespace {

// Keeps the first 32 characters, the length of an MD5 in hex, and so cuts off the file name md5sum
// prints after it. Empty when the command printed nothing.
std::string DigestPrintedBy(const std::string& command) {
#if defined(_WIN32)
  TempFolder folder;
  const boost::filesystem::path printed = folder.path() / "digest";
  if (RunHostShell(command + " > " + ShellQuoted(HostPathOf(printed))) != 0)
    return std::string();
  return ReadFileText(printed).substr(0, 32);
#else
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return std::string();
  char line[4096] = {};
  const bool read = std::fgets(line, sizeof(line), pipe) != nullptr;
  pclose(pipe);
  return read ? std::string(line).substr(0, 32) : std::string();
#endif
}

}  // namespace

std::string Md5sumOf(const std::string& path) {
#if defined(_WIN32)
  return DigestPrintedBy("md5sum " + ShellQuoted(HostPathOf(path)));
#else
  // The path stands between single quotes, so it must not contain one.
  return DigestPrintedBy("md5sum '" + path + "'");
#endif
}

std::string Md5sumOfText(const std::string& text) {
  // printf '%s' adds no newline, which would change the digest, and takes a percent sign in the
  // text literally.
  return DigestPrintedBy("printf '%s' '" + text + "' | md5sum");
}

// temp_ is declared before releases_root_, so it exists when the path is built from it.
ServiceTest::ServiceTest() : releases_root_((temp_.path() / "releases").string()) {
  boost::filesystem::create_directories(releases_root_);
}

std::string ServiceTest::writeRelease(const std::string& relative, const std::string& content) {
  return temp_.write("releases/" + relative, content).string();
}

std::unique_ptr<TestUpdateService> ServiceTest::makeService(
    const std::function<void(ServiceConfig*)>& adjust) const {
  ServiceConfig config;
  config.listen_host = "127.0.0.1";
  // Port 0 lets the system pick a free port; url() asks the service which one it got.
  config.listen_port = 0;
  config.releases = releases_root_;
  config.cert = SharedTestCertificates().cert;
  config.key = SharedTestCertificates().key;
  config.threads = 2;
  // Runs last, so it can replace the defaults above.
  if (adjust)
    adjust(&config);
  auto service = std::make_unique<TestUpdateService>(config);
  std::string error;
  if (!service->start(&error)) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  service->runThreads();
  return service;
}

// A repeated call starts the new service before the old one is released.
void ServiceTest::startService(const std::function<void(ServiceConfig*)>& adjust) {
  service_ = makeService(adjust);
  ASSERT_TRUE(service_);
}

std::string ServiceTest::url(const std::string& path_and_query) const {
  return "https://127.0.0.1:" + std::to_string(service_->port()) + path_and_query;
}
