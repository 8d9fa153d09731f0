#pragma once

#include <chrono>

// The broken-down local time of a moment, converted in a way that is safe to
// call from several threads at once (the C library's shared buffer is not
// used). One implementation per system: localtime_posix.cc, localtime_win32.cc.
namespace qm::platform {

struct LocalTime {
  int year = 0;    // e.g. 2019
  int month = 0;   // 1 to 12
  int day = 0;     // 1 to 31
  int hour = 0;    // 0 to 23
  int minute = 0;  // 0 to 59
  int second = 0;  // 0 to 60 (a leap second, where the system reports one)
  int microsecond = 0;
};

// The local time of t in the system's current time zone. When the system
// cannot convert t, the fields are those of UTC.
LocalTime ToLocalTime(std::chrono::system_clock::time_point t);

}  // namespace qm::platform
