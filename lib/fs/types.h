#pragma once

#include <cstdint>
#include <string_view>

#include "lib/text/enum_text.h"

namespace qm::fs {

// The kind of file system behind a folder: a real directory, or an in-memory
// tree used for testing.
// Any value may be held, named or not; its texts are the data of EnumTraits
// below.
enum class FilesystemType : int64_t {
  kBasic = 0,
  kFake = 1,
};

using text::MarshalText, text::String, text::TypeName, text::UnmarshalText;

}  // namespace qm::fs

namespace qm::text {

template <>
struct EnumTraits<fs::FilesystemType> {
  using enum fs::FilesystemType;
  static constexpr std::string_view kTypeName = "FilesystemType";
  static constexpr EnumName<fs::FilesystemType> kNames[] = {
      {kBasic, "basic"},
      {kFake, "fake"},
  };
  static constexpr std::string_view kUnnamedText = "unknown";
  static constexpr fs::FilesystemType kUnknownValue = kBasic;
};

}  // namespace qm::text
