/*
 * Converts PullOrder to and from its text through one shared table, with "unknown" as the text for
 * a value that has no name.
 */
#include "lib/config/pullorder.h"

#include "lib/text/enum_text.h"

namespace qm::config {
namespace {

constexpr text::EnumName<PullOrder> kNames[] = {
    {PullOrder::kRandom, "random"},
    {PullOrder::kAlphabetic, "alphabetic"},
    {PullOrder::kSmallestFirst, "smallestFirst"},
    {PullOrder::kLargestFirst, "largestFirst"},
    {PullOrder::kOldestFirst, "oldestFirst"},
    {PullOrder::kNewestFirst, "newestFirst"},
};
constexpr text::EnumTexts<PullOrder> kTexts{kNames, {}};

}  // namespace

Error UnmarshalText(PullOrder& v, std::string_view text) {
  // Reading does not fail: the result is always an empty Error, and kRandom is passed as the value
  // for text without a match.
  v = text::EnumFromText(kTexts, text, PullOrder::kRandom);
  return Error{};
}

void MarshalText(const PullOrder& v, std::string& out) {
  out += text::EnumToText(kTexts, v, "unknown");
}

std::string String(const PullOrder& v) {
  return std::string(text::EnumToText(kTexts, v, "unknown"));
}

}  // namespace qm::config
