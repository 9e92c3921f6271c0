/*
 * Writes log lines through one FILE that is opened on the first line, and again by the next line
 * after a close. appendLine takes mutex_ and then calls openLocked and rotateLocked, which expect
 * it to be held and must not lock it again. size_ follows the file's length, so the cap is checked
 * without asking the system.
 */
#include "log_file.h"

#include <system_error>

#include "log_system.h"

namespace logging_module {

LogFile::LogFile(std::filesystem::path path, uint64_t max_bytes)
    : path_(std::move(path)), max_bytes_(max_bytes) {}

LogFile::~LogFile() {
  close();
}

bool LogFile::openLocked() {
  if (file_)
    return true;
  if (failed_ || path_.empty())
    return false;
  std::error_code error;
  std::filesystem::create_directories(path_.parent_path(), error);
  file_ = OpenForAppending(path_);
  if (!file_) {
    // Logging must never disturb the program: give up quietly and do not retry on every record.
    failed_ = true;
    return false;
  }
  std::fseek(file_, 0, SEEK_END);
  const long position = std::ftell(file_);
  size_ = position > 0 ? static_cast<uint64_t>(position) : 0;
  return true;
}

void LogFile::rotateLocked() {
  std::fclose(file_);
  file_ = nullptr;
  std::error_code error;
  std::filesystem::path older = path_;
  older += ".1";
  // A failed rename is ignored: openLocked then reopens the same file and reads its real size.
  std::filesystem::rename(path_, older, error);
  size_ = 0;
  openLocked();
}

void LogFile::appendLine(const char* text) {
  const std::string line = LocalTimestamp() + " " + (text ? text : "") + "\n";
  std::lock_guard<std::mutex> lock(mutex_);
  if (!openLocked())
    return;
  // An empty file takes a line of any length. With a cap of 100, size_ 90 and a 20-byte line, 110
  // > 100 rotates first.
  if (size_ > 0 && size_ + line.size() > max_bytes_) {
    rotateLocked();
    if (!file_)
      return;
  }
  if (std::fwrite(line.data(), 1, line.size(), file_) == line.size())
    size_ += line.size();
  std::fflush(file_);
}

void LogFile::flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_)
    std::fflush(file_);
}

void LogFile::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

}  // namespace logging_module
