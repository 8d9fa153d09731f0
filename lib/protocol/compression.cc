/*
 * Converts Compression values to and from text by table lookup. Document text uses the lower-case
 * names and also accepts the boolean aliases when read; the display form has its own upper-case
 * table.
 */
#include "lib/protocol/compression.h"

#include "lib/text/enum_text.h"

namespace qm::protocol {
namespace {

constexpr text::EnumName<Compression> kNames[] = {
    {Compression::kMetadata, "metadata"},
    {Compression::kNever, "never"},
    {Compression::kAlways, "always"},
};
// Before it had three values the setting was a boolean.
constexpr text::EnumName<Compression> kAliases[] = {
    {Compression::kMetadata, "true"},
    {Compression::kNever, "false"},
};
constexpr text::EnumTexts<Compression> kTexts{kNames, kAliases};

constexpr text::EnumName<Compression> kDisplayNames[] = {
    {Compression::kMetadata, "METADATA"},
    {Compression::kNever, "NEVER"},
    {Compression::kAlways, "ALWAYS"},
};
constexpr text::EnumTexts<Compression> kDisplay{kDisplayNames, {}};

}  // namespace

Error UnmarshalText(Compression& v, std::string_view text) {
  // Text matching no entry is no error: the fallback handed to the lookup is kMetadata.
  v = text::EnumFromText(kTexts, text, Compression::kMetadata);
  return Error{};
}

void MarshalText(const Compression& v, std::string& out) {
  out += text::EnumToText(kTexts, v, "");
}

std::string String(const Compression& v) {
  // The empty fallback marks a value without a display name, which is then written as its number:
  // 7 gives "7".
  std::string_view name = text::EnumToText(kDisplay, v, "");
  if (!name.empty()) return std::string(name);
  return std::to_string(static_cast<int32_t>(v));
}

}  // namespace qm::protocol
