#pragma once

#include <cstdint>
#include <string_view>

#include "lib/text/enum_text.h"

namespace qm::protocol {

// What a device's connection compresses: only metadata, nothing, or
// everything.
// Any value may be held, named or not; its texts are the data of EnumTraits
// below.
enum class Compression : int32_t {
  kMetadata = 0,
  kNever = 1,
  kAlways = 2,
};

using text::MarshalText, text::String, text::TypeName, text::UnmarshalText;

}  // namespace qm::protocol

namespace qm::text {

template <>
struct EnumTraits<protocol::Compression> {
  using enum protocol::Compression;
  static constexpr std::string_view kTypeName = "Compression";
  static constexpr EnumName<protocol::Compression> kNames[] = {
      {kMetadata, "metadata"},
      {kNever, "never"},
      {kAlways, "always"},
  };
  // Before it had three values the setting was a boolean.
  static constexpr EnumName<protocol::Compression> kAliases[] = {
      {kMetadata, "true"},
      {kNever, "false"},
  };
  static constexpr std::string_view kUnnamedText = "";
  static constexpr protocol::Compression kUnknownValue = kMetadata;
  // The display form differs from the document text.
  static constexpr EnumName<protocol::Compression> kDisplayNames[] = {
      {kMetadata, "METADATA"},
      {kNever, "NEVER"},
      {kAlways, "ALWAYS"},
  };
};

}  // namespace qm::text
