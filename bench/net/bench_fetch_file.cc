// Downloads URL with UpdaterAPIJson::requestFileData into OUTPUT, chunk by chunk as it arrives,
// and checks its length.
//   bench_fetch_file URL SIZE OUTPUT
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include <curl/curl.h>

#include "net/updater_api_json.h"
#include "platform/write_all.h"

namespace {

class FileSink : public BodySink {
 public:
  // The descriptor is borrowed: main opens it and closes it.
  explicit FileSink(int fd) : fd_(fd) {}
  bool write(const uint8_t* data, size_t size) override {
    // Counted before the write, so after a failed write the total includes the chunk that failed.
    written += size;
    return platform::WriteAll(fd_, data, size);
  }
  uint64_t written = 0;

 private:
  int fd_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: bench_fetch_file URL SIZE OUTPUT\n";
    return 2;
  }
  const int fd = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::cerr << "bench_fetch_file: cannot open " << argv[3] << "\n";
    return 1;
  }
  curl_global_init(CURL_GLOBAL_ALL);
  FileSink sink(fd);
  bool ok = false;
  {
    // The block destroys the client before curl_global_cleanup runs.
    UpdaterAPIJson api;
    ok = api.requestFileData(argv[1], sink);
  }
  curl_global_cleanup();
  // close stands first so that it runs even after a failed download, and its own error makes the
  // run fail.
  ok = ::close(fd) == 0 && ok;
  const uint64_t expected = std::strtoull(argv[2], nullptr, 10);
  std::cout << (ok ? "ok" : "failed") << ", " << sink.written << " bytes\n";
  // With SIZE 1000, a download that ends well after 999 bytes prints ok but exits 1.
  return ok && sink.written == expected ? 0 : 1;
}
