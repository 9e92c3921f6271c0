#include <stdlib.h>

#if defined(_WIN32)
// Winsock 2 before windows.h, which would bring in the old Winsock that Asio cannot use.
#include <winsock2.h>
#include <windows.h>
#endif

#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>  // before Boost.Asio 1.74's awaitable.hpp, which uses std::exchange without it

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "net/curl_helper.h"
#include "platform/proxy_settings.h"
#include "tests/support/https_test_fixture.h"
#include "tests/support/posix_environment.h"

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// A plain-TCP proxy on 127.0.0.1 that records the first line of each request (a CONNECT for an
// https URL) and refuses it with 403.
class RefusingProxy {
 public:
  // Port 0 lets the system pick a free port, and the acceptor listens once constructed, so url()
  // works at once and an early client waits in the queue. The coroutine is spawned before the
  // thread starts because io_.run() returns immediately when it has no work.
  RefusingProxy() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    asio::co_spawn(io_, accept(), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
  }
  // accept() loops without end, so run() does not return by itself: stopping io_ has to come
  // before the join.
  ~RefusingProxy() {
    io_.stop();
    thread_.join();
  }

  std::string url() const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
  }
  std::vector<std::string> requestLines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  asio::awaitable<void> accept() {
    for (;;) {
      tcp::socket socket = co_await acceptor_.async_accept(asio::use_awaitable);
      // The empty handler drops the exception answer() ends with when a client hangs up early; the
      // loop goes on accepting.
      asio::co_spawn(io_, answer(std::move(socket)), [](std::exception_ptr) {});
    }
  }
  // The request line is stored before the 403 goes out, so a client that has seen the refusal
  // finds its line in requestLines(). A head that fills 64 KiB without a blank line fails the read
  // and is not recorded.
  asio::awaitable<void> answer(tcp::socket socket) {
    asio::streambuf buffer(64 * 1024);
    co_await asio::async_read_until(socket, buffer, "\r\n\r\n", asio::use_awaitable);
    std::string head(asio::buffers_begin(buffer.data()), asio::buffers_end(buffer.data()));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(head.substr(0, head.find("\r\n")));
    }
    static const std::string kRefusal = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
    co_await asio::async_write(socket, asio::buffer(kRefusal), asio::use_awaitable);
  }

  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

struct ProxyCase {
  const char* name;
  // Variables to set; "$proxy" stands for the recording proxy's URL.
  std::vector<std::pair<const char*, const char*>> environment;
  bool via_proxy;
};

using ProxyTest = HttpsTest;

// Runs one request through a fresh CURLHelper while `proxy` listens, and checks where it went.
void ExpectRequestRoute(TestHttpsServer& server, RefusingProxy& proxy, bool via_proxy) {
  CURLHelper helper;
  const bool result = helper.requestGET(server.url("/doc"));
  if (via_proxy) {
    EXPECT_FALSE(result);
    EXPECT_EQ(proxy.requestLines(),
              std::vector<std::string>{"CONNECT 127.0.0.1:" + std::to_string(server.port()) +
                                       " HTTP/1.1"});
    EXPECT_TRUE(server.requestTargets().empty());
  } else {
    EXPECT_TRUE(result);
    EXPECT_TRUE(proxy.requestLines().empty());
    EXPECT_EQ(server.requestTargets(), std::vector<std::string>{"/doc"});
  }
}

#if defined(_WIN32)

// The current user's stored Internet connection settings, the registry value that
// WinHttpGetIEProxyConfigForCurrentUser reads, put back as they were when this object ends.
// Every program of the user reads them, so the test program that changes them runs alone
// (RUN_SERIAL, tests/net/CMakeLists.txt).
class StoredConnectionSettings {
 public:
  // The flags of the stored form.
  static constexpr uint32_t kDirect = 1;
  static constexpr uint32_t kProxy = 2;

  StoredConnectionSettings() {
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE,
                              nullptr, &key_, nullptr),
              ERROR_SUCCESS);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key_, kValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      std::vector<BYTE> saved(size);
      if (RegQueryValueExW(key_, kValue, nullptr, &type, saved.data(), &size) == ERROR_SUCCESS)
        saved_.emplace(std::move(saved));
    }
  }
  ~StoredConnectionSettings() {
    if (saved_)
      RegSetValueExW(key_, kValue, 0, REG_BINARY, saved_->data(),
                     static_cast<DWORD>(saved_->size()));
    else
      RegDeleteValueW(key_, kValue);
    RegCloseKey(key_);
  }

  // The stored form: a version, a change counter, the flags, then the proxy, the bypass list and
  // the automatic-configuration URL, each a 32-bit length and that many narrow characters, then
  // room for the automatic detection's own data.
  void write(uint32_t flags, const std::string& proxy, const std::string& bypass) {
    std::vector<BYTE> value;
    const auto put_word = [&value](uint32_t word) {
      const auto* bytes = reinterpret_cast<const BYTE*>(&word);
      value.insert(value.end(), bytes, bytes + sizeof(word));
    };
    const auto put_text = [&](const std::string& text) {
      put_word(static_cast<uint32_t>(text.size()));
      value.insert(value.end(), text.begin(), text.end());
    };
    put_word(0x46);
    put_word(0);
    put_word(flags);
    put_text(proxy);
    put_text(bypass);
    put_text("");
    value.resize(value.size() + 32, 0);
    ASSERT_EQ(RegSetValueExW(key_, kValue, 0, REG_BINARY, value.data(),
                             static_cast<DWORD>(value.size())),
              ERROR_SUCCESS);
  }
  void remove() { RegDeleteValueW(key_, kValue); }

 private:
  static constexpr wchar_t kKey[] =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
  static constexpr wchar_t kValue[] = L"DefaultConnectionSettings";

  HKEY key_ = nullptr;
  std::optional<std::vector<BYTE>> saved_;
};

struct StoredProxyCase {
  const char* name;
  bool stored;
  uint32_t flags;
  // "$proxy" stands for the recording proxy's URL.
  const char* proxy;
  const char* bypass;
  bool via_proxy;
};

// On Windows the proxy comes from the user's stored settings; the same rules as the Linux
// variables below.
TEST_F(ProxyTest, ProxyRules) {
  using S = StoredConnectionSettings;
  const std::vector<StoredProxyCase> cases = {
      {"no settings", false, 0, "", "", false},
      {"direct", true, S::kDirect, "", "", false},
      {"proxy", true, S::kDirect | S::kProxy, "$proxy", "", true},
      {"proxy text without the proxy flag", true, S::kDirect, "$proxy", "", false},
      {"proxy ::", true, S::kProxy, "::", "", false},
      {"proxy :", true, S::kProxy, ":", "", false},
      {"bypass :", true, S::kProxy, "$proxy", ":", false},
      {"bypass ::", true, S::kProxy, "$proxy", "::", false},
      // The bypass list is read but never applied.
      {"bypass list not applied", true, S::kProxy, "$proxy", "127.0.0.1;<local>", true},
  };
  StoredConnectionSettings settings;
  for (const StoredProxyCase& c : cases) {
    SCOPED_TRACE(c.name);
    RefusingProxy proxy;
    SetUp();
    server_->setResponse("/doc", TestResponse{200, "{}"});
    if (c.stored) {
      // The stored proxy is host:port, as the system's settings dialog writes it.
      const std::string address = proxy.url().substr(std::strlen("http://"));
      settings.write(c.flags, std::string(c.proxy) == "$proxy" ? address : c.proxy, c.bypass);
    } else {
      settings.remove();
    }
    ExpectRequestRoute(*server_, proxy, c.via_proxy);
  }
}

TEST(ProxySettingsTest, StoredSettingsAreReadAsTheyAre) {
  StoredConnectionSettings settings;
  settings.write(StoredConnectionSettings::kProxy, "proxy.example:8080", "*.example;<local>");
  platform::ProxyConfig config;
  int error = -1;
  ASSERT_TRUE(platform::ProxyConfigForCurrentUser(&config, &error));
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(config.hasProxy);
  EXPECT_EQ(config.proxy, "proxy.example:8080");
  EXPECT_TRUE(config.hasProxyBypass);
  EXPECT_EQ(config.proxyBypass, "*.example;<local>");
  EXPECT_FALSE(config.hasAutoConfigUrl);

  // Without stored settings there is no proxy, whether the system reports none or no settings.
  settings.remove();
  config = platform::ProxyConfig();
  error = -1;
  if (platform::ProxyConfigForCurrentUser(&config, &error))
    EXPECT_EQ(error, 0);
  else
    EXPECT_EQ(error, platform::kProxyConfigNotFound);
  EXPECT_FALSE(config.hasProxy);
  EXPECT_FALSE(config.hasProxyBypass);
}

#else

TEST_F(ProxyTest, ProxyRules) {
  const std::vector<ProxyCase> cases = {
      {"no settings", {}, false},
      {"https_proxy", {{"https_proxy", "$proxy"}}, true},
      {"HTTPS_PROXY", {{"HTTPS_PROXY", "$proxy"}}, true},
      {"all_proxy", {{"all_proxy", "$proxy"}}, true},
      {"ALL_PROXY", {{"ALL_PROXY", "$proxy"}}, true},
      {"first set wins", {{"https_proxy", "::"}, {"HTTPS_PROXY", "$proxy"}}, false},
      {"proxy ::", {{"https_proxy", "::"}}, false},
      {"proxy :", {{"all_proxy", ":"}}, false},
      {"bypass :", {{"https_proxy", "$proxy"}, {"no_proxy", ":"}}, false},
      {"bypass ::", {{"https_proxy", "$proxy"}, {"NO_PROXY", "::"}}, false},
      // The bypass list is read but never applied.
      {"bypass list not applied", {{"https_proxy", "$proxy"}, {"no_proxy", "127.0.0.1"}}, true},
      {"bypass only", {{"no_proxy", "127.0.0.1"}}, false},
  };
  server_->setResponse("/doc", TestResponse{200, "{}"});
  for (const ProxyCase& c : cases) {
    SCOPED_TRACE(c.name);
    RefusingProxy proxy;
    SetUp();
    server_->setResponse("/doc", TestResponse{200, "{}"});
    for (const auto& [name, value] : c.environment)
      setenv(name, std::string(value) == "$proxy" ? proxy.url().c_str() : value, 1);

    ExpectRequestRoute(*server_, proxy, c.via_proxy);
  }
}

TEST(ProxySettingsTest, NoVariableIsTheNotFoundCase) {
  for (const char* name :
       {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
    unsetenv(name);
  platform::ProxyConfig config;
  int error = 0;
  EXPECT_FALSE(platform::ProxyConfigForCurrentUser(&config, &error));
  EXPECT_EQ(error, platform::kProxyConfigNotFound);

  setenv("ALL_PROXY", "http://all:1", 1);
  setenv("HTTPS_PROXY", "http://upper:1", 1);
  setenv("NO_PROXY", "example.org", 1);
  ASSERT_TRUE(platform::ProxyConfigForCurrentUser(&config, &error));
  EXPECT_TRUE(config.hasProxy);
  EXPECT_EQ(config.proxy, "http://upper:1");
  EXPECT_TRUE(config.hasProxyBypass);
  EXPECT_EQ(config.proxyBypass, "example.org");
  EXPECT_FALSE(config.hasAutoConfigUrl);
  EXPECT_FALSE(config.autoDetect);
}

#endif  // _WIN32

}  // namespace
