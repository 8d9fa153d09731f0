#pragma once

#include <string>
#include <string_view>

#include "lib/schema/schema.h"
#include "lib/util/error.h"

namespace qm::config {

// A number with the unit written after it, such as 1 "%" or 0.5 "GiB"; used
// for free-space thresholds.
struct Size {
  double Value = 0;
  std::string Unit;

  // Replaces this by the result of ParseSize, also on failure (then 0 with an
  // empty unit), and returns ParseSize's error. Fills a field from its default
  // annotation.
  Error ParseDefault(std::string_view text);

  // Value times the multiplier named by the unit's first byte in either case:
  // k 1e3, m 1e6, g 1e9, t 1e12, anything else 1. Decimal even for "KiB".
  double BaseValue() const;

  // True when the unit contains "%" anywhere.
  bool Percentage() const;

  // Whether a unit is read as what its text says: none (a plain number),
  // "%", or bytes, with a first letter that names the multiplier BaseValue
  // takes ("kB", "MiB", "G", "megabytes", "B"; in any case). Anything else
  // is read all the same, by its first byte and any "%" in it: "percent" is
  // a plain number, "mega%" a percentage.
  static bool UnitReadsAsWritten(std::string_view unit);

  // The value in its shortest exact form, a space, then the unit.
  std::string String() const;

  bool operator==(const Size&) const = default;

  // In XML the number is the element's text and the unit its attribute.
  static constexpr std::string_view kTypeName = "Size";
  static const schema::Record kRecord;
};

// Reads "<number><spaces><unit>" after trimming white space at both ends. The
// number is the leading run of digits, "." and ","; any spaces (U+0020) after
// it are skipped and the rest, unchanged, is the unit. An empty or all-space
// text is 0 with an empty unit. When the number does not parse, the error is
// the number parser's and the result is 0 with an empty unit.
Result<Size> ParseSize(std::string_view text);

}  // namespace qm::config
