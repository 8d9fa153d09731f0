#include "lib/text/timestamp.h"

#include "lib/text/format.h"

namespace qm::text {
namespace {

bool IsLeapYear(int64_t y) {
  return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

int DaysInMonth(int64_t year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
// Counting years from March puts the leap day at the end of a year, so the
// days before a month follow one formula, and a 400-year cycle has a fixed
// number of days. Months outside 1..12 carry into the year, and days beyond a
// month's length run on into the next, so that any field values give a time.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  year += FloorDiv(month - 1, 12);
  month -= 12 * FloorDiv(month - 1, 12);
  if (month <= 2) year -= 1;
  const int64_t cycle = FloorDiv(year, 400);
  const int64_t year_of_cycle = year - cycle * 400;                   // 0..399
  const int64_t march_month = month > 2 ? month - 3 : month + 9;      // March is 0
  const int64_t day_of_year = (153 * march_month + 2) / 5 + day - 1;  // from March 1
  const int64_t day_of_cycle =
      year_of_cycle * 365 + year_of_cycle / 4 - year_of_cycle / 100 + day_of_year;
  constexpr int64_t kDaysPerCycle = 146097;
  constexpr int64_t kMarchFirstYearZeroTo1970 = 719468;
  return cycle * kDaysPerCycle + day_of_cycle - kMarchFirstYearZeroTo1970;
}

// Reads count decimal digits at s[pos].
bool Digits(std::string_view s, size_t pos, size_t count, int32_t& value) {
  if (pos + count > s.size()) return false;
  int32_t v = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  value = v;
  return true;
}

// Appends v (not negative) with at least width digits.
void AppendPadded(std::string& out, int64_t v, int width) {
  char buf[24];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  for (int i = len; i < width; ++i) out += '0';
  while (len > 0) out += buf[--len];
}

int64_t Abs(int64_t v) {
  return v < 0 ? -v : v;
}

}  // namespace

Error UnmarshalText(Timestamp& t, std::string_view text) {
  auto fail = [text](std::string_view reason) {
    std::string message = "parsing time ";
    AppendQuoted(message, text);
    message += ": ";
    message += reason;
    return Error(std::move(message));
  };
  constexpr std::string_view kSyntax = "not RFC 3339 text";

  Timestamp r;
  // YYYY-MM-DDTHH:MM:SS
  if (!Digits(text, 0, 4, r.year) || text.size() < 19 || text[4] != '-' ||
      !Digits(text, 5, 2, r.month) || text[7] != '-' || !Digits(text, 8, 2, r.day) ||
      text[10] != 'T' || !Digits(text, 11, 2, r.hour) || text[13] != ':' ||
      !Digits(text, 14, 2, r.minute) || text[16] != ':' || !Digits(text, 17, 2, r.second)) {
    return fail(kSyntax);
  }
  size_t i = 19;
  if (i < text.size() && text[i] == '.') {
    // Digits beyond the ninth are accepted and dropped: they are below the
    // resolution kept, and truncating them never moves a time forward.
    ++i;
    const size_t start = i;
    int32_t nanos = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      if (i - start < 9) nanos = nanos * 10 + (text[i] - '0');
      ++i;
    }
    if (i == start) return fail(kSyntax);
    for (size_t k = i - start; k < 9; ++k) nanos *= 10;
    r.nanosecond = nanos;
  }
  int32_t zone_hour = 0;
  int32_t zone_minute = 0;
  if (i < text.size() && text[i] == 'Z') {
    ++i;
  } else if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (!Digits(text, i + 1, 2, zone_hour) || i + 3 >= text.size() || text[i + 3] != ':' ||
        !Digits(text, i + 4, 2, zone_minute)) {
      return fail(kSyntax);
    }
    r.offset_seconds = (zone_hour * 3600 + zone_minute * 60) * (text[i] == '-' ? -1 : 1);
    i += 6;
  } else {
    return fail(kSyntax);
  }
  if (i != text.size()) return fail(kSyntax);

  if (r.month < 1 || r.month > 12) return fail("month out of range");
  if (r.day < 1 || r.day > DaysInMonth(r.year, r.month)) return fail("day out of range");
  if (r.hour > 23) return fail("hour out of range");
  if (r.minute > 59) return fail("minute out of range");
  if (r.second > 59) return fail("second out of range");
  if (zone_hour > 23) return fail("timezone hour out of range");
  if (zone_minute > 59) return fail("timezone minute out of range");
  t = r;
  return Error();
}

void MarshalText(const Timestamp& t, std::string& out) {
  // Fields outside their ranges (never produced by UnmarshalText) are written
  // as their numbers, so nothing is lost silently.
  if (t.year < 0) out += '-';
  AppendPadded(out, Abs(t.year), 4);
  out += '-';
  AppendPadded(out, Abs(t.month), 2);
  out += '-';
  AppendPadded(out, Abs(t.day), 2);
  out += 'T';
  AppendPadded(out, Abs(t.hour), 2);
  out += ':';
  AppendPadded(out, Abs(t.minute), 2);
  out += ':';
  AppendPadded(out, Abs(t.second), 2);
  if (t.nanosecond != 0) {
    int64_t fraction = Abs(t.nanosecond) % 1000000000;
    int digits = 9;
    while (fraction != 0 && fraction % 10 == 0) {
      fraction /= 10;
      --digits;
    }
    out += '.';
    AppendPadded(out, fraction, digits);
  }
  if (t.offset_seconds == 0) {
    out += 'Z';
    return;
  }
  // RFC 3339 offsets have no seconds; a remainder is dropped.
  const int64_t minutes = Abs(t.offset_seconds) / 60;
  out += t.offset_seconds < 0 ? '-' : '+';
  AppendPadded(out, minutes / 60, 2);
  out += ':';
  AppendPadded(out, minutes % 60, 2);
}

bool operator==(const Timestamp& a, const Timestamp& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second && a.nanosecond == b.nanosecond &&
         a.offset_seconds == b.offset_seconds;
}

int64_t UnixSeconds(const Timestamp& t) {
  return DaysFromCivil(t.year, t.month, t.day) * 86400 + int64_t{t.hour} * 3600 +
         int64_t{t.minute} * 60 + t.second - t.offset_seconds;
}

int CompareInstants(const Timestamp& a, const Timestamp& b) {
  const int64_t sa = UnixSeconds(a);
  const int64_t sb = UnixSeconds(b);
  if (sa != sb) return sa < sb ? -1 : 1;
  if (a.nanosecond != b.nanosecond) return a.nanosecond < b.nanosecond ? -1 : 1;
  return 0;
}

bool IsZero(const Timestamp& t) {
  return t.nanosecond == 0 && UnixSeconds(t) == UnixSeconds(Timestamp{});
}

}  // namespace qm::text
