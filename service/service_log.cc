/*
 * Formats the UTC time in a local buffer before taking the lock, so only the write and the flush
 * are serialised.
 */
#include "service/service_log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

void ServiceLog(const std::string& line) {
  static std::mutex mutex;
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof(stamp), "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::lock_guard<std::mutex> lock(mutex);
  std::fprintf(stderr, "%s %s\n", stamp, line.c_str());
  std::fflush(stderr);
}
