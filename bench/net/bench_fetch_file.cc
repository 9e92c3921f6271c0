// Downloads URL into memory with UpdaterAPIJson::requestFileData and checks its length.
//   bench_fetch_file URL SIZE [--copy]
// --copy instead takes the body the way a response-then-vector copy would (requestGET, then a
// vector sized and filled from the response), for comparison.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "net/transfer_limits.h"
#include "net/updater_api_json.h"

namespace {

class CopyingApi : public UpdaterAPIJson {
 public:
  bool requestByCopy(const std::string& url, std::vector<uint8_t>& bytes) {
    setTimeout(900);
    setResponseLimit(MaxFileSize());
    if (!requestGET(url))
      return false;
    bytes.resize(responseSize());
    std::memcpy(bytes.data(), response(), responseSize());
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: bench_fetch_file URL SIZE [--copy]\n";
    return 2;
  }
  const bool copy = argc > 3 && std::string(argv[3]) == "--copy";
  curl_global_init(CURL_GLOBAL_ALL);
  bool ok = false;
  size_t size = 0;
  {
    CopyingApi api;
    std::vector<uint8_t> bytes;
    ok = copy ? api.requestByCopy(argv[1], bytes) : api.requestFileData(argv[1], bytes);
    size = bytes.size();
  }
  curl_global_cleanup();
  const size_t expected = std::strtoull(argv[2], nullptr, 10);
  std::cout << (copy ? "copy" : "hand-over") << ": " << (ok ? "ok" : "failed") << ", " << size
            << " bytes\n";
  return ok && size == expected ? 0 : 1;
}
