/*
 * Converts FilesystemType to text and back through one name table; a value without a name is
 * written as "unknown".
 */
#include "lib/fs/types.h"

#include "lib/text/enum_text.h"

namespace qm::fs {
namespace {

constexpr text::EnumName<FilesystemType> kNames[] = {
    {FilesystemType::kBasic, "basic"},
    {FilesystemType::kFake, "fake"},
};
constexpr text::EnumTexts<FilesystemType> kTexts{kNames, {}};

}  // namespace

// Returns an empty error whatever the text; kBasic is the fallback for names not in the table.
Error UnmarshalText(FilesystemType& v, std::string_view text) {
  v = text::EnumFromText(kTexts, text, FilesystemType::kBasic);
  return Error{};
}

void MarshalText(const FilesystemType& v, std::string& out) {
  out += text::EnumToText(kTexts, v, "unknown");
}

std::string String(const FilesystemType& v) {
  return std::string(text::EnumToText(kTexts, v, "unknown"));
}

}  // namespace qm::fs
