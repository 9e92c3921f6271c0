#include "tests/support/temp_folder.h"

#include <fstream>
#include <sstream>

#include <boost/filesystem/operations.hpp>

TempFolder::TempFolder()
    : path_(boost::filesystem::temp_directory_path() /
            boost::filesystem::unique_path("corvanta-test-%%%%-%%%%-%%%%")) {
  boost::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  boost::system::error_code error;
  boost::filesystem::remove_all(path_, error);
}

boost::filesystem::path TempFolder::write(const std::string& relative,
                                          const std::string& content) const {
  const boost::filesystem::path full = path_ / relative;
  boost::filesystem::create_directories(full.parent_path());
  std::ofstream out(full.string(), std::ios::binary);
  out << content;
  return full;
}

std::string ReadFileText(const boost::filesystem::path& path) {
  std::ifstream in(path.string(), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}
