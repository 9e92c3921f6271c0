#ifndef SERVICE_SERVICE_LOG_H_
#define SERVICE_SERVICE_LOG_H_

#include <string>

// Writes one line, prefixed with the UTC time, to standard error. The service's operators read
// these; the launcher's logging module plays no part here. Any thread; lines are not interleaved.
void ServiceLog(const std::string& line);

#endif  // SERVICE_SERVICE_LOG_H_
