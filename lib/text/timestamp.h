#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/util/error.h"

namespace qm::text {

// A point in time with nanoseconds and the zone offset it was written with.
// The civil fields are local to the offset, so a value read from text writes
// back the same text (apart from a zero offset, always written as "Z").
struct Timestamp {
  int32_t year = 1;
  int32_t month = 1;
  int32_t day = 1;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  int32_t nanosecond = 0;
  int32_t offset_seconds = 0;  // east of UTC
};

// Reads RFC 3339 text: YYYY-MM-DDTHH:MM:SS, an optional fraction of seconds,
// then "Z" or +HH:MM / -HH:MM. Errors read
//   parsing time "<text>": <reason>
// On failure t is left unchanged.
Error UnmarshalText(Timestamp& t, std::string_view text);

// Appends t as RFC 3339 text, with the fraction's trailing zeros removed and
// "Z" for a zero offset.
void MarshalText(const Timestamp& t, std::string& out);

// The same fields, i.e. the same text; see CompareInstants for the same point
// in time.
bool operator==(const Timestamp& a, const Timestamp& b);

// -1, 0 or 1 as a is before, at or after b in UTC.
int CompareInstants(const Timestamp& a, const Timestamp& b);

// Whole seconds since 1970-01-01T00:00:00Z (negative before), nanoseconds
// left out.
int64_t UnixSeconds(const Timestamp& t);

// True for the point in time 0001-01-01T00:00:00Z, whatever offset it is
// written with.
bool IsZero(const Timestamp& t);

}  // namespace qm::text
