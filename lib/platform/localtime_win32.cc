#include <time.h>

#include "lib/platform/localtime.h"

namespace qm::platform {

namespace {

// The fields of UTC, for moments the C library will not convert (before
// 1970 or after 3000); the calendar arithmetic holds for any year.
void FromUtc(std::chrono::sys_seconds secs, LocalTime& lt) {
  auto days = std::chrono::floor<std::chrono::days>(secs);
  std::chrono::year_month_day ymd(days);
  std::chrono::hh_mm_ss<std::chrono::seconds> hms(secs - days);
  lt.year = static_cast<int>(ymd.year());
  lt.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  lt.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  lt.hour = static_cast<int>(hms.hours().count());
  lt.minute = static_cast<int>(hms.minutes().count());
  lt.second = static_cast<int>(hms.seconds().count());
}

}  // namespace

LocalTime ToLocalTime(std::chrono::system_clock::time_point t) {
  auto secs = std::chrono::floor<std::chrono::seconds>(t);
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(t - secs);
  time_t whole = static_cast<time_t>(secs.time_since_epoch().count());
  LocalTime lt;
  lt.microsecond = static_cast<int>(micros.count());
  struct tm tm{};
  // The _s form writes into the caller's record, unlike localtime().
  if (::localtime_s(&tm, &whole) != 0) {
    FromUtc(secs, lt);
    return lt;
  }
  lt.year = tm.tm_year + 1900;
  lt.month = tm.tm_mon + 1;
  lt.day = tm.tm_mday;
  lt.hour = tm.tm_hour;
  lt.minute = tm.tm_min;
  lt.second = tm.tm_sec;
  return lt;
}

}  // namespace qm::platform
