#pragma once

#include <chrono>
#include <string>

namespace qm::text {

// The compact text of a duration: hours, minutes and seconds with unit
// letters, the seconds with as many fraction digits as needed ("1h0m0s",
// "2m30s", "1.5s"); below one second a single unit of ms, µs (micro sign
// U+00B5) or ns ("100ms", "1.5µs", "1ns"); zero is "0s"; negative values
// start with "-".
std::string DurationString(std::chrono::nanoseconds d);

}  // namespace qm::text
