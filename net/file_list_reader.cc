#include "net/file_list_reader.h"

#include <rapidjson/reader.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <climits>
#include <cstring>
#include <deque>
#include <string_view>
#include <utility>
#include <vector>

#include "diagnostics/log_record.h"
#include "net/json_nesting.h"
#include "net/relative_file_name.h"
#include "net/transfer_limits.h"

namespace {

using updater::states::DeltaObject;
using updater::states::DeltaPatch;
using updater::states::PackedFileList;
using updater::states::PackedFileListBuilder;
using updater::states::UpdateFileRecord;

// The text the transfer thread gathers before the parse takes it: large enough that the two
// threads meet a few thousand times for a list of a million files, small enough to stay in cache.
constexpr size_t kBlockBytes = 256 << 10;

constexpr size_t kMd5Digits = 32;
constexpr size_t kSha256Digits = 64;

// Whether `digest` is a digest as the list gives it: `digits` lower-case hexadecimal digits.
bool IsDigestText(const std::string& digest, size_t digits) {
  return digest.size() == digits &&
         digest.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The members the reader looks at. Each object takes only the first member of a name, as a lookup
// in a parsed document does.
enum Member : int {
  kOther = -1,
  kStatus,
  kError,
  kMessage,
  kResponse,
  kUpdateRequired,
  kFiles,
  kMayBeModified,
  kMayBeRemoved,
  kShouldBeRemoved,
  kUrl,
  kFilename,
  kMd5,
  kAccessMode,
  kSize,
  kSha256,
  kCompressed,
  kPatches,
  kFromMd5,
  kSignedMetadata,
  kKeyCount,
};

constexpr std::array<std::string_view, kKeyCount> kKeyNames = {
    "status",
    "error",
    "message",
    "response",
    "update_required",
    "files",
    "may_be_modified",
    "may_be_removed",
    "should_be_removed",
    "url",
    "filename",
    "md5",
    "access_mode",
    "size",
    "sha256",
    "compressed",
    "patches",
    "from_md5",
    "signed_metadata",
};

constexpr uint32_t Bit(Member key) {
  return 1u << key;
}

// What an object or array of the document is to the reader.
enum class Role : uint8_t {
  kIgnored,
  kRoot,
  kResponse,
  kFiles,
  kFile,
  // "compressed" of a file.
  kStoreObject,
  kPatches,
  kPatch,
};

// The keys an object of `role` reads.
constexpr uint32_t KeysOf(Role role) {
  switch (role) {
    case Role::kRoot:
      return Bit(kStatus) | Bit(kError) | Bit(kMessage) | Bit(kResponse);
    case Role::kResponse:
      return Bit(kError) | Bit(kMessage) | Bit(kUpdateRequired) | Bit(kFiles) |
             Bit(kSignedMetadata);
    case Role::kFile:
      return Bit(kMayBeModified) | Bit(kMayBeRemoved) | Bit(kShouldBeRemoved) | Bit(kUrl) |
             Bit(kFilename) | Bit(kMd5) | Bit(kAccessMode) | Bit(kSize) | Bit(kSha256) |
             Bit(kCompressed) | Bit(kPatches);
    case Role::kStoreObject:
      return Bit(kUrl) | Bit(kSize) | Bit(kSha256);
    case Role::kPatch:
      return Bit(kUrl) | Bit(kSize) | Bit(kSha256) | Bit(kFromMd5);
    default:
      return 0;
  }
}

// A value that is neither an object nor an array, as the reader meets it.
struct Scalar {
  enum Kind { kNull, kBool, kNumber, kString } kind = kNull;
  bool boolean = false;
  // Numbers: whether the value is a 32-bit integer, or an unsigned 64-bit one, and the value.
  bool isInt = false;
  int intValue = 0;
  bool isUint64 = false;
  uint64_t uint64Value = 0;
  // Strings, whole (NUL characters included).
  std::string_view text;
};

Scalar Number(bool isInt, int intValue, bool isUint64, uint64_t uint64Value) {
  Scalar scalar;
  scalar.kind = Scalar::kNumber;
  scalar.isInt = isInt;
  scalar.intValue = intValue;
  scalar.isUint64 = isUint64;
  scalar.uint64Value = uint64Value;
  return scalar;
}

// A string member's text as a lookup gives it: up to its first NUL character.
std::string TextOf(const Scalar& value) {
  return std::string(value.text.substr(0, value.text.find('\0')));
}

}  // namespace

// The input stream the RapidJSON reader pulls the text from: the blocks the transfer thread hands
// over, one after the other, and '\0' at the body's end (where the document must end too). Parse
// thread only.
class FileListReader::Stream {
 public:
  using Ch = char;

  explicit Stream(Parse* owner) : owner_(owner) {}

  Ch Peek() { return (next_ != end_ || refill()) ? *next_ : '\0'; }
  Ch Take() { return (next_ != end_ || refill()) ? *next_++ : '\0'; }
  size_t Tell() const { return static_cast<size_t>(base_ + (next_ - begin_)); }

  // Only for parsing in place, which the reader does not do.
  Ch* PutBegin() {
    assert(false);
    return nullptr;
  }
  void Put(Ch) { assert(false); }
  void Flush() { assert(false); }
  size_t PutEnd(Ch*) {
    assert(false);
    return 0;
  }

  // Where the last token the handler was given ended: the text since then is what the reader
  // holds of the token it is reading.
  void markToken() { token_end_ = Tell(); }
  // Whether the stream ended early because one token, or the space before it, passed the cap.
  bool tokenTooLong() const { return token_too_long_; }

 private:
  bool refill();

  Parse* owner_;
  const char* begin_ = nullptr;
  const char* next_ = nullptr;
  const char* end_ = nullptr;
  uint64_t base_ = 0;
  uint64_t token_end_ = 0;
  bool ended_ = false;
  bool token_too_long_ = false;
};

// The SAX handler: follows where in the document each value stands, keeps the envelope's members
// and packs each file when its object ends. Parse thread only until the parse has stopped.
class FileListReader::Handler {
 public:
  explicit Handler(uint64_t packedBytes) : packed_bytes_(packedBytes) {}

  void setStream(Stream* stream) { stream_ = stream; }

  bool Null() { return take(Scalar()); }
  bool Bool(bool value) {
    Scalar scalar;
    scalar.kind = Scalar::kBool;
    scalar.boolean = value;
    return take(scalar);
  }
  bool Int(int value) {
    return take(Number(true, value, value >= 0, static_cast<uint64_t>(value)));
  }
  bool Uint(unsigned value) {
    return take(Number(value <= INT_MAX, static_cast<int>(value), true, value));
  }
  bool Int64(int64_t value) {
    const bool isInt = value >= INT_MIN && value <= INT_MAX;
    return take(Number(isInt, static_cast<int>(value), value >= 0, static_cast<uint64_t>(value)));
  }
  bool Uint64(uint64_t value) {
    return take(Number(value <= INT_MAX, static_cast<int>(value), true, value));
  }
  bool Double(double) { return take(Number(false, 0, false, 0)); }
  bool RawNumber(const char*, rapidjson::SizeType, bool) {
    return take(Number(false, 0, false, 0));
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    Scalar scalar;
    scalar.kind = Scalar::kString;
    scalar.text = std::string_view(text, length);
    return take(scalar);
  }
  bool StartObject() { return open(true); }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    stream_->markToken();
    Frame& frame = stack_[depth_ - 1];
    frame.key = kOther;
    const uint32_t keys = KeysOf(frame.role);
    if (keys == 0)
      return true;
    const std::string_view name(text, length);
    for (int key = 0; key < kKeyCount; ++key) {
      const uint32_t bit = Bit(static_cast<Member>(key));
      if ((keys & bit) && kKeyNames[key] == name) {
        if (!(frame.seen & bit)) {
          frame.seen |= bit;
          frame.key = static_cast<Member>(key);
        }
        break;
      }
    }
    return true;
  }
  bool EndObject(rapidjson::SizeType) { return close(); }
  bool StartArray() { return open(false); }
  bool EndArray(rapidjson::SizeType) { return close(); }

  // After a parse that ended well: the packed list, once no two of its files are the same.
  void finishList() {
    if (hasFiles_ && filesUsable_) {
      auto files = std::make_shared<const PackedFileList>(builder_.finish());
      if (HasDuplicates(*files))
        filesUsable_ = false;
      else
        files_ = std::move(files);
    }
    respelt_ = {};
    builder_ = PackedFileListBuilder();
  }

  bool overLimit() const { return over_limit_; }
  const ResponseEnvelope& envelope() const { return envelope_; }
  bool updateRequired() const { return update_required_; }
  const std::string& signedMetadataUrl() const { return signed_metadata_url_; }
  bool hasFiles() const { return hasFiles_; }
  bool filesUsable() const { return filesUsable_; }
  std::shared_ptr<const PackedFileList> takeFiles() {
    std::shared_ptr<const PackedFileList> files = std::move(files_);
    return files ? files : std::make_shared<const PackedFileList>();
  }

 private:
  struct Frame {
    Role role = Role::kIgnored;
    // The member whose value comes next, when it is one the object reads for the first time.
    Member key = kOther;
    uint32_t seen = 0;
  };

  // The frame the next value belongs to, or null for the root value.
  Frame* parent() { return depth_ > 0 ? &stack_[depth_ - 1] : nullptr; }

  bool take(const Scalar& value) {
    stream_->markToken();
    Frame* frame = parent();
    if (!frame)
      return true;
    const Member key = frame->key;
    frame->key = kOther;
    switch (frame->role) {
      case Role::kRoot:
        takeRootMember(key, value);
        break;
      case Role::kResponse:
        takeResponseMember(key, value);
        break;
      case Role::kFiles:
        // An element that is not an object names no file.
        filesUsable_ = false;
        break;
      case Role::kFile:
        takeFileMember(key, value);
        break;
      case Role::kStoreObject:
      case Role::kPatch:
        takeObjectMember(key, value);
        break;
      case Role::kPatches:
        file_bad_ = true;
        break;
      case Role::kIgnored:
        break;
    }
    return true;
  }

  void takeRootMember(Member key, const Scalar& value) {
    if (key == kStatus && value.kind == Scalar::kString) {
      envelope_.hasStatus = true;
      envelope_.status =
          value.text.size() == 1 ? value.text[0] - '0' : BaseAPIJson::kStatusUnusable;
    } else if (key == kStatus && value.kind == Scalar::kNumber) {
      envelope_.hasStatus = true;
      envelope_.status = value.isInt ? value.intValue : BaseAPIJson::kStatusUnusable;
    } else if (key == kError && value.kind == Scalar::kString) {
      envelope_.error = TextOf(value);
    } else if (key == kMessage && value.kind == Scalar::kString) {
      envelope_.message = TextOf(value);
    } else if (key == kResponse) {
      envelope_.hasResponse = true;
    }
  }

  void takeResponseMember(Member key, const Scalar& value) {
    if (key == kError && value.kind == Scalar::kString)
      envelope_.responseError = TextOf(value);
    else if (key == kMessage && value.kind == Scalar::kString)
      envelope_.responseMessage = TextOf(value);
    else if (key == kUpdateRequired && value.kind == Scalar::kBool)
      update_required_ = value.boolean;
    else if (key == kSignedMetadata && value.kind == Scalar::kString)
      signed_metadata_url_ = TextOf(value);
  }

  void takeFileMember(Member key, const Scalar& value) {
    const bool isBool = value.kind == Scalar::kBool;
    const bool isString = value.kind == Scalar::kString;
    switch (key) {
      case kMayBeModified:
        file_.mayBeModified = !isBool || value.boolean;
        break;
      case kMayBeRemoved:
        file_.mayBeRemoved = !isBool || value.boolean;
        break;
      case kShouldBeRemoved:
        file_.shouldBeRemoved = !isBool || value.boolean;
        break;
      case kUrl:
        if (isString)
          file_.url = TextOf(value);
        break;
      case kFilename:
        if (isString)
          file_.filename = TextOf(value);
        break;
      case kMd5:
        if (isString)
          file_.md5 = TextOf(value);
        break;
      case kAccessMode:
        if (isString)
          file_.accessMode = TextOf(value);
        break;
      case kSize:
        if (value.isUint64)
          file_.delta.size = value.uint64Value;
        else
          file_bad_ = true;
        break;
      case kSha256:
        if (isString)
          file_.delta.sha256 = TextOf(value);
        if (!isString || !IsDigestText(file_.delta.sha256, kSha256Digits))
          file_bad_ = true;
        break;
      case kCompressed:
      case kPatches:
        file_bad_ = true;
        break;
      default:
        break;
    }
  }

  void takeObjectMember(Member key, const Scalar& value) {
    const bool isString = value.kind == Scalar::kString;
    switch (key) {
      case kUrl:
        object_bad_ |= !isString;
        if (isString)
          object_.url = TextOf(value);
        break;
      case kSize:
        object_bad_ |= !value.isUint64;
        object_.size = value.uint64Value;
        break;
      case kSha256:
        object_bad_ |= !isString;
        if (isString)
          object_.sha256 = TextOf(value);
        break;
      case kFromMd5:
        object_bad_ |= !isString;
        if (isString)
          from_md5_ = TextOf(value);
        break;
      default:
        break;
    }
  }

  bool open(bool object) {
    stream_->markToken();
    if (depth_ == kMaxJsonNesting)
      return false;
    const Role role = roleOfNext(object);
    Frame* frame = parent();
    if (frame)
      frame->key = kOther;
    stack_[depth_++] = Frame{role, kOther, 0};
    return true;
  }

  // The role of the object or array that opens next, noting what its place says about the list.
  Role roleOfNext(bool object) {
    Frame* frame = parent();
    if (!frame)
      return object ? Role::kRoot : Role::kIgnored;
    const Member key = frame->key;
    switch (frame->role) {
      case Role::kRoot:
        if (key == kResponse) {
          envelope_.hasResponse = true;
          if (object)
            return Role::kResponse;
        }
        return Role::kIgnored;
      case Role::kResponse:
        if (key == kFiles && !object) {
          hasFiles_ = true;
          return Role::kFiles;
        }
        return Role::kIgnored;
      case Role::kFiles:
        if (!object) {
          filesUsable_ = false;
          return Role::kIgnored;
        }
        startFile();
        return Role::kFile;
      case Role::kFile:
        if (key == kCompressed && object) {
          startObject();
          return Role::kStoreObject;
        }
        if (key == kPatches && !object)
          return Role::kPatches;
        if (key == kSize || key == kSha256 || key == kCompressed || key == kPatches)
          file_bad_ = true;
        return Role::kIgnored;
      case Role::kPatches:
        if (!object) {
          file_bad_ = true;
          return Role::kIgnored;
        }
        startObject();
        return Role::kPatch;
      case Role::kStoreObject:
      case Role::kPatch:
        if (key != kOther)
          object_bad_ = true;
        return Role::kIgnored;
      case Role::kIgnored:
        return Role::kIgnored;
    }
    return Role::kIgnored;
  }

  bool close() {
    stream_->markToken();
    const Frame frame = stack_[--depth_];
    switch (frame.role) {
      case Role::kFile:
        return endFile();
      case Role::kStoreObject:
        if (usableObject(frame, false))
          file_.delta.compressed = object_;
        else
          file_bad_ = true;
        break;
      case Role::kPatch:
        if (usableObject(frame, true))
          file_.delta.patches.push_back(DeltaPatch{from_md5_, object_});
        else
          file_bad_ = true;
        break;
      default:
        break;
    }
    return true;
  }

  void startFile() {
    // A flag that is missing or not a boolean reads as true.
    file_.mayBeModified = file_.mayBeRemoved = file_.shouldBeRemoved = true;
    file_.url.clear();
    file_.filename.clear();
    file_.md5.clear();
    file_.accessMode.clear();
    file_.delta = {};
    file_bad_ = false;
  }

  void startObject() {
    object_ = {};
    from_md5_.clear();
    object_bad_ = false;
  }

  // A store object as "compressed" and each of "patches" give it: "url", "size" and "sha256" (and
  // a patch's "from_md5"), all required.
  bool usableObject(const Frame& frame, bool patch) const {
    const uint32_t required = Bit(kUrl) | Bit(kSize) | Bit(kSha256) | (patch ? Bit(kFromMd5) : 0);
    return !object_bad_ && (frame.seen & required) == required && !object_.url.empty() &&
           IsDigestText(object_.sha256, kSha256Digits) &&
           (!patch || IsDigestText(from_md5_, kMd5Digits));
  }

  // False stops the parse: the list has passed its cap.
  bool endFile() {
    if (!filesUsable_)
      return true;
    // The name is joined to the install folder and the file later written or deleted: a name that
    // leaves the folder makes the whole list unusable. The digest of a file to download names its
    // partial file: it must be nothing but a digest; a file to remove is never downloaded, and its
    // digest is only compared.
    if (file_bad_ || !IsUsableRelativeFilename(file_.filename) ||
        (!file_.shouldBeRemoved && !IsDigestText(file_.md5, kMd5Digits))) {
      filesUsable_ = false;
      builder_ = PackedFileListBuilder();
      respelt_ = {};
      return true;
    }
    // Most names are spelt as their key; only the others need theirs kept for the check.
    std::string key = FileKey(file_.filename);
    if (key != file_.filename) {
      respelt_bytes_ += sizeof(std::string) + key.size();
      respelt_.push_back(std::move(key));
    }
    builder_.add(file_);
    if (builder_.bytes() + respelt_bytes_ > packed_bytes_) {
      LOG_ERROR("FileListReader::parse") << "the file list passes the limit of " << packed_bytes_
                                         << " bytes once read, at " << builder_.size() << " files";
      over_limit_ = true;
      return false;
    }
    return true;
  }

  // Records are found by name and each is worked on by a task of its own: a file listed twice
  // would leave one record never done and have two tasks write the same file at once. Names spelt
  // as their keys meet in the list's index by name; a name spelt otherwise is one file with
  // another when its key is another's key, or another's name.
  bool HasDuplicates(const PackedFileList& files) {
    if (files.hasRepeatedName())
      return true;
    std::sort(respelt_.begin(), respelt_.end());
    if (std::adjacent_find(respelt_.begin(), respelt_.end()) != respelt_.end())
      return true;
    for (const std::string& key : respelt_) {
      if (files.find(key) != PackedFileList::kNotFound)
        return true;
    }
    return false;
  }

  const uint64_t packed_bytes_;
  Stream* stream_ = nullptr;
  std::array<Frame, kMaxJsonNesting> stack_;
  int depth_ = 0;

  ResponseEnvelope envelope_;
  bool update_required_ = true;
  std::string signed_metadata_url_;
  bool hasFiles_ = false;
  bool filesUsable_ = true;
  bool over_limit_ = false;

  // The file being read, and whether something in it already makes it unusable.
  UpdateFileRecord file_;
  bool file_bad_ = false;
  // The store object being read (a "compressed" or a patch's), and a patch's "from_md5".
  DeltaObject object_;
  std::string from_md5_;
  bool object_bad_ = false;

  PackedFileListBuilder builder_;
  // The keys of the names not spelt as their keys, and what they take.
  std::vector<std::string> respelt_;
  uint64_t respelt_bytes_ = 0;
  std::shared_ptr<const PackedFileList> files_;
};

// The parse's own state, shared by the reader and the work it gives its runner.
struct FileListReader::Parse {
  explicit Parse(FileListCaps parseCaps) : caps(parseCaps), handler(parseCaps.packedBytes) {}

  // Takes the parse for the calling thread; false when another has it already.
  bool claim();
  // The runner will not run the parse.
  void abandon();
  // The parse, on the thread that claimed it.
  void run();
  // Parse side: drops the block it has read and takes the next, waiting for it; false at the
  // body's end.
  bool takeBlock();

  const FileListCaps caps;
  Handler handler;

  // A leaf lock (docs/threads.md).
  std::mutex mutex;
  std::condition_variable changed;
  // Under mutex: the blocks handed over and not yet taken, whether the body has ended, whether
  // the runner has the parse (and has not given it up), whether a thread has taken the parse, and
  // whether it has stopped.
  std::deque<std::string> ready;
  bool ended = false;
  bool withRunner = false;
  bool claimed = false;
  bool stopped = false;

  // Parse side only: the block it reads. Written before stopped, read once it is: `parsed`.
  std::string reading;
  bool parsed = false;
};

bool FileListReader::Parse::claim() {
  std::lock_guard<std::mutex> lock(mutex);
  if (claimed)
    return false;
  claimed = true;
  changed.notify_all();
  return true;
}

void FileListReader::Parse::abandon() {
  std::lock_guard<std::mutex> lock(mutex);
  withRunner = false;
  changed.notify_all();
}

bool FileListReader::Parse::takeBlock() {
  std::unique_lock<std::mutex> lock(mutex);
  reading.clear();
  changed.wait(lock, [this] { return !ready.empty() || ended; });
  if (ready.empty())
    return false;
  reading = std::move(ready.front());
  ready.pop_front();
  changed.notify_all();
  return true;
}

void FileListReader::Parse::run() {
  Stream stream(this);
  handler.setStream(&stream);
  rapidjson::Reader reader;
  // Iterative: the parse's own depth does not grow the stack; the handler bounds the nesting.
  const rapidjson::ParseResult result =
      reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler);
  if (stream.tokenTooLong()) {
    LOG_ERROR("FileListReader::parse")
        << "the file list holds more than " << caps.tokenBytes << " bytes in one token";
  }
  const bool refused = stream.tokenTooLong() || handler.overLimit();
  parsed = !result.IsError() && !refused;
  if (parsed)
    handler.finishList();
  handler.setStream(nullptr);
  std::lock_guard<std::mutex> lock(mutex);
  stopped = true;
  ready.clear();
  changed.notify_all();
}

bool FileListReader::Stream::refill() {
  if (ended_)
    return false;
  base_ = Tell();
  if (base_ - token_end_ > owner_->caps.tokenBytes) {
    token_too_long_ = true;
    ended_ = true;
  } else if (!owner_->takeBlock()) {
    ended_ = true;
  }
  const std::string& block = owner_->reading;
  begin_ = next_ = ended_ ? nullptr : block.data();
  end_ = ended_ ? nullptr : block.data() + block.size();
  return !ended_;
}

FileListReader::FileListReader(FileListCaps caps, ParseRunner runner)
    : runner_(std::move(runner)), parse_(std::make_shared<Parse>(caps)) {}

FileListReader::~FileListReader() {
  finish();
}

bool FileListReader::begin(uint64_t offset) {
  if (offset != 0 || begun_)
    return false;
  begun_ = true;
  filling_.reserve(kBlockBytes);
  if (runner_) {
    {
      std::lock_guard<std::mutex> lock(parse_->mutex);
      parse_->withRunner = true;
    }
    runner_(
        [parse = parse_] {
          if (parse->claim())
            parse->run();
        },
        [parse = parse_] { parse->abandon(); });
  }
  return true;
}

bool FileListReader::write(const uint8_t* data, size_t size) {
  // A body is only taken between begin and finish.
  if (!begun_ || finished_)
    return false;
  if (cut_)
    return true;
  // The document ends at its first NUL byte, as a parse of the whole text does.
  if (const void* nul = std::memchr(data, '\0', size)) {
    size = static_cast<size_t>(static_cast<const uint8_t*>(nul) - data);
    cut_ = true;
  }
  filling_.append(reinterpret_cast<const char*>(data), size);
  if (filling_.size() < kBlockBytes)
    return true;
  return handOff();
}

bool FileListReader::handOff() {
  Parse& parse = *parse_;
  std::unique_lock<std::mutex> lock(parse.mutex);
  // The runner's parse reads one block while the next is filled. Without it the text waits for
  // finish.
  parse.changed.wait(lock, [&] {
    return parse.stopped || !parse.withRunner || (parse.claimed && parse.ready.empty());
  });
  if (parse.stopped) {
    filling_.clear();
    return false;
  }
  parse.ready.push_back(std::move(filling_));
  filling_ = std::string();
  filling_.reserve(kBlockBytes);
  parse.changed.notify_all();
  return true;
}

void FileListReader::finish() {
  if (!begun_ || finished_)
    return;
  if (!filling_.empty())
    handOff();
  finished_ = true;
  filling_ = std::string();
  Parse& parse = *parse_;
  std::unique_lock<std::mutex> lock(parse.mutex);
  parse.ended = true;
  parse.changed.notify_all();
  if (!parse.claimed) {
    parse.claimed = true;
    lock.unlock();
    parse.run();
    return;
  }
  parse.changed.wait(lock, [&] { return parse.stopped; });
}

bool FileListReader::parsed() const {
  return parse_->parsed;
}

const ResponseEnvelope& FileListReader::envelope() const {
  return parse_->handler.envelope();
}

bool FileListReader::updateRequired() const {
  return parse_->handler.updateRequired();
}

const std::string& FileListReader::signedMetadataUrl() const {
  return parse_->handler.signedMetadataUrl();
}

bool FileListReader::hasFiles() const {
  return parse_->handler.hasFiles();
}

bool FileListReader::filesUsable() const {
  return parse_->handler.filesUsable();
}

std::shared_ptr<const updater::states::PackedFileList> FileListReader::takeFiles() {
  return parse_->handler.takeFiles();
}
