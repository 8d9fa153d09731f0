/*
 * Tests for reading, writing, comparing and counting Timestamp values, run by GoogleTest. Two
 * helpers carry most of the work: one turns text into a value and records a failure if that is
 * refused, the other turns a value into text. Most tests are tables of cases, looped over with the
 * input text in the failure message, so that a failing row can be found. The tests share no state,
 * and their EXPECT checks let the remaining rows run after a failure.
 */
#include "lib/text/timestamp.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::text {
namespace {

// Reads text that is expected to be good. After a refusal the calling test goes on with the
// default 0001-01-01T00:00:00Z, because UnmarshalText leaves t as it was, so further failures of
// the same row may follow from the first.
Timestamp Parse(std::string_view text) {
  Timestamp t;
  Error err = UnmarshalText(t, text);
  EXPECT_FALSE(err) << text << ": " << err.message();
  return t;
}

// Starts from an empty string because MarshalText appends to what out already holds.
std::string Write(const Timestamp& t) {
  std::string out;
  MarshalText(t, out);
  return out;
}

// Takes each row through three steps: text to fields, fields to text, and the written text back to
// the same fields. The last step shows that removing trailing zeros and rewriting a zero offset as
// Z change the text but none of the fields.
TEST(Timestamp, ReadsAndWritesBack) {
  struct Case {
    std::string text;
    // Listed in declaration order, year to nanosecond and then the offset in seconds east of UTC:
    // +05:30 is 5 * 3600 + 30 * 60 = 19800. An empty {} takes the defaults.
    Timestamp fields;
    std::string written;
  };
  // Fractions are scaled to nine digits when read, so .5 becomes 500000000. Writing goes the other
  // way: 120000000 loses seven zeros and gives .12, while 1 has none to lose and is padded to
  // .000000001. Years 2000 and 0 are both divisible by 400, so both have a February 29.
  const Case cases[] = {
      {"2024-02-29T13:45:07Z", {2024, 2, 29, 13, 45, 7, 0, 0}, "2024-02-29T13:45:07Z"},
      {"2024-02-29T13:45:07.5+05:30",
       {2024, 2, 29, 13, 45, 7, 500000000, 19800},
       "2024-02-29T13:45:07.5+05:30"},
      {"1999-12-31T23:59:59.123456789-08:00",
       {1999, 12, 31, 23, 59, 59, 123456789, -28800},
       "1999-12-31T23:59:59.123456789-08:00"},
      {"2021-06-01T10:00:00.000000001-00:01",
       {2021, 6, 1, 10, 0, 0, 1, -60},
       "2021-06-01T10:00:00.000000001-00:01"},
      {"2021-06-01T10:00:00.120000Z",
       {2021, 6, 1, 10, 0, 0, 120000000, 0},
       "2021-06-01T10:00:00.12Z"},
      {"2021-06-01T10:00:00.000Z", {2021, 6, 1, 10, 0, 0, 0, 0}, "2021-06-01T10:00:00Z"},
      // Digits beyond nanoseconds are dropped.
      {"2021-06-01T10:00:00.1234567891234Z",
       {2021, 6, 1, 10, 0, 0, 123456789, 0},
       "2021-06-01T10:00:00.123456789Z"},
      // A zero offset is written as Z however it was given.
      {"2000-01-01T00:00:00+00:00", {2000, 1, 1, 0, 0, 0, 0, 0}, "2000-01-01T00:00:00Z"},
      {"2000-01-01T00:00:00-00:00", {2000, 1, 1, 0, 0, 0, 0, 0}, "2000-01-01T00:00:00Z"},
      {"2000-02-29T00:00:00Z", {2000, 2, 29, 0, 0, 0, 0, 0}, "2000-02-29T00:00:00Z"},
      {"0000-02-29T00:00:00Z", {0, 2, 29, 0, 0, 0, 0, 0}, "0000-02-29T00:00:00Z"},
      {"0001-01-01T00:00:00Z", {}, "0001-01-01T00:00:00Z"},
      {"9999-12-31T23:59:59.999999999+23:59",
       {9999, 12, 31, 23, 59, 59, 999999999, 86340},
       "9999-12-31T23:59:59.999999999+23:59"},
      {"2023-04-30T00:00:00-23:59", {2023, 4, 30, 0, 0, 0, 0, -86340}, "2023-04-30T00:00:00-23:59"},
  };
  for (const Case& c : cases) {
    Timestamp t = Parse(c.text);
    // operator== compares field by field, so a wrong offset shows up here even where the point in
    // time would be the same.
    EXPECT_TRUE(t == c.fields) << c.text << " read as " << Write(t);
    EXPECT_EQ(Write(t), c.written) << c.text;
    EXPECT_TRUE(Parse(c.written) == t) << c.text;
  }
}

TEST(Timestamp, WritesTheDefaultAsTheZeroTime) {
  EXPECT_EQ(Write(Timestamp{}), "0001-01-01T00:00:00Z");
  // Text already in the string has to survive the call.
  std::string out = "time=";
  MarshalText(Timestamp{}, out);
  EXPECT_EQ(out, "time=0001-01-01T00:00:00Z");  // appends
}

// Each refused text must give the exact message and leave the target value alone.
TEST(Timestamp, RejectsWithMessages) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Takes the text as AppendQuoted is expected to write it, quotes included. The raw strings below
  // therefore hold a backslash and letters where the input has a single byte, as for \xff and the
  // line feed.
  auto syntax = [](std::string_view quoted) {
    return "parsing time " + std::string(quoted) + ": not RFC 3339 text";
  };
  // Some rows fail late on purpose. "2024-01-01T00:00:00" has the 19 characters needed and is
  // refused because no zone follows; "+01:0" runs out of text at the second minute digit;
  // "12024-..." has a 4 where the first dash belongs. 1900 is divisible by 100 but not by 400, so
  // it has no February 29.
  const Case cases[] = {
      {"", syntax(R"("")")},
      {"2024-01-01", syntax(R"("2024-01-01")")},
      {"2024-01-01T00:00:00", syntax(R"("2024-01-01T00:00:00")")},
      {"2024-01-01t00:00:00Z", syntax(R"("2024-01-01t00:00:00Z")")},
      {"2024-01-01T00:00:00z", syntax(R"("2024-01-01T00:00:00z")")},
      {"2024-01-01 00:00:00Z", syntax(R"("2024-01-01 00:00:00Z")")},
      {"2024-01-01T00:00:00.Z", syntax(R"("2024-01-01T00:00:00.Z")")},
      {"2024-01-01T00:00:00,5Z", syntax(R"("2024-01-01T00:00:00,5Z")")},
      {"2024-01-01T00:00:00+0100", syntax(R"("2024-01-01T00:00:00+0100")")},
      {"2024-01-01T00:00:00+01:0", syntax(R"("2024-01-01T00:00:00+01:0")")},
      {"2024-01-01T00:00:00+1:00", syntax(R"("2024-01-01T00:00:00+1:00")")},
      {"2024-01-01T00:00:00Z ", syntax(R"("2024-01-01T00:00:00Z ")")},
      {" 2024-01-01T00:00:00Z", syntax(R"(" 2024-01-01T00:00:00Z")")},
      {"2024-01-01T00:00:00ZZ", syntax(R"("2024-01-01T00:00:00ZZ")")},
      {"2024-01-01T00:00:00+01:00Z", syntax(R"("2024-01-01T00:00:00+01:00Z")")},
      {"24-01-01T00:00:00Z", syntax(R"("24-01-01T00:00:00Z")")},
      {"+2024-01-01T00:00:00Z", syntax(R"("+2024-01-01T00:00:00Z")")},
      {"12024-01-01T00:00:00Z", syntax(R"("12024-01-01T00:00:00Z")")},
      {"2024-1-01T00:00:00Z", syntax(R"("2024-1-01T00:00:00Z")")},
      {"2024-01-01T0:00:00Z", syntax(R"("2024-01-01T0:00:00Z")")},
      {"2024-01-01T00:00Z", syntax(R"("2024-01-01T00:00Z")")},
      {"2024-01-0aT00:00:00Z", syntax(R"("2024-01-0aT00:00:00Z")")},
      {"2024-01-01T00:00:00\xff", syntax(R"("2024-01-01T00:00:00\xff")")},
      {"2024-01-01T00:00:00Z\n", syntax(R"("2024-01-01T00:00:00Z\n")")},
      {"2024-13-01T00:00:00Z", R"(parsing time "2024-13-01T00:00:00Z": month out of range)"},
      {"2024-00-10T00:00:00Z", R"(parsing time "2024-00-10T00:00:00Z": month out of range)"},
      {"2023-02-29T00:00:00Z", R"(parsing time "2023-02-29T00:00:00Z": day out of range)"},
      {"1900-02-29T00:00:00Z", R"(parsing time "1900-02-29T00:00:00Z": day out of range)"},
      {"2024-02-30T00:00:00Z", R"(parsing time "2024-02-30T00:00:00Z": day out of range)"},
      {"2024-04-31T00:00:00Z", R"(parsing time "2024-04-31T00:00:00Z": day out of range)"},
      {"2024-12-32T00:00:00Z", R"(parsing time "2024-12-32T00:00:00Z": day out of range)"},
      {"2024-01-00T00:00:00Z", R"(parsing time "2024-01-00T00:00:00Z": day out of range)"},
      {"2024-01-01T24:00:00Z", R"(parsing time "2024-01-01T24:00:00Z": hour out of range)"},
      {"2024-01-01T23:60:00Z", R"(parsing time "2024-01-01T23:60:00Z": minute out of range)"},
      {"2024-01-01T23:59:60Z", R"(parsing time "2024-01-01T23:59:60Z": second out of range)"},
      {"2024-01-01T00:00:00+24:00",
       R"(parsing time "2024-01-01T00:00:00+24:00": timezone hour out of range)"},
      {"2024-01-01T00:00:00-01:60",
       R"(parsing time "2024-01-01T00:00:00-01:60": timezone minute out of range)"},
      // Syntax is checked before ranges, and ranges from the month down.
      {"2024-13-01T24:00:00", syntax(R"("2024-13-01T24:00:00")")},
      {"2024-13-32T24:00:00Z", R"(parsing time "2024-13-32T24:00:00Z": month out of range)"},
  };
  for (const Case& c : cases) {
    // Every field differs from its default, so a reset of the value would be noticed as well as a
    // partly stored result.
    Timestamp t{2020, 5, 6, 7, 8, 9, 10, 3600};
    const Timestamp before = t;
    Error err = UnmarshalText(t, c.text);
    EXPECT_TRUE(err) << c.text;
    EXPECT_EQ(err.message(), c.message);
    EXPECT_TRUE(t == before) << c.text << " changed the value to " << Write(t);
  }
}

// Checks the day count and the offset together. For 2000-03-01 the year is exactly five 400-year
// cycles and the day is the first of a March year: 5 * 146097 - 719468 = 11017 days, times 86400
// is 951868800.
TEST(Timestamp, CountsSecondsFromTheUnixEpoch) {
  struct Case {
    std::string text;
    int64_t seconds;
  };
  // The offset is subtracted, so 01:00 at +01:00 is 3600 - 3600 = 0. The row with .999 gives -1
  // since the fraction is not counted. January of year 0 belongs to the March year -1, which needs
  // division that rounds down.
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"1970-01-01T01:00:00+01:00", 0},
      {"1969-12-31T23:59:59.999Z", -1},
      {"2000-03-01T00:00:00Z", 951868800},
      {"2024-02-29T12:00:00-05:30", 1709227800},
      {"0001-01-01T00:00:00Z", -62135596800},
      {"0000-03-01T00:00:00Z", -62162035200},
      {"0000-01-01T00:00:00+23:59", -62167219200 - 86340},
      {"9999-12-31T23:59:59Z", 253402300799},
  };
  for (const Case& c : cases) EXPECT_EQ(UnixSeconds(Parse(c.text)), c.seconds) << c.text;
}

// Checks order by the point in time, with nanoseconds deciding between equal seconds.
TEST(Timestamp, OrdersByInstantAcrossOffsets) {
  struct Case {
    std::string a;
    std::string b;
    int order;
  };
  // 00:30 at +01:00 is 23:30Z the day before, hence earlier than 23:45Z. Midnight of March 1 at
  // +14:00 falls on the leap day at 10:00Z. The fractions .5 and .25 compare as 500000000 and
  // 250000000, not as the numbers 5 and 25.
  const Case cases[] = {
      {"2024-01-01T12:00:00+01:00", "2024-01-01T11:00:00Z", 0},
      {"2024-01-01T00:30:00+01:00", "2023-12-31T23:45:00Z", -1},
      {"2023-12-31T20:00:00-05:00", "2024-01-01T00:59:59Z", 1},
      {"2024-03-01T00:00:00+14:00", "2024-02-29T10:00:00Z", 0},
      {"2024-03-01T00:00:00+14:00", "2024-02-29T10:00:00.000000001Z", -1},
      {"2024-01-01T00:00:00.5Z", "2024-01-01T00:00:00.25Z", 1},
      {"2024-01-01T00:00:00.5-00:30", "2024-01-01T00:30:00.5+00:00", 0},
      {"0000-12-31T23:59:59Z", "0001-01-01T00:00:00Z", -1},
      {"9999-12-31T23:59:59-23:59", "9999-12-31T23:59:59Z", 1},
  };
  for (const Case& c : cases) {
    const Timestamp a = Parse(c.a);
    const Timestamp b = Parse(c.b);
    EXPECT_EQ(CompareInstants(a, b), c.order) << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign, and 0 stays 0.
    EXPECT_EQ(CompareInstants(b, a), -c.order) << c.b << " vs " << c.a;
    // Equal instants written differently are different texts.
    EXPECT_EQ(a == b, c.a == c.b) << c.a << " vs " << c.b;
  }
}

TEST(Timestamp, RecognisesTheZeroTime) {
  EXPECT_TRUE(IsZero(Timestamp{}));
  EXPECT_TRUE(IsZero(Parse("0001-01-01T00:00:00Z")));
  EXPECT_TRUE(IsZero(Parse("0001-01-01T01:30:00+01:30")));
  EXPECT_FALSE(IsZero(Parse("0001-01-01T00:00:00.000000001Z")));
  // One minute east of UTC puts this at 23:59Z on the last day of year 0, so the same civil fields
  // are no longer the zero time.
  EXPECT_FALSE(IsZero(Parse("0001-01-01T00:00:00+00:01")));
  EXPECT_FALSE(IsZero(Parse("1970-01-01T00:00:00Z")));
}

}  // namespace
}  // namespace qm::text
