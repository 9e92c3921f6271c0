#ifndef NET_UPDATER_API_JSON_H_
#define NET_UPDATER_API_JSON_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/base_api_json.h"
#include "net/body_sink.h"
#include "net/file_list_reader.h"
#include "net/relative_file_name.h"
#include "updater/state/update_list.h"

// Where a file download continues: from byte `offset` of the file (0: the whole file), asking the
// server to send the rest only while its file is the one `validator` names (an ETag, sent as
// If-Range; empty: no condition).
struct FileContinuation {
  uint64_t offset = 0;
  std::string validator;
};

// The update service's requests: server timing, file download into a sink, the file list of a
// product's branch and the list of update servers. No retries here. Threads: as CURLHelper.
class UpdaterAPIJson : public BaseAPIJson {
 public:
  // `share`: as for CURLHelper.
  explicit UpdaterAPIJson(std::shared_ptr<TransferShare> share = nullptr);

  // Times requestDummy(url); `elapsed` (milliseconds) is set whether it succeeds or not.
  bool measureServerSpeed(const std::string& url, int64_t& elapsed);
  // Fetches `base_url` + "/updater/check_update.json" with the three parameters and appends the
  // files to `list`. The list is read as it arrives (FileListReader, which says which lists have
  // unusable files: those are of unknown format), within kMaxFileListSize of text and
  // kMaxPackedFileListSize once read. On failure `list.updateRequired` may have been set but no
  // file is appended.
  bool requestCheckVersionGetUpdateList(const std::string& base_url,
                                        const std::string& product,
                                        const std::string& version,
                                        const std::string& branch,
                                        updater::states::UpdateList& list);
  // The same, the files packed as they arrive (a list of a million files costs little more than
  // its texts); `list.files` is replaced on success.
  bool requestCheckVersionGetUpdateList(const std::string& base_url,
                                        const std::string& product,
                                        const std::string& version,
                                        const std::string& branch,
                                        updater::states::PackedUpdateList& list);
  // Downloads `url` into `sink`, chunk by chunk as it arrives (time-out 900 s from now on; body
  // capped by CORVANTA_MAX_FILE_SIZE; ended when it moves fewer than kSlowTransferBytesPerSecond
  // for kSlowTransferSeconds, or when setting the connection up takes longer than that). Only a
  // body with status 200, or 206 for a continuation, reaches the sink, which is told where it
  // starts (a server may answer a continuation with the whole file); true when it has arrived
  // whole. A refused chunk (the sink returns false) ends the transfer with a write error. The cap
  // is the file's: a continued part counts from the file's first byte, and only a 206 that names
  // the part asked for reaches the sink (lastAnswer() says why a body was refused).
  bool requestFileData(const std::string& url,
                       BodySink& sink,
                       const FileContinuation& continuation = {});
  // Fetches the service's server list and appends it to `list`.
  bool requestGetUpdateServersList(std::vector<std::string>& list);

  // The service's base URL: CORVANTA_SERVICE_URL, without a trailing "/".
  static std::string ServiceBaseUrl();

  // Where the following file lists are parsed while they arrive (FileListReader::ParseRunner);
  // none: each is parsed once it has arrived whole.
  void setFileListParseRunner(FileListReader::ParseRunner runner) {
    list_parse_runner_ = std::move(runner);
  }

 protected:
  // The parts of the two document requests that follow a successful transfer, on the current
  // response (the file list's given to a reader as it would arrive, in pieces).
  bool readUpdateList(updater::states::UpdateList& list);
  bool readUpdateServersList(std::vector<std::string>& list);
  // What follows the file list's transfer, on what `reader` made of the body.
  bool readUpdateList(FileListReader& reader, updater::states::PackedUpdateList& list);

  // The caps of the following file lists: their text (kMaxFileListSize unless changed) and the
  // reader's (FileListCaps).
  void setFileListCaps(uint64_t textBytes, FileListCaps caps) {
    list_text_bytes_ = textBytes;
    list_caps_ = caps;
  }

  // The slow-transfer guard of the following file downloads (kSlowTransferBytesPerSecond and
  // kSlowTransferSeconds unless changed).
  void setFileTransferGuard(long bytes_per_second, long seconds) {
    guard_bytes_per_second_ = bytes_per_second;
    guard_seconds_ = seconds;
  }

 private:
  uint64_t list_text_bytes_ = kMaxFileListSize;
  FileListCaps list_caps_;
  FileListReader::ParseRunner list_parse_runner_;
  long guard_bytes_per_second_;
  long guard_seconds_;
};

#endif  // NET_UPDATER_API_JSON_H_
