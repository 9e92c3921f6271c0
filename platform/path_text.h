#ifndef PLATFORM_PATH_TEXT_H_
#define PLATFORM_PATH_TEXT_H_

#include <string>

#include <boost/filesystem/path.hpp>

namespace platform {

// Makes the narrow text of paths UTF-8, as every other narrow text of the program: a
// boost::filesystem::path made from a std::string and path::string() convert with UTF-8. Linux
// paths are narrow already and nothing changes; Windows paths are UTF-16, whose narrow text is
// otherwise the ANSI code page, which cannot hold most names. Call once, first thing in main,
// before any other thread starts and before any path is converted. Text that cannot be converted
// (a narrow text that is not UTF-8, a wide name with an unpaired surrogate) then makes the
// conversion throw boost::filesystem::filesystem_error.
void UseUtf8PathText();

// The path as UTF-8 text, without throwing: false when the system's name cannot be written in
// UTF-8 (on Windows a name with an unpaired surrogate, which NTFS allows). Never false on Linux,
// where a name is bytes and is passed on as it is. Any thread.
bool PathToUtf8(const boost::filesystem::path& path, std::string* text);

// The path as UTF-8 text for a log record or a message, never throwing: "bad unicode" in place of
// a name that PathToUtf8 cannot write. path::string() throws there instead, which would end a
// task, and with it the process. Any thread.
std::string PathText(const boost::filesystem::path& path);

}  // namespace platform

#endif  // PLATFORM_PATH_TEXT_H_
