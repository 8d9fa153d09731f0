#include <time.h>

#include "lib/platform/localtime.h"

namespace qm::platform {

LocalTime ToLocalTime(std::chrono::system_clock::time_point t) {
  auto secs = std::chrono::floor<std::chrono::seconds>(t);
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(t - secs);
  time_t whole = static_cast<time_t>(secs.time_since_epoch().count());
  struct tm tm{};
  // The _s forms write into the caller's record, unlike localtime().
  if (::localtime_s(&tm, &whole) != 0) ::gmtime_s(&tm, &whole);
  LocalTime lt;
  lt.year = tm.tm_year + 1900;
  lt.month = tm.tm_mon + 1;
  lt.day = tm.tm_mday;
  lt.hour = tm.tm_hour;
  lt.minute = tm.tm_min;
  lt.second = tm.tm_sec;
  lt.microsecond = static_cast<int>(micros.count());
  return lt;
}

}  // namespace qm::platform
