/*
 * Splits a moment into whole seconds, which the C library converts, and a microsecond remainder.
 */
#include <time.h>

#include "lib/platform/localtime.h"

namespace qm::platform {

LocalTime ToLocalTime(std::chrono::system_clock::time_point t) {
  // Rounding down keeps the remainder at 0 to 999999 before 1970 too: -0.25 s becomes second -1
  // and 750000 microseconds.
  auto secs = std::chrono::floor<std::chrono::seconds>(t);
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(t - secs);
  time_t whole = static_cast<time_t>(secs.time_since_epoch().count());
  struct tm tm{};
  if (::localtime_r(&whole, &tm) == nullptr) ::gmtime_r(&whole, &tm);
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
