// Writes what it was started with to the file named by $ARGV_RECORD_FILE, each item ended by a
// NUL byte: the current folder, the descriptors above 2 that it inherited ("fd:<n>"), then argv.
// The file appears complete or not at all (written beside it, then renamed).

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* target = std::getenv("ARGV_RECORD_FILE");
  if (!target)
    return 2;
  std::string record;
  char folder[4096];
  if (!getcwd(folder, sizeof(folder)))
    return 3;
  record += folder;
  record += '\0';

  if (DIR* fds = opendir("/proc/self/fd")) {
    const int own = dirfd(fds);
    while (dirent* entry = readdir(fds)) {
      const int fd = std::atoi(entry->d_name);
      if (entry->d_name[0] != '.' && fd > 2 && fd != own)
        record += "fd:" + std::to_string(fd) + '\0';
    }
    closedir(fds);
  }

  for (int i = 0; i < argc; ++i) {
    record += argv[i];
    record += '\0';
  }

  const std::string partial = std::string(target) + ".partial";
  FILE* out = std::fopen(partial.c_str(), "wb");
  if (!out)
    return 4;
  const bool written = std::fwrite(record.data(), 1, record.size(), out) == record.size();
  if (std::fclose(out) != 0 || !written)
    return 5;
  return std::rename(partial.c_str(), target) == 0 ? 0 : 6;
}
