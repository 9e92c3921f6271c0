#include "tests/support/temp_folder.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

// unique_path() replaces each % with a random hex digit, so test processes running side by side
// get separate folders.
TempFolder::TempFolder()
    : path_(boost::filesystem::temp_directory_path() /
            boost::filesystem::unique_path("corvanta-test-%%%%-%%%%-%%%%")) {
  boost::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  // The error_code overload keeps the destructor from throwing; a folder that cannot be removed is
  // left behind silently.
  boost::system::error_code error;
  boost::filesystem::remove_all(path_, error);
}

boost::filesystem::path TempFolder::write(const std::string& relative,
                                          const std::string& content) const {
  const boost::filesystem::path full = path_ / relative;
  boost::filesystem::create_directories(full.parent_path());
  // c_str(): the system's own name (UTF-16 on Windows, which libstdc++ opens with _wfopen).
  std::ofstream out(full.c_str(), std::ios::binary);
  out << content;
  return full;
}

bool MakeSymlink(const boost::filesystem::path& target,
                 const boost::filesystem::path& link,
                 bool folder) {
  boost::system::error_code error;
  if (folder)
    boost::filesystem::create_directory_symlink(target, link, error);
  else
    boost::filesystem::create_symlink(target, link, error);
  // symlink_status() looks at the link itself, so a link to a missing target counts as made.
  return !error && boost::filesystem::is_symlink(boost::filesystem::symlink_status(link, error));
}

// A file that cannot be opened yields an empty string, the same as an empty file.
std::string ReadFileText(const boost::filesystem::path& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string AwaitFile(const boost::filesystem::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    // A name in place is not always a file that opens yet: on Windows the writer's rename keeps a
    // handle of the file, open for deletion, a moment longer, and until it goes an open that does
    // not share deletion (as std::ifstream's) fails, which read as an empty record.
    if (boost::filesystem::exists(path)) {
      std::ifstream in(path.c_str(), std::ios::binary);
      if (in.is_open()) {
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
      }
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "no " << path;
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::vector<std::string> SplitAtNul(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  // "a\0\0b\0" gives "a", "" and "b". Text after the last NUL is dropped.
  for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
    items.push_back(text.substr(start, end - start));
  return items;
}
