/*
 * Converts folder types to and from their document texts through one pair of tables, names and
 * aliases.
 */
#include "lib/config/foldertype.h"

#include "lib/text/enum_text.h"

namespace qm::config {
namespace {

constexpr text::EnumName<FolderType> kNames[] = {
    {FolderType::kSendReceive, "sendreceive"},
    {FolderType::kSendOnly, "sendonly"},
    {FolderType::kReceiveOnly, "receiveonly"},
};
// Spellings of older documents, still accepted on reading.
constexpr text::EnumName<FolderType> kAliases[] = {
    {FolderType::kSendReceive, "readwrite"},
    {FolderType::kSendOnly, "readonly"},
};
constexpr text::EnumTexts<FolderType> kTexts{kNames, kAliases};

}  // namespace

// Never reports an error: kSendReceive is the fallback for a text in neither table.
Error UnmarshalText(FolderType& v, std::string_view text) {
  v = text::EnumFromText(kTexts, text, FolderType::kSendReceive);
  return Error{};
}

// Appends to out. A folder read as "readonly" is written as "sendonly", and an unnamed value is
// written as "unknown", which reads back as kSendReceive.
void MarshalText(const FolderType& v, std::string& out) {
  out += text::EnumToText(kTexts, v, "unknown");
}

std::string String(const FolderType& v) {
  return std::string(text::EnumToText(kTexts, v, "unknown"));
}

}  // namespace qm::config
