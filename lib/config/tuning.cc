/*
 * Converts the tuning profile to and from text through one name table; reading never reports an
 * error, since a text outside the table gives kAuto, and a value outside it is written as
 * "unknown".
 */
#include "lib/config/tuning.h"

#include "lib/text/enum_text.h"

namespace qm::config {
namespace {

constexpr text::EnumName<Tuning> kNames[] = {
    {Tuning::kAuto, "auto"},
    {Tuning::kSmall, "small"},
    {Tuning::kLarge, "large"},
};
constexpr text::EnumTexts<Tuning> kTexts{kNames, {}};

}  // namespace

Error UnmarshalText(Tuning& v, std::string_view text) {
  v = text::EnumFromText(kTexts, text, Tuning::kAuto);
  return Error{};
}

void MarshalText(const Tuning& v, std::string& out) {
  out += text::EnumToText(kTexts, v, "unknown");
}

std::string String(const Tuning& v) {
  return std::string(text::EnumToText(kTexts, v, "unknown"));
}

}  // namespace qm::config
