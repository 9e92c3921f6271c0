#ifndef DIAGNOSTICS_LOG_OBJECT_LIVE_TIME_H_
#define DIAGNOSTICS_LOG_OBJECT_LIVE_TIME_H_

#include <string>

#include <boost/date_time/posix_time/ptime.hpp>

// Scope timer: logs "Time: <ms> ms, <label>" when it is destroyed, on every way out of its scope.
// The milliseconds are whole microseconds divided by 1000, rounded toward zero.
class LogObjectLiveTime {
 public:
  explicit LogObjectLiveTime(const std::string& label);
  ~LogObjectLiveTime();

  LogObjectLiveTime(const LogObjectLiveTime&) = delete;
  LogObjectLiveTime& operator=(const LogObjectLiveTime&) = delete;

  static int64_t ElapsedMilliseconds(int64_t elapsed_microseconds) {
    return elapsed_microseconds / 1000;
  }

 private:
  const boost::posix_time::ptime start_;
  const std::string label_;
};

#endif  // DIAGNOSTICS_LOG_OBJECT_LIVE_TIME_H_
