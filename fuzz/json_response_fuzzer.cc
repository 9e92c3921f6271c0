// Feeds arbitrary bytes, as a response body, through the update service client's parsing of both
// documents: the file list and the server list. Nothing goes over the network.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "net/updater_api_json.h"

namespace {

class ResponseParser : public UpdaterAPIJson {
 public:
  void parse(const uint8_t* data, size_t size) {
    responseBuffer().assign(data, data + size);
    updater::states::UpdateList list;
    if (readUpdateList(list)) {
      for (const updater::states::UpdateFileRecord& record : list.files) {
        // Every accepted name stays inside the folder it is joined to.
        if (!IsUsableRelativeFilename(record.filename))
          __builtin_trap();
      }
    }
    std::vector<std::string> servers;
    readUpdateServersList(servers);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ResponseParser* parser = new ResponseParser();
  parser->parse(data, size);
  return 0;
}
