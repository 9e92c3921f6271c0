#include "platform/firewall_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include "platform/built_in_settings.h"
#include "platform/settings.h"
#include "platform/write_all.h"

namespace platform {

namespace {

constexpr const char kPathMember[] = "path";
constexpr const char kNameMember[] = "name";
constexpr const char kEnabledMember[] = "enabled";
// Far more than any list of authorised applications needs.
constexpr size_t kMaxStoreSize = 1 << 20;

enum class ReadOutcome { kRead, kAbsent, kFailed };

// A file descriptor closed on scope exit.
class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;

  int get() const { return fd_; }
  // Closes now and reports whether the close succeeded (a late write error shows up here).
  bool close() {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

boost::filesystem::path FolderOf(const boost::filesystem::path& path) {
  const boost::filesystem::path folder = path.parent_path();
  return folder.empty() ? boost::filesystem::path(".") : folder;
}

bool FolderExists(const boost::filesystem::path& path) {
  struct stat status {};
  return ::stat(FolderOf(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Reads the store's file whole. Only a regular file of at most kMaxStoreSize bytes is read:
// anything else in its place (a FIFO that would block, a device that never ends, a huge file)
// is a store that cannot be read.
ReadOutcome ReadWholeFile(const boost::filesystem::path& path, std::string* content) {
  // Non-blocking, so that opening a FIFO does not wait for a writer; a regular file reads the same.
  ScopedFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0)
    return errno == ENOENT ? ReadOutcome::kAbsent : ReadOutcome::kFailed;
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size > static_cast<off_t>(kMaxStoreSize))
    return ReadOutcome::kFailed;
  content->clear();
  char buffer[16384];
  for (;;) {
    const ssize_t count = ::read(fd.get(), buffer, sizeof(buffer));
    if (count < 0) {
      if (errno == EINTR)
        continue;
      return ReadOutcome::kFailed;
    }
    if (count == 0)
      return ReadOutcome::kRead;
    // The file may grow while it is read.
    if (content->size() + static_cast<size_t>(count) > kMaxStoreSize)
      return ReadOutcome::kFailed;
    content->append(buffer, static_cast<size_t>(count));
  }
}

bool IsEntry(const rapidjson::Value& value) {
  if (!value.IsObject())
    return false;
  const auto path = value.FindMember(kPathMember);
  const auto name = value.FindMember(kNameMember);
  const auto enabled = value.FindMember(kEnabledMember);
  return path != value.MemberEnd() && path->value.IsString() && name != value.MemberEnd() &&
         name->value.IsString() && enabled != value.MemberEnd() && enabled->value.IsBool();
}

// Parses the store's text; false when it is not an array of well-formed entries. A store that is
// not understood is never rewritten, so that no entry in it can be lost.
bool ParseStore(const std::string& text, rapidjson::Document* document) {
  document->Parse(text.data(), text.size());
  if (document->HasParseError() || !document->IsArray())
    return false;
  for (const rapidjson::Value& entry : document->GetArray()) {
    if (!IsEntry(entry))
      return false;
  }
  return true;
}

// Reads and parses the store; a missing file gives an empty array. False when the file exists
// but cannot be read or parsed.
bool LoadStore(const boost::filesystem::path& path, rapidjson::Document* document) {
  std::string text;
  switch (ReadWholeFile(path, &text)) {
    case ReadOutcome::kAbsent:
      document->SetArray();
      return true;
    case ReadOutcome::kFailed:
      return false;
    case ReadOutcome::kRead:
      return ParseStore(text, document);
  }
  return false;
}

std::string StringOf(const rapidjson::Value& value) {
  return std::string(value.GetString(), value.GetStringLength());
}

rapidjson::Value StringValue(const std::string& text,
                             rapidjson::Document::AllocatorType& allocator) {
  return rapidjson::Value(text.data(), static_cast<rapidjson::SizeType>(text.size()), allocator);
}

std::vector<AuthorizedApplication> EntriesOf(const rapidjson::Document& document) {
  std::vector<AuthorizedApplication> entries;
  for (const rapidjson::Value& entry : document.GetArray()) {
    entries.push_back({StringOf(entry[kPathMember]), StringOf(entry[kNameMember]),
                       entry[kEnabledMember].GetBool()});
  }
  return entries;
}

// Replaces the file at `path` with `text`: written in full and flushed to a temporary file in
// the same folder, then renamed over the old file, so that a reader sees either the old or the
// new store and a crash never leaves a half-written one. The old file's mode (and, when we may,
// its owner) is kept. False when anything fails; the temporary file is then removed.
bool ReplaceFile(const boost::filesystem::path& path, const std::string& text) {
  struct stat old_status {};
  const bool had_file = ::stat(path.c_str(), &old_status) == 0;

  std::string temporary = path.string() + ".XXXXXX";
  ScopedFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0)
    return false;

  const mode_t mode = had_file ? (old_status.st_mode & 07777) : 0644;
  bool written =
      platform::WriteAll(fd.get(), text.data(), text.size()) && ::fchmod(fd.get(), mode) == 0;
  if (written && had_file && ::geteuid() == 0)
    (void)!::fchown(fd.get(), old_status.st_uid, old_status.st_gid);
  written = written && ::fsync(fd.get()) == 0;
  written = fd.close() && written;
  written = written && ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!written)
    ::unlink(temporary.c_str());
  return written;
}

}  // namespace

HRESULT InitializeFirewallThread() {
  return kSOk;
}

void UninitializeFirewallThread() {}

boost::filesystem::path FirewallStore::ConfiguredPath() {
  return boost::filesystem::path(Setting(kFirewallStoreSetting, kBuiltInFirewallStore));
}

FirewallStore::FirewallStore(boost::filesystem::path path) : path_(std::move(path)) {}

HRESULT FirewallStore::Open(const boost::filesystem::path& path,
                            std::unique_ptr<FirewallStore>* store) {
  store->reset();
  if (path.empty() || !path.has_filename() || !FolderExists(path))
    return kFirewallServiceUnavailable;
  rapidjson::Document document;
  if (!LoadStore(path, &document))
    return kFirewallServiceUnavailable;
  std::unique_ptr<FirewallStore> opened(new FirewallStore(path));
  opened->applications_ = EntriesOf(document);
  *store = std::move(opened);
  return kSOk;
}

HRESULT FirewallStore::item(const std::string& path, AuthorizedApplication* application) const {
  for (const AuthorizedApplication& entry : applications_) {
    if (entry.path == path) {
      *application = entry;
      return kSOk;
    }
  }
  return kEntryNotFound;
}

HRESULT FirewallStore::add(const AuthorizedApplication& application) {
  // The lock on the folder serialises writers among processes that use this class. A folder we
  // may not read cannot be locked; the write below then fails on the same permissions.
  ScopedFd folder(::open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0 && (errno == ENOENT || errno == ENOTDIR))
    return kFirewallServiceUnavailable;
  if (folder.get() >= 0) {
    while (::flock(folder.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
  }

  // Read again: another process may have added entries since Open.
  rapidjson::Document document;
  if (!LoadStore(path_, &document))
    return kFirewallServiceUnavailable;

  // The rename would replace a read-only file; a store we may not write must stay as it is.
  if (::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
    return kEAccessDenied;

  auto& allocator = document.GetAllocator();
  bool replaced = false;
  for (rapidjson::Value& existing : document.GetArray()) {
    if (StringOf(existing[kPathMember]) == application.path) {
      // Only the members this class knows change; the others belong to whoever wrote them.
      existing[kNameMember] = StringValue(application.name, allocator);
      existing[kEnabledMember] = application.enabled;
      replaced = true;
      break;
    }
  }
  if (!replaced) {
    rapidjson::Value entry(rapidjson::kObjectType);
    entry.AddMember(kPathMember, StringValue(application.path, allocator), allocator);
    entry.AddMember(kNameMember, StringValue(application.name, allocator), allocator);
    entry.AddMember(kEnabledMember, application.enabled, allocator);
    document.PushBack(entry, allocator);
  }

  rapidjson::StringBuffer text;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(text);
  writer.SetIndent(' ', 2);
  document.Accept(writer);
  std::string content(text.GetString(), text.GetSize());
  content += '\n';
  if (!ReplaceFile(path_, content))
    return kEAccessDenied;
  if (folder.get() >= 0)
    ::fsync(folder.get());

  applications_ = EntriesOf(document);
  return kSOk;
}

}  // namespace platform
