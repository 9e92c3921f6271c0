/*
 * Subtracts the local time stored at construction from the local time at destruction and logs it
 * with the label; 1,999 microseconds are reported as 1 ms.
 */
#include "diagnostics/log_object_live_time.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "diagnostics/log_record.h"

LogObjectLiveTime::LogObjectLiveTime(const std::string& label)
    : start_(boost::posix_time::microsec_clock::local_time()), label_(label) {}

LogObjectLiveTime::~LogObjectLiveTime() {
  const int64_t elapsed =
      (boost::posix_time::microsec_clock::local_time() - start_).total_microseconds();
  LOG_INFO("LogObjectLiveTime::~LogObjectLiveTime")
      << "Time: " << ElapsedMilliseconds(elapsed) << " ms, " << label_;
}
