/*
 * Scans the measured servers for the smallest time and selects that one; with no servers the
 * selection stays untouched.
 */
#include "updater/tasks/select_best_update_server.h"

#include <cstdint>
#include <map>
#include <string>

namespace updater::tasks {

bool SelectBestUpdateServer::process() {
  const std::map<std::string, int64_t> servers = api()->updateState().getServers();
  if (servers.empty())
    return true;
  auto best = servers.begin();
  for (auto entry = servers.begin(); entry != servers.end(); ++entry) {
    // Compared as unsigned, so a negative time ranks behind every non-negative one: -1 becomes
    // 18446744073709551615.
    if (static_cast<uint64_t>(entry->second) < static_cast<uint64_t>(best->second))
      best = entry;
  }
  api()->updateState().setSelectedServer(best->first);
  return true;
}

}  // namespace updater::tasks
