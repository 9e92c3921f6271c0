#ifndef UPDATER_TASKS_MD5_H_
#define UPDATER_TASKS_MD5_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/filesystem/path.hpp>

namespace updater::tasks {

// The MD5 digests the workflow compares files by. Stateless; any thread.
using Md5Digest = std::array<uint8_t, 16>;

// The digest of the whole file, read through one buffer of up to 1 MiB. A path that cannot be
// opened, or that is not a regular file (a directory, say), gives 16 zero bytes.
Md5Digest md5File(const boost::filesystem::path& path);
Md5Digest md5Buffer(const void* bytes, size_t length);
// The digest of the string's bytes, without a terminator.
Md5Digest md5String(const std::string& text);
// 32 lower-case hexadecimal digits, two per byte in byte order.
std::string digestToHex(const Md5Digest& digest);

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_MD5_H_
