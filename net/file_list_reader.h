#ifndef NET_FILE_LIST_READER_H_
#define NET_FILE_LIST_READER_H_

#include <condition_variable>
#include <functional>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "net/base_api_json.h"
#include "net/body_sink.h"
#include "net/transfer_limits.h"
#include "updater/state/packed_file_list.h"

// What a FileListReader holds at most: the packed list, and the text of one token.
struct FileListCaps {
  uint64_t packedBytes = kMaxPackedFileListSize;
  uint64_t tokenBytes = kMaxDocumentSize;
};

// The update service's file list, read as its body arrives: a RapidJSON SAX reader takes the text
// chunk by chunk and packs each file as soon as its object ends, so that the memory of reading
// is bounded by the list's packed size, not by its text. It keeps what a parse of the whole
// document would have given: the envelope for the status check, the first member of each name,
// the body up to its first NUL byte, and the nesting limit (kMaxJsonNesting). A file list naming
// a file outside the install folder (empty, absolute or with a ".." component) or with a name of
// the launcher's own (IsUsableRelativeFilename), naming one file twice (however spelt), with a file
// to download whose md5 is not 32 lower-case hexadecimal digits, or with optional members ("size",
// "sha256", "compressed", "patches") in a form other than the service's, has unusable files.
//
// Caps: the packed list may reach kMaxPackedFileListSize, and a token (or the space between two)
// kMaxDocumentSize, looked at as each block of text is taken; past either, the reader refuses the
// rest of the body (write returns false, one error record says why). So does a parse that has
// failed: the rest of such a body would be read for nothing. The body's own length is the
// transfer's to cap.
//
// Threads: begin, write and finish are called on one thread, the transfer's, and the results read
// there after finish. The parse itself runs where the reader's ParseRunner puts it (the launcher:
// a task on its pool, which the other worker takes while this one transfers), taking the text in
// blocks of a few hundred KiB while the next block arrives: the transfer waits until the parse has
// started and has taken the block before. The two meet only under the parse's mutex (a leaf lock).
// When the runner gives the parse up (a stopped pool), and when a reader has no runner, the text
// is kept as it comes and finish parses it on the transfer's thread.
class FileListReader : public BodySink {
 public:
  // Runs `parse` on another thread than the transfer's, or calls `abandon` (any thread) once it
  // never will: until one of the two, the transfer waits. Called once, by begin. Both keep what
  // they need alive themselves: either may come after the reader has gone, and then does nothing.
  using ParseRunner =
      std::function<void(std::function<void()> parse, std::function<void()> abandon)>;

  explicit FileListReader(FileListCaps caps = FileListCaps(), ParseRunner runner = ParseRunner());
  // Finishes the parse if finish was not called.
  ~FileListReader() override;

  FileListReader(const FileListReader&) = delete;
  FileListReader& operator=(const FileListReader&) = delete;

  // Starts the parse; only a whole body (offset 0) is taken, and only once.
  bool begin(uint64_t offset) override;
  // False once the reader has refused the body (a cap passed, or the parse failed): the parse runs
  // a block behind, so from the write that would hand over the block after next. Text after a NUL
  // byte is dropped.
  bool write(const uint8_t* data, size_t size) override;
  // The body has ended (whole or not): waits for the parse to finish. Does nothing before begin
  // or a second time.
  void finish();

  // After finish: whether the text was one JSON document within the nesting limit and the caps.
  // False when no body arrived.
  bool parsed() const;
  const ResponseEnvelope& envelope() const;
  // The first "update_required" of the first "response" when it is a boolean, else true.
  bool updateRequired() const;
  // The first "signed_metadata" of the first "response" when it is a string, else empty.
  const std::string& signedMetadataUrl() const;
  // Whether the first "response" is an object whose first "files" is an array.
  bool hasFiles() const;
  // Whether every element of that array is a usable file, no two of them the same file.
  bool filesUsable() const;
  // The files, in list order, when hasFiles and filesUsable; an empty list otherwise.
  std::shared_ptr<const updater::states::PackedFileList> takeFiles();

 private:
  class Handler;
  class Stream;
  struct Parse;

  // Hands the filled block to the parse: while the runner has it, waits until it has started and
  // has taken the block before; false once the parse has stopped.
  bool handOff();

  const ParseRunner runner_;
  // Shared with the work given to the runner, which may outlive the reader.
  const std::shared_ptr<Parse> parse_;
  // Transfer thread only: whether begin and finish have been, the block being filled, and whether
  // a NUL byte has ended the document.
  bool begun_ = false;
  bool finished_ = false;
  std::string filling_;
  bool cut_ = false;
};

#endif  // NET_FILE_LIST_READER_H_
