#pragma once

#include <cstdint>
#include <string_view>

#include "lib/text/enum_text.h"

namespace qm::config {

// What a folder does with changes: exchange them both ways, only send local
// ones, or only take remote ones.
// Any value may be held, named or not; its texts are the data of EnumTraits
// below.
enum class FolderType : int64_t {
  kSendReceive = 0,
  kSendOnly = 1,
  kReceiveOnly = 2,
};

using text::MarshalText, text::String, text::TypeName, text::UnmarshalText;

}  // namespace qm::config

namespace qm::text {

template <>
struct EnumTraits<config::FolderType> {
  using enum config::FolderType;
  static constexpr std::string_view kTypeName = "FolderType";
  static constexpr EnumName<config::FolderType> kNames[] = {
      {kSendReceive, "sendreceive"},
      {kSendOnly, "sendonly"},
      {kReceiveOnly, "receiveonly"},
  };
  // Spellings of older documents, still accepted on reading.
  static constexpr EnumName<config::FolderType> kAliases[] = {
      {kSendReceive, "readwrite"},
      {kSendOnly, "readonly"},
  };
  static constexpr std::string_view kUnnamedText = "unknown";
  static constexpr config::FolderType kUnknownValue = kSendReceive;
};

}  // namespace qm::text
