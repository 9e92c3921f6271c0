#include "platform/huge_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

void AdviseHugePages(void* data, size_t size) {
  const long page_size = sysconf(_SC_PAGESIZE);
  if (page_size <= 0)
    return;
  const uintptr_t page = static_cast<uintptr_t>(page_size);
  const uintptr_t address = reinterpret_cast<uintptr_t>(data);
  // madvise takes whole pages: only those lying entirely inside the range.
  const uintptr_t begin = (address + page - 1) & ~(page - 1);
  const uintptr_t end = (address + size) & ~(page - 1);
  if (end > begin)
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace platform
