#ifndef TESTS_SUPPORT_TEMP_FOLDER_H_
#define TESTS_SUPPORT_TEMP_FOLDER_H_

#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

// A fresh folder under the system's temporary folder, removed with everything in it on destruction.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();

  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const boost::filesystem::path& path() const { return path_; }

  // Writes `content` to path() / relative, creating the folders on the way; returns the full path.
  boost::filesystem::path write(const std::string& relative, const std::string& content) const;

 private:
  boost::filesystem::path path_;
};

std::string ReadFileText(const boost::filesystem::path& path);

// Makes a symbolic link at `link` to `target` (a folder link when `folder`). False when no link
// can be made here: Wine's CreateSymbolicLinkW reports success and makes nothing, so the link is
// looked for afterwards.
bool MakeSymlink(const boost::filesystem::path& target,
                 const boost::filesystem::path& link,
                 bool folder = false);

// Waits, at most 10 s, for a file that its writer renames into place when it is complete (a
// started program's record, say), and returns its content; a test failure when it does not come.
std::string AwaitFile(const boost::filesystem::path& path);

// The items of a text in which each item ends with a NUL byte.
std::vector<std::string> SplitAtNul(const std::string& text);

#endif  // TESTS_SUPPORT_TEMP_FOLDER_H_
