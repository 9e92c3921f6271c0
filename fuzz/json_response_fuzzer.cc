// Feeds arbitrary bytes, as a response body, through the update service client's parsing of both
// documents: the file list and the server list. Nothing goes over the network. The file list is
// also read a byte at a time, which must give what reading it whole gives.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "net/file_list_reader.h"
#include "net/updater_api_json.h"

namespace {

// What a reader made of `size` bytes given `piece` at a time.
struct Reading {
  bool parsed = false;
  bool hasFiles = false;
  bool usable = false;
  size_t files = 0;
  int status = 0;
  std::string error;

  bool operator==(const Reading&) const = default;
};

Reading Read(const uint8_t* data, size_t size, size_t piece) {
  FileListReader reader;
  reader.begin(0);
  for (size_t at = 0; at < size; at += piece) {
    if (!reader.write(data + at, piece < size - at ? piece : size - at))
      break;
  }
  reader.finish();
  Reading reading;
  reading.parsed = reader.parsed();
  reading.hasFiles = reader.hasFiles();
  reading.usable = reader.filesUsable();
  reading.files = reader.takeFiles()->size();
  reading.status = reader.envelope().status;
  reading.error = reader.envelope().error;
  return reading;
}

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
  if (!(Read(data, size, size ? size : 1) == Read(data, size, 1)))
    __builtin_trap();
  return 0;
}
